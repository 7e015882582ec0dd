// The UTF-16 texts handed to the window system, without the window system:
// the rules behind u16 and copyU16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlm {

// UTF-16 of text (invalid UTF-8 bytes become U+FFFD). A text that holds a NUL
// character would be cut short by every W procedure, so the whole of it
// becomes "?" instead.
std::u16string toWinText(std::string_view text);

// Writes toWinText(text) and a closing NUL into dst[0..n). When the text with
// its NUL needs more than n units, the first n-1 units are kept and dst[n-1]
// is NUL. Units after the closing NUL are left alone. n == 0 writes nothing.
void copyWinText(char16_t* dst, size_t n, std::string_view text);

}  // namespace vlm
