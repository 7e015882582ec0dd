// Display-name rule and header label text.
#include "ui/commands.h"

#include "platform/text.h"

namespace vlm {

// Each pass decodes one code point and moves i past its bytes, so the cut at i falls on a
// code-point boundary; 50 typed code points keep 40, and fewer keep all.
std::optional<std::string> displayNameFrom(std::string_view typed) {
    std::string t = trimSpace(typed);
    if (t.empty()) return std::nullopt;
    size_t i = 0;
    for (size_t n = 0; i < t.size() && n < kMaxNickCodePoints; ++n) {
        char32_t cp;
        i += decodeUtf8(t, i, cp);
    }
    t.resize(i);
    return t;
}

std::string meLabel(std::string_view nick, std::string_view user, std::string_view host) {
    std::string s = "You: ";
    s += nick;
    s += "   |   User: ";
    s += user;
    s += "   |   Computer: ";
    s += host;
    s += "   ";
    return s;
}

}  // namespace vlm
