// The main window as built: controls, menus, colours, sizes and layout.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwnd_fixture_win32.h"
#include "system/system_win32.h"
#include "ui/about.h"
#include "ui/commands.h"
#include "ui/layout.h"
#include "ui/mainwnd_win32.h"

namespace vlm::testing_win {
namespace {

// Reads a window's class name into a 64-character buffer, so a longer name comes back cut to 63
// characters; the standard control classes and the main window class compared here fit.
std::wstring classOf(HWND w) {
    wchar_t buf[64] = {};
    GetClassNameW(w, buf, 64);
    return buf;
}

using MainWindow = MainWindowTest;

// One row of the expected-control table: one member pointer picks the App field that holds the
// control's handle, and another picks the App font that the control must report through
// WM_GETFONT. A single loop can then check every control against the live App.
struct ControlCase {
    const char* name;
    HWND App::*field;
    const wchar_t* cls;
    DWORD exStyle;
    DWORD style;  // besides WS_CHILD and WS_VISIBLE
    int id;
    const char* text;  // nullptr: checked elsewhere
    HFONT App::*font;
};

// Rows are listed in the order in which GW_CHILD and GW_HWNDNEXT walk the main window's children,
// and ControlsAreCreatedInTableOrder checks exactly that order, so a new control must be placed in
// the row matching where it appears among its siblings.
const ControlCase kControls[] = {
    {"header", &App::hHeader, L"Static", 0, 0x280, 0, "  Velmora Infotech   |   LAN Messenger", &App::fontHead},
    {"me", &App::hMe, L"Static", 0, 0x282, 0, nullptr, &App::font},
    {"count", &App::hCount, L"Static", 0, 0x80, 0, "Online: 0", &App::fontBold},
    {"+ IP", &App::hIPBtn, L"Button", 0, 0x10000, 1009, "+ IP", &App::font},
    {"Refresh", &App::hRefBtn, L"Button", 0, 0x10000, 1010, "Refresh", &App::font},
    {"search label", &App::hSearchLbl, L"Static", 0, 0x200, 0, "Search:", &App::font},
    {"search", &App::hSearch, L"Edit", 0x200, 0x10080, 1001, "", &App::font},
    {"list", &App::hList, L"SysListView32", 0x200, 0x1000D, 1002, "", &App::font},
    {"chat label", &App::hChatLbl, L"Static", 0, 0x4280, 0,
     "Select a user from the list on the left, or type a name in 'To' below", &App::fontBold},
    {"received files", &App::hRecvBtn, L"Button", 0, 0x10000, 1008, "Received Files", &App::font},
    {"chat", &App::hChat, L"Edit", 0x200, 0x200844, 0, "", &App::font},
    {"to label", &App::hToLbl, L"Static", 0, 0x200, 0, "To:", &App::fontBold},
    {"to", &App::hTo, L"ComboBox", 0, 0x210042, 1003, "", &App::font},
    {"send to all", &App::hBC, L"Button", 0, 0x10003, 1004, "Send to All", &App::font},
    {"hint", &App::hHint, L"Static", 0, 0x4080, 0,
     "Type Computer Name, User Name, Name or IP.   Enter = Send,  Shift+Enter = New line,  Drag files onto the "
     "window to send",
     &App::font},
    {"input", &App::hIn, L"Edit", 0x200, 0x211044, 1005, "", &App::font},
    {"send", &App::hSend, L"Button", 0, 0x10001, 1006, "Send  >>", &App::fontBold},
    {"send file", &App::hFile, L"Button", 0, 0x10000, 1007, "Send File...", &App::font},
    {"status", &App::hStatus, L"Static", 0, 0x4080, 0, nullptr, &App::font},
};

// SCOPED_TRACE tags every failure with the row's name, so one broken control can be told apart
// from the others in the same loop.
TEST_F(MainWindow, EveryControlWithClassStyleIdTextAndFont) {
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        HWND w = app->*c.field;
        ASSERT_TRUE(IsWindow(w));
        EXPECT_EQ(GetParent(w), app->hwnd);
        // The class name is compared without regard to letter case, so the table's spelling need
        // not match the case the system reports.
        EXPECT_EQ(_wcsicmp(classOf(w).c_str(), c.cls), 0) << narrow(classOf(w));
        DWORD style = DWORD(GetWindowLongW(w, GWL_STYLE));
        // WS_CHILD and WS_VISIBLE are added here to each row's own bits, which is why the table
        // leaves them out.
        DWORD want = c.style | WS_CHILD | WS_VISIBLE;
        // Scroll bars that a control manages itself: the list view shows them
        // as its columns need, and a combo box hands WS_VSCROLL on to its
        // drop-down list.
        DWORD managed = 0;
        if (w == app->hList) managed = WS_HSCROLL | WS_VSCROLL;
        if (w == app->hTo) managed = WS_VSCROLL;
        // Two checks on the style: every wanted bit must be set, and no bit outside the wanted set
        // may appear. Managed scroll bits are removed from both sides, so they pass whether the
        // control reports them or not.
        EXPECT_EQ(style & want & ~managed, want & ~managed) << std::hex << style;
        EXPECT_EQ(style & ~want & ~managed, 0u) << "unexpected style bits " << std::hex << (style & ~want);
        DWORD ex = DWORD(GetWindowLongW(w, GWL_EXSTYLE));
        // Only the client-edge bit of the extended style is compared; any other extended bits the
        // system adds are ignored.
        EXPECT_EQ(ex & WS_EX_CLIENTEDGE, c.exStyle & WS_EX_CLIENTEDGE) << std::hex << ex;
        // Labels carry control id 0, so a row with id 0 also checks that no id was given.
        EXPECT_EQ(GetDlgCtrlID(w), c.id);
        // The two rows with nullptr text show the nick, user and computer, and these are checked
        // after the loop.
        if (c.text) {
            EXPECT_EQ(getText(w), c.text);
        }
        // The handle must be the very HFONT object App holds, not merely a font that looks the
        // same.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)), app->*c.font);
    }
    // The text is built from the fixture's nick and the user and computer names given to the Net
    // constructor, and it ends with three blanks.
    EXPECT_EQ(getText(app->hMe), "You: Ana   |   User: ana   |   Computer: PC-3   ");
    EXPECT_EQ(getText(app->hStatus), "Velmora Infotech  |  www.velmora-infotech.example  |  +1 555 0100");
}

TEST_F(MainWindow, ControlsAreCreatedInTableOrder) {
    std::vector<HWND> got;
    // Walks the siblings from the first child; comparing whole vectors also fails if the window
    // has any extra child or lacks one.
    for (HWND w = GetWindow(app->hwnd, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) got.push_back(w);
    std::vector<HWND> want;
    for (const ControlCase& c : kControls) want.push_back(app->*c.field);
    EXPECT_EQ(got, want);
}

TEST_F(MainWindow, WindowClassTitleStyleAndSize) {
    EXPECT_EQ(classOf(app->hwnd), L"VelmoraLANMessengerWnd");
    EXPECT_EQ(getText(app->hwnd), "Velmora LAN Messenger - Velmora Infotech");
    // The fixture never shows the window, so it must still be hidden after creation and the first
    // pump.
    EXPECT_FALSE(IsWindowVisible(app->hwnd)) << "created hidden";
    DWORD style = DWORD(GetWindowLongW(app->hwnd, GWL_STYLE));
    // Only checks that all of these bits are set; other style bits may also be present.
    EXPECT_EQ(style & 0x02CF0000u, 0x02CF0000u) << std::hex << style;
    EXPECT_TRUE(GetWindowLongW(app->hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    RECT r;
    GetWindowRect(app->hwnd, &r);
    // GetWindowRect measures the outer frame, so 1000 by 640 is the window size including borders
    // and title bar, not the client area.
    EXPECT_EQ(r.right - r.left, 1000);
    EXPECT_EQ(r.bottom - r.top, 640);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // The lookup is done with the App's instance handle. If the class was registered under another
    // instance, the assertion stops the test before wc is read.
    ASSERT_TRUE(GetClassInfoExW(app->hInst, L"VelmoraLANMessengerWnd", &wc));
    EXPECT_EQ(wc.lpfnWndProc, &wndProc);
    // A class background given as a system colour index plus one is the documented way to ask for
    // that system colour's brush.
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    EXPECT_NE(app->hIcon, nullptr);
    EXPECT_NE(app->msgTaskbarCreated, 0u);
    // RegisterWindowMessageW returns the same id for the same string throughout a session, so the
    // stored id must equal a fresh registration.
    EXPECT_EQ(app->msgTaskbarCreated, RegisterWindowMessageW(L"TaskbarCreated"));
}

TEST_F(MainWindow, ListColumnsAndChatLimit) {
    const struct { const wchar_t* text; int width; } cols[] = {
        {L"Name", 130}, {L"User Name", 105}, {L"Computer Name", 125}, {L"IP Address", 105}};
    // The column count is read from the list's header control, which has one item per column.
    HWND header = reinterpret_cast<HWND>(SendMessageW(app->hList, LVM_GETHEADER, 0, 0));
    EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 4);
    for (int i = 0; i < 4; ++i) {
        wchar_t buf[64] = {};
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = buf;
        col.cchTextMax = 64;
        // Fills buf with at most 63 characters plus the terminator, together with the column's
        // width in pixels.
        ASSERT_TRUE(SendMessageW(app->hList, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&col)));
        EXPECT_STREQ(buf, cols[i].text);
        EXPECT_EQ(col.cx, cols[i].width);
    }
    LRESULT ext = SendMessageW(app->hList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    EXPECT_EQ(ext & 0x21, 0x21);
    // EM_GETLIMITTEXT returns the current limit, which must be above the default.
    EXPECT_GT(SendMessageW(app->hChat, EM_GETLIMITTEXT, 0, 0), 32767) << "the 32K default limit is lifted";
}

struct MenuItem {
    // A nullptr text marks a separator; its id is not checked.
    const char* text;  // nullptr for a separator
    UINT id;
};

// The count is asserted first, so the loop never asks for a position that does not exist. An
// ASSERT inside this void helper returns only from the helper, and the calling test goes on.
void expectMenu(HMENU m, const std::vector<MenuItem>& items) {
    ASSERT_EQ(GetMenuItemCount(m), int(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        MENUITEMINFOW mi = {};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_ID;
        ASSERT_TRUE(GetMenuItemInfoW(m, UINT(i), TRUE, &mi));
        if (!items[i].text) {
            EXPECT_TRUE(mi.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_FALSE(mi.fType & MFT_SEPARATOR);
        EXPECT_EQ(mi.wID, items[i].id);
        wchar_t buf[128] = {};
        // GetMenuStringW returns the text as stored, including any mnemonic ampersands, so an
        // expected string must contain them if the menu has them.
        GetMenuStringW(m, UINT(i), buf, 128, MF_BYPOSITION);
        EXPECT_EQ(narrow(buf), items[i].text);
    }
}

TEST_F(MainWindow, MenuBarItemsIdsSeparatorsAndOrder) {
    HMENU bar = GetMenu(app->hwnd);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    const char* titles[] = {"Menu", "Settings", "Help"};
    for (int i = 0; i < 3; ++i) {
        wchar_t buf[64] = {};
        GetMenuStringW(bar, UINT(i), buf, 64, MF_BYPOSITION);
        EXPECT_EQ(narrow(buf), titles[i]);
        // Each top-level title must open a popup rather than be a command of its own.
        EXPECT_NE(GetSubMenu(bar, i), nullptr);
    }
    expectMenu(GetSubMenu(bar, 0), {{"Change My Display Name...", 101},
                                    {"Add Computer by IP...", 102},
                                    {"Refresh List", 103},
                                    {nullptr, 0},
                                    {"Open Received Files Folder", 105},
                                    {"Open Chat History Folder", 104},
                                    {nullptr, 0},
                                    {"Exit Messenger", 106}});
    expectMenu(GetSubMenu(bar, 1), {{"Show Popup on New Message", 201},
                                    {"Sound", 202},
                                    {"Start with Windows", 203},
                                    {nullptr, 0},
                                    {"Allow in Windows Firewall (Admin)...", 204}});
    expectMenu(GetSubMenu(bar, 2), {{"About", 301}});
    // App keeps the Settings popup's handle, and the check-mark test below reads marks through
    // that handle.
    EXPECT_EQ(app->menuSettings, GetSubMenu(bar, 1));
}

TEST_F(MainWindow, SettingsCheckMarksFollowTheSettings) {
    auto checked = [&](UINT id) { return (GetMenuState(app->menuSettings, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    // The fixture starts with popups on and sound off.
    EXPECT_TRUE(checked(201));
    EXPECT_FALSE(checked(202));
    // The auto-start mark depends on the machine's current registration, so the expected value is
    // read here rather than assumed.
    const bool autoStart = isAutoStart();
    EXPECT_EQ(checked(203), autoStart);
    // The toggles invert the setting, save it and move the mark.
    SendMessageW(app->hwnd, WM_COMMAND, 201, 0);
    SendMessageW(app->hwnd, WM_COMMAND, 202, 0);
    EXPECT_FALSE(app->cfg.Popup);
    EXPECT_TRUE(app->cfg.Sound);
    EXPECT_FALSE(checked(201));
    EXPECT_TRUE(checked(202));
    // The config file in the fixture's fresh data folder is decoded onto a default Config, so the
    // saved values must come from the file itself.
    Config saved;
    decodeConfigOnto(readAll(os::joinPath(dataDir(), "config.json")), saved);
    EXPECT_FALSE(saved.Popup);
    EXPECT_TRUE(saved.Sound);
}

TEST_F(MainWindow, HeaderBandColoursFromCtlColorStatic) {
    HDC dc = CreateCompatibleDC(nullptr);
    for (HWND label : {app->hHeader, app->hMe}) {
        // The DC's colours are set to values the handler would never choose, so the test can tell
        // whether the handler changed them.
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkColor(dc, RGB(4, 5, 6));
        LRESULT r = SendMessageW(app->hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                 reinterpret_cast<LPARAM>(label));
        EXPECT_EQ(reinterpret_cast<HBRUSH>(r), app->brHead);
        EXPECT_EQ(GetTextColor(dc), 0x00FFFFFFu);
        EXPECT_EQ(GetBkColor(dc), 0x008A4F0Bu);
    }
    LOGBRUSH lb = {};
    // GetObjectW on a brush fills a LOGBRUSH and returns the number of bytes written, so a
    // full-size result proves the handle is a live brush.
    ASSERT_EQ(GetObjectW(app->brHead, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbColor, 0x008A4F0Bu);
    // Other statics keep the button-face look.
    for (HWND label : {app->hCount, app->hSearchLbl, app->hToLbl}) {
        SetTextColor(dc, RGB(1, 2, 3));
        LRESULT r = SendMessageW(app->hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                 reinterpret_cast<LPARAM>(label));
        // Other statics must get neither the header brush nor the header's text colour.
        EXPECT_NE(reinterpret_cast<HBRUSH>(r), app->brHead);
        EXPECT_NE(GetTextColor(dc), 0x00FFFFFFu);
    }
    // The memory DC was created for these calls alone and is released here.
    DeleteDC(dc);
}

TEST_F(MainWindow, MinimumTrackingSize) {
    MINMAXINFO mmi = {};
    // Every member is given a distinct value, so the later checks can show which members the
    // handler changed.
    mmi.ptMaxSize = {1111, 777};
    mmi.ptMinTrackSize = {1, 2};
    mmi.ptMaxTrackSize = {3333, 2222};
    // A handled WM_GETMINMAXINFO returns 0.
    EXPECT_EQ(SendMessageW(app->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi)), 0);
    EXPECT_EQ(mmi.ptMinTrackSize.x, 820);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 520);
    EXPECT_EQ(mmi.ptMaxSize.x, 1111) << "other members stay as they were";
    EXPECT_EQ(mmi.ptMaxTrackSize.y, 2222);
}

// GetWindowRect gives screen coordinates. MapWindowPoints with a null source converts both
// corners, treating the RECT as two POINTs, into the parent's client coordinates, and the result
// is returned as position plus width and height.
Rect childRect(HWND parent, HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TEST_F(MainWindow, ControlsFollowTheLayoutOnResize) {
    // The array is indexed by a Ctl value, so its entries must follow the order of the Ctl
    // enumeration, with kLaidOut entries in all.
    const HWND byCtl[kLaidOut] = {app->hHeader, app->hMe,     app->hCount, app->hRefBtn, app->hIPBtn,
                                  app->hSearchLbl, app->hSearch, app->hList, app->hStatus, app->hChatLbl,
                                  app->hRecvBtn, app->hToLbl,  app->hTo,    app->hBC,     app->hHint,
                                  app->hChat,   app->hIn,     app->hSend,  app->hFile};
    // Three outer sizes, each set through SetWindowPos so the window gets its normal size
    // messages.
    for (SIZE outer : {SIZE{1000, 640}, SIZE{1300, 900}, SIZE{900, 560}}) {
        SetWindowPos(app->hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
        // Runs anything the resize left queued before the children are measured.
        pump();
        RECT client;
        GetClientRect(app->hwnd, &client);
        SCOPED_TRACE(std::to_string(client.right) + "x" + std::to_string(client.bottom));
        // The layout is computed from the client area the window actually has after resizing, not
        // from the outer size that was asked for.
        for (const Placement& p : computeLayout(client.right, client.bottom)) {
            Rect got = childRect(app->hwnd, byCtl[int(p.ctl)]);
            EXPECT_EQ(got.x, p.r.x) << int(p.ctl);
            EXPECT_EQ(got.y, p.r.y) << int(p.ctl);
            EXPECT_EQ(got.w, p.r.w) << int(p.ctl);
            // A combo box's window is its edit part; the 300 includes the drop-down.
            if (p.ctl != Ctl::To) {
                EXPECT_EQ(got.h, p.r.h) << int(p.ctl);
            }
        }
    }
    // Minimised: a 0 x 0 client makes nothing fail and no size negative.
    SendMessageW(app->hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(IsWindow(app->hwnd));
}

TEST_F(MainWindow, HeaderShowsNonAsciiDisplayName) {
    app->cfg.Nick = "\xC5\xBD" "ofie Dvo\xC5\x99\xC3\xA1kov\xC3\xA1 \xE6\x9D\x8E";  // Žofie Dvořáková 李
    app->updateMeLabel();
    wchar_t buf[128] = {};
    // Reads the wide text directly, so the characters produced from the UTF-8 nick are compared as
    // UTF-16 without converting back.
    GetWindowTextW(app->hMe, buf, 128);
    EXPECT_STREQ(buf, L"You: \u017Dofie Dvo\u0159\u00E1kov\u00E1 \u674E   |   User: ana   |   Computer: PC-3   ");
}

TEST_F(MainWindow, StatusLineIsSetAsGiven) {
    // setStatus shows its argument exactly as given.
    app->setStatus("Receiving file: a.txt (1 KB) from Bo");
    EXPECT_EQ(getText(app->hStatus), "Receiving file: a.txt (1 KB) from Bo");
    SendMessageW(app->hwnd, WM_COMMAND, 103, 0);
    EXPECT_EQ(getText(app->hStatus), "Refreshing list...");
    // MAKEWPARAM puts the button id in the low word and BN_CLICKED in the high word, as a button
    // click arrives. The button and the menu command with id 103 must both give the same status
    // text.
    SendMessageW(app->hwnd, WM_COMMAND, MAKEWPARAM(1010, BN_CLICKED), 0);
    EXPECT_EQ(getText(app->hStatus), "Refreshing list...");
}

}  // namespace
}  // namespace vlm::testing_win
