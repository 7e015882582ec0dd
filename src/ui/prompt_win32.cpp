// The input prompt: a small top-level window made modal by disabling its
// owner and running its own message loop until the window is destroyed.
#include "ui/prompt_win32.h"

#include "app/app_win32.h"
#include "ui/prompt.h"
#include "ui/winhelp_win32.h"

namespace vlm {

namespace {

constexpr const wchar_t* kPromptClass = L"VelmoraLANPrompt";
constexpr int kIdPromptEdit = 3;

// One prompt at a time: the owner is disabled meanwhile and the tray menu
// offers nothing that opens one.
bool promptRegistered = false;
HWND promptWnd = nullptr;
HWND promptEdit = nullptr;
HWND promptOwner = nullptr;
bool promptDone = false;
bool promptOK = false;
std::string promptResult;

void closePrompt(HWND w) {
    // The owner is enabled before the prompt goes, so Windows hands the
    // activation back to it and not to another program.
    EnableWindow(promptOwner, TRUE);
    DestroyWindow(w);
}

LRESULT CALLBACK promptProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY: promptDone = true; return 0;
    case WM_CLOSE: closePrompt(w); return 0;
    case WM_COMMAND:
        switch (loword(uint32_t(wParam))) {
        case IDOK:
            promptResult = getText(promptEdit);
            promptOK = true;
            closePrompt(w);
            break;
        case IDCANCEL: closePrompt(w); break;
        default: break;
        }
        return 0;
    case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);  // 0x534B0001
    default: return DefWindowProcW(w, msg, wParam, lParam);
    }
}

HWND promptChild(HWND parent, DWORD exStyle, const wchar_t* cls, const std::string& text, DWORD style, int id,
                 int x, int y, int width, int height, HINSTANCE inst, HFONT font) {
    HWND c = CreateWindowExW(exStyle, cls, u16(text).c_str(), style | WS_CHILD | WS_VISIBLE, x, y, width, height,
                             parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
    sendMsg(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    return c;
}

}  // namespace

PromptResult prompt(HWND owner, const std::string& title, const std::string& label, const std::string& first) {
    App* a = theApp;
    HINSTANCE inst = a && a->hInst ? a->hInst : GetModuleHandleW(nullptr);
    HFONT font = a ? a->font : nullptr;
    if (!promptRegistered) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = promptProc;
        wc.hInstance = inst;
        wc.hIcon = a ? a->hIcon : nullptr;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = kPromptClass;
        RegisterClassExW(&wc);
        promptRegistered = true;
    }
    RECT r = {};
    GetWindowRect(owner, &r);
    promptDone = false;
    promptOK = false;
    promptResult.clear();
    promptOwner = owner;

    Point at = promptOrigin(r.left, r.top, r.right, r.bottom);
    promptWnd = CreateWindowExW(WS_EX_DLGMODALFRAME, kPromptClass, u16(title).c_str(),
                                WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, at.x, at.y, kPromptW, kPromptH,
                                owner, nullptr, inst, nullptr);
    // Without a window nothing could ever end the loop below: a cancel.
    if (!promptWnd) return {};

    promptChild(promptWnd, 0, L"STATIC", label, 0, 0, 14, 12, 400, 36, inst, font);
    promptEdit = promptChild(promptWnd, WS_EX_CLIENTEDGE, L"EDIT", first, WS_TABSTOP | ES_AUTOHSCROLL,
                             kIdPromptEdit, 14, 50, 400, 26, inst, font);
    promptChild(promptWnd, 0, L"BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 220, 92, 94, 30, inst, font);
    promptChild(promptWnd, 0, L"BUTTON", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 320, 92, 94, 30, inst,
                font);
    EnableWindow(owner, FALSE);
    SetFocus(promptEdit);
    sendMsg(promptEdit, EM_SETSEL, 0, -1);  // typing replaces the first text

    MSG m;
    while (!promptDone) {
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            // A quit taken here belongs to the main loop: post it again, and
            // the prompt ends as cancelled.
            PostQuitMessage(0);
            break;
        }
        if (IsDialogMessageW(promptWnd, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (!promptDone) {
        // Left by a quit: the window goes too, and nothing was accepted.
        promptOK = false;
        promptResult.clear();
        closePrompt(promptWnd);
    }
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
    promptWnd = nullptr;
    promptEdit = nullptr;
    if (!promptOK) return {};
    return {promptResult, true};
}

}  // namespace vlm
