// The chat pane in the real window: entries, system lines and opening a chat.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "history/history.h"
#include "ui/peerlist_win32_app.h"

using namespace vlm;
using vlm::testing_app::WindowApp;
namespace fs = std::filesystem;

namespace {

// A fixed time stamp makes every formatted entry the same from run to run.
const char* kTS = "05-03-2024 09:07 PM";

// The result of readFile is dropped; callers compare only the text that was read.
std::string fileText(const std::string& path) {
    std::string out;
    (void)os::readFile(path, out);
    return out;
}

// Binary mode keeps the CRLF pairs exactly as formatted, and trunc replaces any earlier content.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Counts every entry in the history folder under the data folder, so a test can show that a step
// created no file.
size_t historyFiles() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(os::joinPath(appDataDir(), "history"))) {
        (void)e;
        ++n;
    }
    return n;
}

}  // namespace

// The row shows the unread count next to the nick. Opening the chat loads the key's file into the
// pane, and the label joins the nick, the user and computer as announced, and the address. The
// unread mark is cleared, the row stays selected, and passing false leaves the To box alone.
TEST(ChatWindow, OpeningAChatShowsTheTailAndSetsTheLabel) {
    WindowApp w;
    w.announce("10.0.0.7", "bob", "PC-7", "Bob");
    const std::string e1 = formatEntry("Bob", kTS, "hello\nthere");
    const std::string e2 = formatEntry("You (Ana)", kTS, "hi");
    // The history key is lower case even though the computer was announced as "PC-7".
    writeFile(histPath("bob@pc-7"), e1 + e2);
    w->unread["bob@pc-7"] = 2;
    w->refreshList();
    ASSERT_EQ(w.listCells()[0][0], "* Bob  (2 new)");

    w->openChat("bob@pc-7", false);
    EXPECT_EQ(w->current, "bob@pc-7");
    EXPECT_EQ(getText(w->hChat), e1 + e2);
    EXPECT_EQ(getText(w->hChatLbl), "Chat:  Bob   (User: bob  |  Computer: PC-7  |  10.0.0.7)");
    EXPECT_EQ(w->unread.count("bob@pc-7"), 0u);
    EXPECT_EQ(w.listCells()[0][0], "Bob");  // the mark is gone
    EXPECT_EQ(w.selectedItem(), 0);
    EXPECT_EQ(getText(w->hTo), "");         // not asked to fill the To box
}

TEST(ChatWindow, OpeningALongHistoryShowsOnlyItsEnd) {
    WindowApp w;
    const std::string e = formatEntry("Bob", kTS, std::string(1000, 'b'));
    std::string all;
    // 301 entries are well past kTailLimit, so the pane must hold exactly the tail that readTail
    // gives, starting with the older-history line.
    for (int i = 0; i < 300; ++i) all += e;  // about 300 KB
    const std::string last = formatEntry("Bob", kTS, "the last one");
    all += last;
    writeFile(histPath("bob@pc-7"), all);
    w->openChat("bob@pc-7", false);
    const std::string shown = getText(w->hChat);
    EXPECT_EQ(shown, readTail(histPath("bob@pc-7"), kTailLimit));
    EXPECT_EQ(shown.rfind(kOlderHistoryLine, 0), 0u);
    EXPECT_GT(shown.size(), 90000u);  // far beyond the edit control's default 32K
    EXPECT_EQ(shown.substr(shown.size() - last.size()), last);
}

TEST(ChatWindow, OfflineOrMissingChatShowsTheKeyAndAnEmptyPane) {
    WindowApp w;
    w->appendChat("old text");
    setText(w->hTo, "typed");
    // With no list row for the key, the label falls back to the key itself and the pane is emptied
    // of earlier text.
    w->openChat("carol@pc-9", true);  // no row for it: the To box stays
    EXPECT_EQ(getText(w->hChatLbl), "Chat:  carol@pc-9");
    EXPECT_EQ(getText(w->hChat), "");
    EXPECT_EQ(getText(w->hTo), "typed");
}

TEST(ChatWindow, FillToUsesTheRowsNamesAsSent) {
    WindowApp w;
    w.announce("10.0.0.7", "Bob", "PC-7", "Bob");
    w->refreshList();
    // The To box gets the row's user and computer as announced, "Bob@PC-7", not the lower-case
    // key.
    w->openChat("bob@pc-7", true);
    EXPECT_EQ(getText(w->hTo), "Bob@PC-7");
}

TEST(ChatWindow, EntriesGoToTheFileAndToThePaneOfTheOpenChat) {
    WindowApp w;
    w->openChat("bob@pc-7", false);
    const std::string e1 = formatEntry("Bob", kTS, "one");
    const std::string e2 = formatEntry("Carol", kTS, "two");
    // Each entry is appended to its own key's file, but it reaches the pane only when its key
    // equals the open chat.
    w->addEntry("bob@pc-7", e1);
    w->addEntry("carol@pc-9", e2);  // another conversation: file only
    EXPECT_EQ(fileText(histPath("bob@pc-7")), e1);
    EXPECT_EQ(fileText(histPath("carol@pc-9")), e2);
    EXPECT_EQ(getText(w->hChat), e1);

    // A key that differs only in letter case is another conversation for the pane.
    w->addEntry("Bob@pc-7", formatEntry("Bob", kTS, "three"));
    EXPECT_EQ(getText(w->hChat), e1);
}

TEST(ChatWindow, SystemLines) {
    WindowApp w;
    w->openChat("bob@pc-7", false);
    const size_t files = historyFiles();
    // An empty key means a line that is only shown: it is framed with asterisks in the pane, and
    // the file count shows nothing was written.
    w->sysLine("", "Messenger started. This computer: PC-1 | User: ana | IP: 10.0.0.1");
    EXPECT_EQ(getText(w->hChat), "   *** Messenger started. This computer: PC-1 | User: ana | IP: 10.0.0.1 ***\r\n\r\n");
    EXPECT_EQ(historyFiles(), files);  // shown, never saved

    // A keyed system line is saved to that key's file; it also reaches the pane only if that key
    // is the open chat.
    w->sysLine("carol@pc-9", "Message not delivered (timeout)");
    EXPECT_EQ(fileText(histPath("carol@pc-9")), "   *** Message not delivered (timeout) ***\r\n\r\n");
    EXPECT_EQ(getText(w->hChat).find("not delivered"), std::string::npos);  // not the open chat

    w->sysLine("bob@pc-7", "File 'a.txt' failed");
    EXPECT_EQ(fileText(histPath("bob@pc-7")), "   *** File 'a.txt' failed ***\r\n\r\n");
    EXPECT_NE(getText(w->hChat).find("   *** File 'a.txt' failed ***\r\n\r\n"), std::string::npos);
}

// The file keeps the NUL byte. The pane shows it as one "?" and still shows the text after it,
// both when it is appended and when the chat is reopened from the file.
TEST(ChatWindow, ANulShowsAsOneQuestionMarkAndHidesNothingElse) {
    WindowApp w;
    w->openChat("bob@pc-7", false);
    const std::string before = formatEntry("Bob", kTS, "before");
    const std::string nul = formatEntry("Bob", kTS, std::string("a\0b", 3));
    w->addEntry("bob@pc-7", before);
    w->addEntry("bob@pc-7", nul);
    EXPECT_EQ(fileText(histPath("bob@pc-7")), before + nul);  // stored unchanged
    std::string shownNul = nul;
    shownNul[shownNul.find('\0')] = '?';
    EXPECT_EQ(getText(w->hChat), before + shownNul);

    w->openChat("bob@pc-7", false);  // the whole tail still shows
    EXPECT_EQ(getText(w->hChat), before + shownNul);
}
