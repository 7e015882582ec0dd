// Arrivals: sender labels, entry parts, status and balloon texts, and the
// decision of how loudly the user is told.
#include <gtest/gtest.h>

#include <string>

#include "chat/incoming.h"
#include "net/pkt.h"
#include "platform/error.h"

using namespace vlm;

namespace {

Pkt header(std::string nick, std::string user, std::string host, bool bc = false) {
    Pkt h;
    h.T = "msg";
    h.Nick = std::move(nick);
    h.User = std::move(user);
    h.Host = std::move(host);
    h.BC = bc;
    return h;
}

}  // namespace

// Each row expects the display name, or the user name when the nick is empty, then two spaces and
// "(user @ host)", with "   [To All]" added only when the header is a broadcast; names outside
// ASCII pass through unchanged.
TEST(WhoOf, LabelsTable) {
    struct Case {
        Pkt h;
        const char* want;
    } cases[] = {
        {header("Reception", "frontdesk", "PC-07", true), "Reception  (frontdesk @ PC-07)   [To All]"},
        {header("Reception", "frontdesk", "PC-07", false), "Reception  (frontdesk @ PC-07)"},
        {header("", "frontdesk", "PC-07", false), "frontdesk  (frontdesk @ PC-07)"},
        {header("", "?", "10.0.0.5", true), "?  (? @ 10.0.0.5)   [To All]"},
        {header("Åsa Ölund", "åsa", "KONTOR-2", false), "Åsa Ölund  (åsa @ KONTOR-2)"},
    };
    // Streaming the wanted label names the failing row in the test output.
    for (const auto& c : cases) EXPECT_EQ(whoOf(c.h), c.want) << c.want;
}

// The second argument is the receiver's own stamp: it is used only while the header's TS is empty,
// so the first call takes "05-03-2024 09:15 AM" and, once TS is set, the sender's time wins.
TEST(Incoming, MessageKeepsSenderTimeOrStampsNow) {
    Pkt h = header("Bob", "Bob", "PC-7");
    h.Text = "hello\r\nthere";
    Incoming in = incomingMessage(h, "05-03-2024 09:15 AM");
    EXPECT_EQ(in.ts, "05-03-2024 09:15 AM");
    h.TS = "01-01-2000 11:59 PM";
    in = incomingMessage(h, "05-03-2024 09:15 AM");
    EXPECT_EQ(in.ts, "01-01-2000 11:59 PM");

    EXPECT_FALSE(in.failed);
    // The key is in lower case, so a sender "Bob" on host "PC-7" is filed under "bob@pc-7".
    EXPECT_EQ(in.key, "bob@pc-7");
    EXPECT_EQ(in.label, "Bob  (Bob @ PC-7)");
    EXPECT_EQ(in.text, "hello\r\nthere");
    // The balloon title is "Message: " plus the display name and the host in parentheses; the next
    // test shows the user name standing in when the nick is empty.
    EXPECT_EQ(in.title, "Message: Bob (PC-7)");
    EXPECT_EQ(in.body, "hello\r\nthere");
    EXPECT_EQ(in.status, "");  // a message leaves the status line alone
}

TEST(Incoming, TitleFallsBackToUserName) {
    Pkt h = header("", "carol", "HR-1");
    EXPECT_EQ(incomingMessage(h, "x").title, "Message: carol (HR-1)");
    h.T = "file";
    h.Name = "a.txt";
    h.Size = 10;
    // The arguments are the header, the path the file was saved under, the receive error (Error()
    // meaning none) and the local time. A size of 10 is shown in plain bytes.
    Incoming in = incomingFile(h, "/recv/a.txt", Error(), "x");
    EXPECT_EQ(in.title, "File: carol (HR-1)");
    EXPECT_EQ(in.status, "File received: a.txt (10 bytes) from carol   |   Click 'Received Files' to open");
}

// The name shown comes from the saved path's last part, not from h.Name, so a file stored as
// "report (2).pdf" is reported under that name; 2*1024*1024 bytes is shown as "2.0 MB".
TEST(Incoming, FileSavedUnderAnotherNameIsReportedWithIt) {
    Pkt h = header("Ana", "ana", "PC-3", true);
    h.T = "file";
    h.Name = "report.pdf";
    h.Size = 2 * 1024 * 1024;
    h.TS = "02-02-2024 02:02 PM";
    const std::string saved = "C:\\Users\\x\\Downloads\\Velmora LAN Files\\report (2).pdf";
    Incoming in = incomingFile(h, saved, Error(), "now");
    EXPECT_FALSE(in.failed);
    EXPECT_EQ(in.key, "ana@pc-3");
    EXPECT_EQ(in.label, "Ana  (ana @ PC-3)   [To All]");
    EXPECT_EQ(in.ts, "02-02-2024 02:02 PM");
    // The chat entry has two lines joined by CRLF: the name with three spaces before the size,
    // then "Saved: " and the full path. The balloon body below uses two spaces instead.
    EXPECT_EQ(in.text, "[FILE RECEIVED]  report (2).pdf   (2.0 MB)\r\nSaved: " + saved);
    EXPECT_EQ(in.status, "File received: report (2).pdf (2.0 MB) from Ana   |   Click 'Received Files' to open");
    EXPECT_EQ(in.title, "File: Ana (PC-3)");
    EXPECT_EQ(in.body, "report (2).pdf  (2.0 MB)");
}

// With an error set, only the system line and the status are filled; title, body and text stay
// empty. The system line uses h.Name, since there is no saved path to take a name from.
TEST(Incoming, FailedFileGivesOnlyTheSystemLineAndStatus) {
    Pkt h = header("Ana", "ana", "PC-3");
    h.T = "file";
    h.Name = "x.zip";
    h.Size = 500;
    Incoming in = incomingFile(h, "", Error("connection reset"), "now");
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(in.key, "ana@pc-3");
    EXPECT_EQ(in.sysText, "File 'x.zip' could not be received: connection reset");
    EXPECT_EQ(in.status, "File receive error: x.zip");
    EXPECT_EQ(in.title, "");
    EXPECT_EQ(in.body, "");
    EXPECT_EQ(in.text, "");
}

TEST(Incoming, FileStartText) {
    Pkt h = header("Bob", "bob", "PC-7");
    h.Name = "plan.docx";
    h.Size = 1536;
    // 1536 bytes (1.5 KB) is shown as "2 KB".
    EXPECT_EQ(fileStartText(h), "Receiving file: plan.docx (2 KB) from Bob");
    h.Nick = "";  // the header's display name is used as it is, even empty
    EXPECT_EQ(fileStartText(h), "Receiving file: plan.docx (2 KB) from ");
}

// Each row gives the open chat, the front and visible flags and the popup and sound settings, then
// the expected flags in the order unread, balloon, flash, beep, open. For example, the row with no
// chat open and every flag off still counts the message and opens the chat, but does nothing else.
TEST(Notify, DecisionTable) {
    // key is always "bob@pc-7".
    struct Case {
        // Key of the chat now open; an empty string means no chat is open.
        const char* current;
        bool front, visible, popup, sound;
        NotifyPlan want;
    } cases[] = {
        // Looking at it: only the beep (when on); nothing counts.
        {"bob@pc-7", true, true, true, true, {false, false, false, true, false}},
        {"bob@pc-7", true, true, true, false, {false, false, false, false, false}},
        // The chat is open but another program is in front.
        {"bob@pc-7", false, true, true, true, {true, true, true, true, false}},
        {"bob@pc-7", false, true, false, false, {true, false, true, false, false}},
        // Hidden in the tray (it may still count as foreground): no flashing.
        {"bob@pc-7", true, false, true, true, {true, true, false, true, false}},
        {"bob@pc-7", false, false, false, true, {true, false, false, true, false}},
        // Another chat open: counted, never switched.
        {"ana@pc-3", true, true, true, true, {true, true, true, true, false}},
        // Letter case matters: keys are already lower case, anything else is another chat.
        {"BOB@PC-7", true, true, false, false, {true, false, true, false, false}},
        // No chat open: counted and signalled, then opened.
        {"", true, true, true, true, {true, true, true, true, true}},
        {"", false, false, false, false, {true, false, false, false, true}},
    };
    for (const auto& c : cases) {
        NotifyPlan got = planNotify("bob@pc-7", c.current, c.front, c.visible, c.popup, c.sound);
        // A readable summary of the row, such as "bob@pc-7 back shown popup sound", is attached to
        // each failure.
        std::string what = std::string(c.current) + (c.front ? " front" : " back") + (c.visible ? " shown" : " hidden") +
                           (c.popup ? " popup" : "") + (c.sound ? " sound" : "");
        EXPECT_EQ(got.unread, c.want.unread) << what;
        EXPECT_EQ(got.balloon, c.want.balloon) << what;
        EXPECT_EQ(got.flash, c.want.flash) << what;
        EXPECT_EQ(got.beep, c.want.beep) << what;
        EXPECT_EQ(got.open, c.want.open) << what;
        // In every row, lookingAt is true exactly when nothing is counted as unread: the open
        // chat's key matches exactly and the window is both in front and visible.
        EXPECT_EQ(lookingAt("bob@pc-7", c.current, c.front, c.visible), !c.want.unread) << what;
    }
}
