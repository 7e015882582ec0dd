// Behaviour of the main window: the window procedure, the input box's Enter
// handling and the menu and button commands.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <optional>
#include <thread>

#include "app/app_win32.h"
#include "app/config.h"
#include "platform/os.h"
#include "platform/wide.h"
#include "system/system_win32.h"
#include "ui/about.h"
#include "ui/commands.h"
#include "ui/mainwnd_win32.h"

namespace vlm {

namespace {

LRESULT dispatch(App& a, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY: a.onDestroy(); return 0;
    case WM_SIZE: if (a.hChat) a.layout(); return 0;
    case WM_CLOSE: a.onClose(); return 0;
    case WM_GETMINMAXINFO: a.onMinMax(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case WM_NOTIFY: a.onNotify(reinterpret_cast<const NMHDR*>(lParam)); break;
    case WM_COMMAND: a.onCommand(int(loword(uint32_t(wParam))), int(hiword(uint32_t(wParam)))); return 0;
    case WM_CTLCOLORSTATIC: {
        bool handled = false;
        LRESULT r = a.onCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), handled);
        if (handled) return r;
        break;
    }
    case WM_DROPFILES: a.onDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case kMsgWake: a.drain(); return 0;
    case kMsgTray: a.onTray(lParam); return 0;
    default:
        if (a.msgTaskbarCreated != 0 && msg == a.msgTaskbarCreated) {
            a.trayAdded = false;
            a.addTray();
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void logRecovered(UINT msg, const char* what) {
    logErr("recovered in wndProc (msg=" + std::to_string(msg) + "): " + what);
}

}  // namespace

// The one place that catches: a failure while handling a message (a queued
// job included) is written to the error log and the message returns 0.
LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    App* a = theApp;
    if (!a) return DefWindowProcW(hwnd, msg, wParam, lParam);
    try {
        return dispatch(*a, hwnd, msg, wParam, lParam);
    } catch (const std::exception& e) {
        logRecovered(msg, e.what());
    } catch (...) {
        logRecovered(msg, "unknown failure");
    }
    return 0;
}

LRESULT CALLBACK inputProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    App* a = theApp;
    if ((msg == WM_KEYDOWN || msg == WM_CHAR) && wParam == VK_RETURN && !(GetKeyState(VK_SHIFT) & 0x8000)) {
        // Enter sends, as the "Send  >>" button does; its WM_CHAR is swallowed
        // so the edit control neither breaks the line nor beeps.
        if (msg == WM_KEYDOWN && a) postMsg(a->hwnd, WM_COMMAND, kIdSend, 0);
        return 0;
    }
    // Shift+Enter reaches the edit control, which (ES_WANTRETURN) breaks the line.
    return CallWindowProcW(a ? a->origEditProc : DefWindowProcW, hwnd, msg, wParam, lParam);
}

void App::onDestroy() {
    removeTray();
    PostQuitMessage(0);
}

void App::onClose() {
    ShowWindow(hwnd, SW_HIDE);
    if (!trayHintOK) {
        trayHintOK = true;
        balloon("", "Messenger is still running",
                "Velmora LAN Messenger is running in the tray (near the clock). To close it: Menu > Exit");
    }
}

void App::onMinMax(MINMAXINFO* mmi) {
    mmi->ptMinTrackSize.x = kMinTrackW;
    mmi->ptMinTrackSize.y = kMinTrackH;
}

LRESULT App::onCtlColorStatic(HDC dc, HWND ctl, bool& handled) {
    handled = ctl != nullptr && (ctl == hHeader || ctl == hMe);
    if (!handled) return 0;
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(11, 79, 138));
    return reinterpret_cast<LRESULT>(brHead);
}

void App::onNotify(const NMHDR* hdr) {
    if (!hdr || !hList || hdr->hwndFrom != hList) return;
    if (hdr->code == LVN_ITEMCHANGED) {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
        bool selectedNow = (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED);
        if (updating || !selectedNow || nm->iItem < 0 || size_t(nm->iItem) >= rows.size()) return;
        // Runs after the notification has returned, with its own copy of the row.
        post([this, r = rows[size_t(nm->iItem)]] {
            setText(hTo, r.user + "@" + r.host);
            sendMsg(hBC, BM_SETCHECK, BST_UNCHECKED, 0);
            openChat(r.key, false);
        });
    } else if (hdr->code == NM_DBLCLK) {
        SetFocus(hIn);
    }
}

void App::onDropFiles(HDROP drop) {
    std::vector<std::string> paths;
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Sized from the path's own length, so long paths are never cut short.
        UINT len = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring buf(size_t(len) + 1, L'\0');
        UINT got = DragQueryFileW(drop, i, buf.data(), len + 1);
        buf.resize(got);
        size_t nul = buf.find(L'\0');
        if (nul != std::wstring::npos) buf.resize(nul);
        if (!buf.empty()) paths.push_back(narrow(buf));
    }
    DragFinish(drop);
    if (!paths.empty()) sendFiles(std::move(paths), true);
}

void App::onTray(LPARAM event) {
    switch (static_cast<UINT>(event)) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: showMain(); break;
    case WM_RBUTTONUP: trayMenu(); break;
    case NIN_BALLOONUSERCLICK:
        showMain();
        if (!balloonKey.empty()) openChat(balloonKey, true);
        break;
    default: break;
    }
}

void App::refreshInBackground() {
    // Net lives until the process ends, so the task may outlive this call.
    Net* n = net.get();
    if (!n) return;
    std::thread([n] { n->Refresh(); }).detach();
}

void App::changeNick() {
    PromptResult r = prompt(hwnd, "Display Name", "Your name (other computers will see this name):", cfg.Nick);
    if (!r.ok) return;
    std::optional<std::string> nick = displayNameFrom(r.text);
    if (!nick) return;
    {
        std::lock_guard<std::mutex> lock(cfgMu);
        cfg.Nick = *nick;
    }
    cfg.save();
    updateMeLabel();
    refreshInBackground();  // the others learn the new name at once
}

void App::showAbout() { msgBox(hwnd, aboutText(recvDir()), "About", MB_ICONINFORMATION); }

void App::onCommand(int id, int code) {
    switch (id) {
    case kCmdChangeName: changeNick(); break;
    case kCmdAddIP:
    case kIdIPBtn: addIP(); break;
    case kCmdRefresh:
    case kIdRefBtn:
        refreshInBackground();
        setStatus("Refreshing list...");
        break;
    case kCmdOpenHistory: shellOpen(os::joinPath(appDataDir(), "history")); break;
    case kCmdOpenReceived:
    case kIdRecvBtn: shellOpen(recvDir()); break;
    case kCmdExit: DestroyWindow(hwnd); break;
    case kCmdPopup:
        cfg.Popup = !cfg.Popup;
        cfg.save();
        updateMenuChecks();
        break;
    case kCmdSound:
        cfg.Sound = !cfg.Sound;
        cfg.save();
        updateMenuChecks();
        break;
    case kCmdAutoStart:
        setAutoStart(!isAutoStart());
        updateMenuChecks();
        break;
    case kCmdFirewall: allowFirewall(hwnd); break;
    case kCmdAbout: showAbout(); break;
    case kCmdOpenMain: showMain(); break;
    case kIdSearch:
        if (code == EN_CHANGE) {
            listSig.clear();
            refreshList();
        }
        break;
    case kIdSend: sendText(); break;
    case kIdFile: chooseFiles(); break;
    default: break;  // list, To box, "Send to All", input box
    }
}

}  // namespace vlm
