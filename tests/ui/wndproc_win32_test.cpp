// The window procedure's behaviour under Wine: Enter in the input box, closing
// to the tray, the work queue's drain and its guard, the display-name command.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "app/config.h"
#include "mainwnd_fixture_win32.h"
#include "ui/mainwnd_win32.h"

namespace vlm::testing_win {
namespace {

using WndProc = MainWindowTest;

// Sets both the generic and the left Shift entries of this thread's keyboard state, 0x80 meaning
// down, so a check of either sees the same state.
void setShift(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    keys[VK_LSHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Takes the WM_COMMAND messages waiting for hwnd, without running them.
std::vector<WPARAM> takeCommands(HWND hwnd) {
    std::vector<WPARAM> ids;
    MSG m;
    while (PeekMessageW(&m, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) ids.push_back(m.wParam);
    return ids;
}

// Enter as the keyboard delivers it: the key press, then the character.
void pressEnter(HWND edit) {
    // lParam holds repeat count 1 in its low word and Enter's scan code 0x1C above it.
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    // The character is sent too, so Enter counts as handled only if its '\r' is swallowed as well
    // as the key.
    SendMessageW(edit, WM_CHAR, '\r', 0x001C0001);
}

TEST_F(WndProc, EnterPostsTheSendCommandAndInsertsNothing) {
    setText(app->hIn, "hello");
    SendMessageW(app->hIn, EM_SETSEL, 5, 5);
    setShift(false);
    pressEnter(app->hIn);
    EXPECT_EQ(getText(app->hIn), "hello") << "no line break";
    // 1006 was posted, not sent, which is why it is still waiting in the queue.
    EXPECT_EQ(takeCommands(app->hwnd), std::vector<WPARAM>{1006}) << "one send command, as the button's";
}

TEST_F(WndProc, ShiftEnterBreaksTheLineAndSendsNothing) {
    setText(app->hIn, "hello");
    SendMessageW(app->hIn, EM_SETSEL, 5, 5);
    setShift(true);
    pressEnter(app->hIn);
    setShift(false);
    // With Shift down the edit box inserts CR LF at the caret.
    EXPECT_EQ(getText(app->hIn), "hello\r\n");
    EXPECT_TRUE(takeCommands(app->hwnd).empty());
}

TEST_F(WndProc, OtherKeysReachTheEditControl) {
    setText(app->hIn, "");
    SendMessageW(app->hIn, WM_CHAR, 'a', 0);
    SendMessageW(app->hIn, WM_CHAR, 'b', 0);
    EXPECT_EQ(getText(app->hIn), "ab");
    EXPECT_TRUE(takeCommands(app->hwnd).empty());
}

TEST_F(WndProc, CloseHidesTheWindowAndSetsTheHintFlagOnce) {
    ShowWindow(app->hwnd, SW_SHOW);
    ASSERT_FALSE(app->trayHintOK);
    // Closing returns 0 and only hides the window.
    EXPECT_EQ(SendMessageW(app->hwnd, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(app->hwnd)) << "closing never destroys the window";
    EXPECT_FALSE(IsWindowVisible(app->hwnd));
    EXPECT_TRUE(app->trayHintOK);
    // The hint balloon is shown with an empty key, so clicking it opens no chat.
    EXPECT_EQ(app->balloonKey, "") << "the hint belongs to no chat";
    ShowWindow(app->hwnd, SW_SHOW);
    SendMessageW(app->hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(app->hwnd));
    EXPECT_FALSE(IsWindowVisible(app->hwnd));
    EXPECT_TRUE(app->trayHintOK);
    // The second close leaves the flag set and posts no quit.
    EXPECT_FALSE(pump()) << "no quit message";
}

TEST_F(WndProc, ExitDestroysTheWindowAndPostsQuit) {
    SendMessageW(app->hwnd, WM_COMMAND, 106, 0);
    EXPECT_FALSE(IsWindow(app->hwnd));
    // Exit destroys the window, and WM_DESTROY posts the quit message that pump reports.
    EXPECT_TRUE(pump()) << "WM_DESTROY posts the quit message";
}

// Splits error.log on '\n'; a last line without '\n' is not returned.
std::vector<std::string> logLines(const std::string& dir) {
    std::string s = readAll(os::joinPath(dir, "error.log"));
    std::vector<std::string> lines;
    size_t b = 0;
    for (size_t e; (e = s.find('\n', b)) != std::string::npos; b = e + 1) lines.push_back(s.substr(b, e - b));
    return lines;
}

TEST_F(WndProc, FailingJobIsLoggedAndLaterJobsRun) {
    std::vector<int> ran;
    app->post([&] { ran.push_back(1); });
    app->post([&] {
        ran.push_back(2);
        throw std::runtime_error("disk on fire");
    });
    app->post([&] { ran.push_back(3); });
    pump();
    // Job 3 was queued in the same batch as the failing job and is dropped with it.
    EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "the rest of the failing batch is dropped";
    auto lines = logLines(dataDir());
    ASSERT_EQ(lines.size(), 1u);
    // "YYYY-MM-DD hh:mm:ss  recovered in wndProc (msg=32768): disk on fire"
    ASSERT_GE(lines[0].size(), 21u);
    EXPECT_EQ(lines[0].substr(4, 1), "-");
    EXPECT_EQ(lines[0].substr(10, 1), " ");
    // msg=32768 is 0x8000, WM_APP, the message the queue's drain runs under.
    EXPECT_EQ(lines[0].substr(19), "  recovered in wndProc (msg=32768): disk on fire");

    app->post([&] { ran.push_back(4); });
    pump();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(IsWindow(app->hwnd));
    // Still one line: the later drain logged nothing new.
    EXPECT_EQ(logLines(dataDir()).size(), 1u);
}

TEST_F(WndProc, JobsRunInPostingOrderAcrossThreads) {
    std::vector<int> ran;
    // Each thread is joined before the next post, which fixes the order 1 then 2.
    std::thread a([&] { app->post([&] { ran.push_back(1); }); });
    a.join();
    std::thread b([&] { app->post([&] { ran.push_back(2); }); });
    b.join();
    app->post([&] {
        ran.push_back(3);
        // Posted while a drain runs, so 5 follows 4; the single pump also handles that later
        // drain.
        app->post([&] { ran.push_back(5); });  // lands in a later drain
    });
    app->post([&] { ran.push_back(4); });
    pump();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
}

// Rows as the peer list shows them, put straight into the list view.
void showRows(App* app, const std::vector<row>& rows) {
    // rows and the view are filled together, so row i of the view is rows[i].
    app->rows = rows;
    SendMessageW(app->hList, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        std::wstring nick = u16(rows[i].nick);
        LVITEMW it = {};
        it.mask = LVIF_TEXT;
        it.iItem = int(i);
        // pszText points into nick, which lives until the send has returned.
        it.pszText = nick.data();
        SendMessageW(app->hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    }
}

void select(HWND list, int index) {
    LVITEMW it = {};
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    it.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&it));
}

// Two rows whose keys are lowercase while user and host keep their case.
const std::vector<row> kRows = {
    {"frontdesk@pc-07", "10.0.0.7", "FrontDesk", "PC-07", "Reception"},
    {"bo@lab-2", "10.0.0.9", "Bo", "LAB-2", "Bo"},
};

TEST_F(WndProc, ClickingARowFillsToUnticksAllAndOpensItsChat) {
    showRows(app, kRows);
    SendMessageW(app->hBC, BM_SETCHECK, BST_CHECKED, 0);
    select(app->hList, 1);
    // The selection notice arrives while SendMessageW runs, but opening the chat is queued as a
    // job.
    EXPECT_EQ(app->current, "") << "the job runs after the notification has returned";
    pump();
    // The To box is built from user and host, "Bo@LAB-2", while the key stays "bo@lab-2".
    EXPECT_EQ(getText(app->hTo), "Bo@LAB-2") << "user and host as the peer table has them";
    EXPECT_EQ(SendMessageW(app->hBC, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(app->current, "bo@lab-2");
}

TEST_F(WndProc, SelectionNoticesWhileUpdatingOrAlreadySelectedOpenNothing) {
    showRows(app, kRows);
    // updating marks a list rebuild, during which selection notices must open no chat.
    app->updating = true;
    select(app->hList, 0);
    pump();
    app->updating = false;
    EXPECT_EQ(app->current, "") << "no chat opened while the list is rebuilt";
    EXPECT_EQ(getText(app->hTo), "");

    setText(app->hTo, "typed");
    // Row 0 is already selected, so the state does not change and no notice opens a chat.
    select(app->hList, 0);  // already selected: the state does not change
    pump();
    EXPECT_EQ(app->current, "");
    EXPECT_EQ(getText(app->hTo), "typed");
}

TEST_F(WndProc, SelectionBeyondTheRowsIsIgnored) {
    showRows(app, kRows);
    // The view still has two rows while rows holds one, so selecting row 1 points past rows and
    // must be ignored.
    app->rows.resize(1);  // the list view shows more than rows holds
    select(app->hList, 1);
    pump();
    EXPECT_EQ(app->current, "");
}

TEST_F(WndProc, DoubleClickOnTheListFocusesTheInputBox) {
    ShowWindow(app->hwnd, SW_SHOW);
    SetFocus(app->hSearch);
    NMITEMACTIVATE nm = {};
    nm.hdr.hwndFrom = app->hList;
    // 1002 is the list's control ID; the same NM_DBLCLK from the search box, with 1001, is
    // ignored.
    nm.hdr.idFrom = 1002;
    nm.hdr.code = NM_DBLCLK;
    SendMessageW(app->hwnd, WM_NOTIFY, 1002, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(GetFocus(), app->hIn);
    // The same code from another control is left alone.
    SetFocus(app->hSearch);
    nm.hdr.hwndFrom = app->hSearch;
    SendMessageW(app->hwnd, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(GetFocus(), app->hSearch);
}

// Answers the display-name prompt from inside its loop: a queued job finds the
// prompt, types the text and presses OK (or Cancel).
void answerPrompt(App* app, std::string text, bool ok) {
    // text and ok are captured by value because the job runs later, inside the prompt's loop.
    app->post([text, ok] {
        HWND p = FindWindowW(L"VelmoraLANPrompt", L"Display Name");
        // A missing prompt throws, which the job guard writes to error.log; the log check in the
        // loop then fails.
        if (!p) throw std::runtime_error("no prompt");
        setText(GetDlgItem(p, 3), text);
        SendMessageW(p, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    });
}

TEST_F(WndProc, DisplayNameCommand) {
    const std::string config = os::joinPath(dataDir(), "config.json");
    const std::string fifty(50, 'n');
    const struct {
        const char* name;
        std::string typed;
        bool ok;
        std::string nick;  // expected afterwards
        bool saved;
    } cases[] = {
        {"a blank name changes nothing", "    ", true, "Ana", false},
        {"cancel changes nothing", "Bo", false, "Ana", false},
        {"an empty OK changes nothing", "", true, "Ana", false},
        {"trimmed", "  Bo Li \t", true, "Bo Li", true},
        {"50 characters keep their first 40", fifty, true, std::string(40, 'n'), true},
        {"non-ASCII", "\xC5\xBD" "ofie \xE6\x9D\x8E", true, "\xC5\xBD" "ofie \xE6\x9D\x8E", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so an empty read afterwards shows that nothing was saved.
        os::removeFile(config);
        std::string before = getText(app->hMe);
        // The job is queued before the command, since the command blocks in the prompt and the
        // prompt's loop runs the job.
        answerPrompt(app, c.typed, c.ok);
        // Command 101 opens the display-name prompt and returns only after it closes.
        SendMessageW(app->hwnd, WM_COMMAND, 101, 0);
        EXPECT_EQ(app->cfg.Nick, c.nick);
        EXPECT_EQ(app->net->Nick(), c.nick) << "what the network announces";
        // The header line keeps the user "ana" and computer "PC-3" and shows the new nickname.
        EXPECT_EQ(getText(app->hMe), "You: " + c.nick + "   |   User: ana   |   Computer: PC-3   ");
        std::string file = readAll(config);
        if (c.saved) {
            Config saved;
            decodeConfigOnto(file, saved);
            EXPECT_EQ(saved.Nick, c.nick);
        } else {
            EXPECT_EQ(file, "") << "settings not written";
            EXPECT_EQ(getText(app->hMe), before);
        }
        EXPECT_EQ(logLines(dataDir()).size(), 0u) << "the prompt was found";
    }
}

}  // namespace
}  // namespace vlm::testing_win
