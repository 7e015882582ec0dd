// UTF-8 inside, UTF-16 at the system boundary: conversions that never fail.
// Invalid input becomes U+FFFD, one per bad byte (or per lone surrogate).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vlm {

// Decodes one code point at s[i]; returns its length (1 for an invalid byte,
// with cp set to U+FFFD). i must be < s.size().
size_t decodeUtf8(std::string_view s, size_t i, char32_t& cp);
bool validUtf8At(std::string_view s, size_t i, size_t& len);
void appendUtf8(std::string& out, char32_t cp);

std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);
// Every byte that is not part of valid UTF-8 becomes U+FFFD.
std::string toValidUtf8(std::string_view s);

// Unicode simple lower-case mapping of every letter (not only ASCII).
std::string toLowerUtf8(std::string_view s);
char32_t toLowerCp(char32_t c);

// Simple case folding, for comparing names without regard to letter case:
// the lower-case mapping, plus the few lower-case letters that share an
// upper-case letter with another one (long s folds to s, final sigma to sigma).
char32_t foldCp(char32_t c);
std::string foldCase(std::string_view s);

// Blanks in the sense of Unicode White_Space removed at both ends.
std::string trimSpace(std::string_view s);
std::string asciiLower(std::string_view s);

}  // namespace vlm
