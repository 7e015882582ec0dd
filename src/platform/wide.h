// Win32 only: UTF-8 <-> UTF-16 for the wide (W) procedures. wchar_t is a
// 16-bit UTF-16 unit on Windows.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace vlm {

static_assert(sizeof(wchar_t) == 2, "Win32 wide strings are UTF-16");

inline std::wstring widen(std::string_view s) {
    std::u16string u = utf8ToUtf16(s);
    return std::wstring(u.begin(), u.end());
}

inline std::string narrow(std::wstring_view w) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

}  // namespace vlm
