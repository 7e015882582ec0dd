// The thin layer every window part goes through: UTF-8 <-> UTF-16 for the W
// procedures, and small wrappers for the calls the window code makes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vlm {

// NUL-terminated UTF-16 copy of text for one Win32 call (c_str()). A text
// holding a NUL character becomes "?"; invalid UTF-8 bytes become U+FFFD.
std::wstring u16(std::string_view text);
// Fills a fixed array (callers pass zeroed records); cut to n-1 units + NUL.
void copyU16(wchar_t* dst, size_t n, std::string_view text);
template <size_t N>
void copyU16(wchar_t (&dst)[N], std::string_view text) { copyU16(dst, N, text); }

// The window's text as UTF-8; empty for no text or no window.
std::string getText(HWND w);
void setText(HWND w, std::string_view text);
int msgBox(HWND owner, std::string_view text, std::string_view caption, UINT flags);
// MoveWindow with repaint; negative sizes become 0.
void move(HWND w, int x, int y, int width, int height);
// Subclasses w; returns the previous window procedure.
WNDPROC setWndProc(HWND w, WNDPROC proc);
LRESULT sendMsg(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
void postMsg(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
constexpr unsigned loword(uint32_t v) { return v & 0xFFFFu; }
constexpr unsigned hiword(uint32_t v) { return (v >> 16) & 0xFFFFu; }
// With MF_SEPARATOR the id and text are ignored.
void appendMenu(HMENU menu, UINT flags, UINT_PTR id, std::string_view text);
// Opens a file or folder in the shell; a missing one opens nothing, silently.
void shellOpen(const std::string& path);

}  // namespace vlm
