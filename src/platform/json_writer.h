// A small JSON writer for the wire packets and the settings file, where the
// exact bytes matter: key order, escapes and layout are ours, not a library's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vlm::json {

// Appends s as a JSON string literal. Besides the usual escapes (\" \\ \n \r
// \t \b \f, other control characters as \u00xx) it writes < > & as \u003c
// \u003e \u0026 and U+2028 U+2029 as \u2028 \u2029, so the text is safe to
// embed anywhere; each byte that is not valid UTF-8 becomes U+FFFD.
void appendString(std::string& out, std::string_view s);
std::string quote(std::string_view s);

// Plain decimal, independent of any locale.
void appendInt(std::string& out, int64_t v);
void appendBool(std::string& out, bool v);

}  // namespace vlm::json
