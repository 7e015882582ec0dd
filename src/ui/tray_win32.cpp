// The tray icon: adding, removing and re-adding it, balloons, the tray menu
// and bringing the main window back.
#include "ui/tray_win32.h"

#include "app/app_win32.h"
#include "ui/mainwnd_win32.h"
#include "ui/tray.h"
#include "ui/winhelp_win32.h"

namespace vlm {

// The shell checks cbSize; the 32-bit program passes the full Vista+ record.
static_assert(sizeof(void*) != 4 || sizeof(NOTIFYICONDATAW) == 956, "NOTIFYICONDATAW is 956 bytes in 32-bit builds");

namespace {
constexpr UINT kIconId = 1;  // the program's only icon
constexpr UINT kBalloonTimeoutMs = 10000;
}  // namespace

NOTIFYICONDATAW App::trayData() {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(NOTIFYICONDATAW);
    nid.hWnd = hwnd;
    nid.uID = kIconId;
    return nid;
}

void App::addTray() {
    if (trayAdded) return;
    NOTIFYICONDATAW nid = trayData();
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kMsgTray;
    nid.hIcon = hIcon;
    // Only the window thread changes the name, and this is the window thread.
    copyU16(nid.szTip, trayTip(cfg.Nick));
    trayAdded = Shell_NotifyIconW(NIM_ADD, &nid) != FALSE;
}

void App::removeTray() {
    NOTIFYICONDATAW nid = trayData();
    Shell_NotifyIconW(NIM_DELETE, &nid);
    trayAdded = false;
}

void fillBalloon(NOTIFYICONDATAW& nid, const std::string& title, const std::string& text) {
    nid.uFlags = NIF_INFO;
    copyU16(nid.szInfo, balloonText(text));
    copyU16(nid.szInfoTitle, title);
    nid.dwInfoFlags = NIIF_INFO;
    nid.uVersion = kBalloonTimeoutMs;  // shares its place with uTimeout
}

void App::balloon(const std::string& key, const std::string& title, const std::string& text) {
    balloonKey = key;
    if (!trayAdded) addTray();
    NOTIFYICONDATAW nid = trayData();
    fillBalloon(nid, title, text);
    // Without the icon nothing shows; that is left silent.
    Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void App::showMain() {
    ShowWindow(hwnd, SW_SHOW);
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    SetForegroundWindow(hwnd);
    SetFocus(hIn);
}

void App::trayMenu() {
    HMENU menu = CreatePopupMenu();
    appendMenu(menu, MF_STRING, kCmdOpenMain, "Open Messenger");
    appendMenu(menu, MF_STRING, kCmdOpenReceived, "Received Files");
    appendMenu(menu, MF_SEPARATOR, 0, "");
    appendMenu(menu, MF_STRING, kCmdExit, "Exit");
    POINT pt{};
    GetCursorPos(&pt);
    // Without the window in front the menu would not close on a click elsewhere.
    SetForegroundWindow(hwnd);
    UINT choice = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, pt.x, pt.y, 0, hwnd, nullptr));
    DestroyMenu(menu);
    // The shell's advice: a message after the menu lets a second click work.
    postMsg(hwnd, WM_NULL, 0, 0);
    if (choice != 0) onCommand(static_cast<int>(choice), 0);
}

}  // namespace vlm
