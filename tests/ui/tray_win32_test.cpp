// The tray icon with the real window: adding it, balloons and their clicks,
// the shell's restart, and the tray menu.
#include <gtest/gtest.h>

#include <cwchar>

#include "ui/peerlist_win32_app.h"
#include "ui/tray_win32.h"

using namespace vlm;
using vlm::testing_app::WindowApp;

namespace {

// Whether the shell holds the app's icon right now: only an icon that is
// there can be modified.
bool iconPresent(App& a) {
    // Starts from the app's own record so NIM_MODIFY addresses the app's icon and no other.
    NOTIFYICONDATAW nid = a.trayData();
    // Only the tip is changed, and the modify fails when the shell holds no such icon, which makes
    // the result a presence test; the tip is left as "probe".
    nid.uFlags = NIF_TIP;
    copyU16(nid.szTip, "probe");
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(TrayWindow, RecordIsTheMainWindowsIconOne) {
    WindowApp w;
    NOTIFYICONDATAW nid = w->trayData();
    EXPECT_EQ(nid.cbSize, sizeof(NOTIFYICONDATAW));
    EXPECT_EQ(nid.hWnd, w->hwnd);
    EXPECT_EQ(nid.uID, 1u);
    // The base record carries no flags; each caller sets the ones its change needs.
    EXPECT_EQ(nid.uFlags, 0u);
}

TEST(TrayWindow, TrayAddedFollowsTheShell) {
    WindowApp w;
    ASSERT_FALSE(w->trayAdded);
    w->addTray();
    const bool present = iconPresent(w.app());
    EXPECT_EQ(w->trayAdded, present);
    if (!present) {
        // A Wine session without a notification area is allowed, as long as trayAdded matches what
        // the shell holds.
        std::printf("note: the shell of this Wine session took no tray icon; trayAdded stayed false\n");
        return;
    }
    w->removeTray();
    EXPECT_FALSE(w->trayAdded);
    EXPECT_FALSE(iconPresent(w.app()));
}

TEST(TrayWindow, TaskbarCreatedAddsTheIconAgain) {
    WindowApp w;
    w->addTray();
    if (!w->trayAdded) GTEST_SKIP() << "no notification area in this Wine session";
    // The shell restarted and lost every icon; the app still believes in its own.
    NOTIFYICONDATAW gone = w->trayData();
    // Deleted through the shell directly, so trayAdded stays true as after a shell restart.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
    ASSERT_FALSE(iconPresent(w.app()));
    ASSERT_NE(w->msgTaskbarCreated, 0u);
    // The shell's TaskbarCreated message, registered under its own nonzero id, makes the app add
    // its icon again.
    SendMessageW(w->hwnd, w->msgTaskbarCreated, 0, 0);
    EXPECT_TRUE(w->trayAdded);
    EXPECT_TRUE(iconPresent(w.app()));
}

TEST(TrayWindow, BalloonTextAndTitleAreCut) {
    // The title keeps 63 characters and the text follows balloonText: exactly 200 stays whole, 201
    // or more becomes 200 and "...". Each é is one UTF-16 unit, so the wide counts match.
    struct Case { std::string title, text; std::wstring wantTitle, wantText; } cases[] = {
        {"Bob", "hello", L"Bob", L"hello"},
        {std::string(70, 'T'), std::string(200, 'a'), std::wstring(63, L'T'), std::wstring(200, L'a')},
        {std::string(63, 'T'), std::string(201, 'a'), std::wstring(63, L'T'), std::wstring(200, L'a') + L"..."},
        {times("é", 70), times("é", 300), std::wstring(63, L'\u00e9'), std::wstring(200, L'\u00e9') + L"..."},
    };
    WindowApp w;
    for (const auto& c : cases) {
        NOTIFYICONDATAW nid = w->trayData();
        fillBalloon(nid, c.title, c.text);
        EXPECT_EQ(std::wstring(nid.szInfoTitle), c.wantTitle);
        EXPECT_EQ(std::wstring(nid.szInfo), c.wantText);
        EXPECT_EQ(nid.uFlags, static_cast<UINT>(NIF_INFO));
        EXPECT_EQ(nid.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
        // The balloon asks for a 10000 ms timeout.
        EXPECT_EQ(nid.uTimeout, 10000u);
        EXPECT_EQ(nid.hWnd, w->hwnd);
    }
}

TEST(TrayWindow, BalloonRemembersTheLatestKey) {
    WindowApp w;
    w->balloon("alice@pc-7", "Alice", "hi");
    EXPECT_EQ(w->balloonKey, "alice@pc-7");
    // An empty key replaces the earlier one, so a later click opens no chat.
    w->balloon("", "Messenger is still running", "...");
    EXPECT_EQ(w->balloonKey, "");
}

TEST(TrayWindow, BalloonClickShowsTheWindowAndOpensItsChat) {
    WindowApp w;
    w.announce("10.0.0.7", "Alice", "PC-7", "Alice");
    w->refreshList();
    ShowWindow(w->hwnd, SW_HIDE);
    // The "still running" balloon first, then a message balloon: the click
    // belongs to the latest one.
    w->balloon("", "Messenger is still running", "running in the tray");
    w->balloon("alice@pc-7", "Alice", "lunch?");
    // The icon's callback message with wParam 1, its id, and a balloon-click code in lParam.
    SendMessageW(w->hwnd, WM_APP + 1, 1, NIN_BALLOONUSERCLICK);
    WindowApp::pump();
    EXPECT_TRUE(IsWindowVisible(w->hwnd));
    EXPECT_EQ(w->current, "alice@pc-7");
    // The To box shows user and host with their own case, while the chat key is lowercase.
    EXPECT_EQ(getText(w->hTo), "Alice@PC-7");
    EXPECT_EQ(getText(w->hChatLbl), "Chat:  Alice   (User: Alice  |  Computer: PC-7  |  10.0.0.7)");
}

TEST(TrayWindow, ClickOnTheStillRunningBalloonOnlyShowsTheWindow) {
    WindowApp w;
    ShowWindow(w->hwnd, SW_HIDE);
    w->balloon("", "Messenger is still running", "running in the tray");
    SendMessageW(w->hwnd, WM_APP + 1, 1, NIN_BALLOONUSERCLICK);
    WindowApp::pump();
    EXPECT_TRUE(IsWindowVisible(w->hwnd));
    EXPECT_EQ(w->current, "");
}

TEST(TrayWindow, ShowMainRestoresAndFocusesTheInputBox) {
    WindowApp w;
    ShowWindow(w->hwnd, SW_SHOWMINIMIZED);
    // Minimised and then hidden, so showMain has to show and also restore the window.
    ShowWindow(w->hwnd, SW_HIDE);
    w->showMain();
    WindowApp::pump();
    EXPECT_TRUE(IsWindowVisible(w->hwnd));
    EXPECT_FALSE(IsIconic(w->hwnd));
    EXPECT_EQ(GetFocus(), w->hIn);
}

TEST(TrayWindow, TrayMenuChoices) {
    // Keys waiting in the queue drive the menu's own loop: Up from nothing
    // selected picks the last item, Down the first.
    struct Case { const char* what; WPARAM key; bool destroyed; bool shown; } cases[] = {
        {"Exit", VK_UP, true, false},
        {"Open Messenger", VK_DOWN, false, true},
        {"dismissed", VK_ESCAPE, false, false},
    };
    for (const auto& c : cases) {
        WindowApp w;
        w->addTray();
        ShowWindow(w->hwnd, SW_HIDE);
        WindowApp::pump();
        // Posted before trayMenu so the keys wait in the queue until the menu's loop reads them.
        PostMessageW(w->hwnd, WM_KEYDOWN, c.key, 0);
        // Escape alone dismisses the menu; the other keys need Enter to choose the item.
        if (c.key != VK_ESCAPE) PostMessageW(w->hwnd, WM_KEYDOWN, VK_RETURN, 0);
        w->trayMenu();
        // Takes any quit message so it cannot leak into the next case's window.
        const bool quit = WindowApp::takeQuit();
        EXPECT_EQ(!IsWindow(w->hwnd), c.destroyed) << c.what;
        EXPECT_EQ(quit, c.destroyed) << c.what;
        if (c.destroyed) EXPECT_FALSE(w->trayAdded) << c.what;
        else EXPECT_EQ(IsWindowVisible(w->hwnd) != FALSE, c.shown) << c.what;
    }
}

TEST(TrayWindow, MenuExitEndsTheProgramTheSameWay) {
    WindowApp w;
    w->addTray();
    // Command 106 is the Exit command; sent straight to the window it destroys it, posts quit and
    // removes the icon.
    SendMessageW(w->hwnd, WM_COMMAND, 106, 0);
    EXPECT_FALSE(IsWindow(w->hwnd));
    EXPECT_TRUE(WindowApp::takeQuit());
    EXPECT_FALSE(w->trayAdded);
}
