// Window helpers: text conversion at the Win32 boundary and thin wrappers of
// the calls every window part makes.
#include "ui/winhelp_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <vector>

#include "platform/text.h"
#include "ui/text16.h"

namespace vlm {

// The 32-bit layouts the program hands to the system. mingw-w64's headers
// define the records; these sizes are what a 32-bit Windows expects.
#if !defined(_WIN64)
static_assert(sizeof(RECT) == 16);
static_assert(sizeof(POINT) == 8);
static_assert(sizeof(MSG) == 28);
static_assert(sizeof(WNDCLASSEXW) == 48);
static_assert(sizeof(NOTIFYICONDATAW) == 956);
static_assert(sizeof(FLASHWINFO) == 20);
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);
static_assert(sizeof(void*) == 4 && sizeof(LONG_PTR) == 4);
#endif
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring u16(std::string_view text) {
    std::u16string u = toWinText(text);
    return std::wstring(u.begin(), u.end());
}

void copyU16(wchar_t* dst, size_t n, std::string_view text) {
    copyWinText(reinterpret_cast<char16_t*>(dst), n, text);
}

std::string getText(HWND w) {
    int n = GetWindowTextLengthW(w);
    if (n <= 0) return {};
    std::vector<wchar_t> buf(static_cast<size_t>(n) + 1, L'\0');
    int got = GetWindowTextW(w, buf.data(), n + 1);
    if (got <= 0) return {};
    std::u16string_view units(reinterpret_cast<const char16_t*>(buf.data()), static_cast<size_t>(got));
    size_t nul = units.find(u'\0');
    if (nul != std::u16string_view::npos) units = units.substr(0, nul);
    return utf16ToUtf8(units);
}

void setText(HWND w, std::string_view text) { SetWindowTextW(w, u16(text).c_str()); }

int msgBox(HWND owner, std::string_view text, std::string_view caption, UINT flags) {
    return MessageBoxW(owner, u16(text).c_str(), u16(caption).c_str(), flags);
}

void move(HWND w, int x, int y, int width, int height) {
    MoveWindow(w, x, y, width < 0 ? 0 : width, height < 0 ? 0 : height, TRUE);
}

WNDPROC setWndProc(HWND w, WNDPROC proc) {
    // 32-bit user32 has no SetWindowLongPtrW export (the SDK maps the name to
    // SetWindowLongW there), so it is looked up by name and used when present.
    using SetLongPtrFn = LONG_PTR(WINAPI*)(HWND, int, LONG_PTR);
    static const SetLongPtrFn setLongPtr = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        FARPROC p = user32 ? GetProcAddress(user32, "SetWindowLongPtrW") : nullptr;
        return reinterpret_cast<SetLongPtrFn>(reinterpret_cast<void*>(p));
    }();
    if (setLongPtr) return reinterpret_cast<WNDPROC>(setLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
#if defined(_WIN64)
    return nullptr;  // every 64-bit user32 exports it
#else
    return reinterpret_cast<WNDPROC>(SetWindowLongW(w, GWL_WNDPROC, reinterpret_cast<LONG>(proc)));
#endif
}

LRESULT sendMsg(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageW(w, msg, wParam, lParam); }

void postMsg(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) { PostMessageW(w, msg, wParam, lParam); }

void appendMenu(HMENU menu, UINT flags, UINT_PTR id, std::string_view text) {
    if (flags & MF_SEPARATOR) {
        AppendMenuW(menu, flags, 0, nullptr);
        return;
    }
    AppendMenuW(menu, flags, id, u16(text).c_str());
}

void shellOpen(const std::string& path) {
    ShellExecuteW(nullptr, L"open", u16(path).c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace vlm
