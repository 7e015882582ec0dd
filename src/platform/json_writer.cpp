// JSON string escaping and scalar writing shared by packets and settings.
#include "platform/json_writer.h"

#include <charconv>

#include "platform/text.h"

namespace vlm::json {

namespace {
constexpr char kHex[] = "0123456789abcdef";

void appendU4(std::string& out, unsigned v) {
    out += "\\u";
    out += kHex[(v >> 12) & 0xF];
    out += kHex[(v >> 8) & 0xF];
    out += kHex[(v >> 4) & 0xF];
    out += kHex[v & 0xF];
}
}  // namespace

void appendString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            // With these escaped, the string can't close an HTML tag or start an entity when the
            // JSON is placed inside a page.
            case '<': case '>': case '&': appendU4(out, c); break;
            default:
                if (c < 0x20) appendU4(out, c);
                else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        size_t len = 1;
        // validUtf8At sets len to the length of a valid sequence. On a bad byte only that one byte
        // is skipped, so the next byte is tried again as the start of a sequence.
        if (!validUtf8At(s, i, len)) {
            out += "\xEF\xBF\xBD";  // U+FFFD, one per bad byte
            i += 1;
            continue;
        }
        // U+2028 and U+2029 end lines in JavaScript; keep them escaped.
        if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80) {
            const unsigned char c2 = static_cast<unsigned char>(s[i + 2]);
            if (c2 == 0xA8 || c2 == 0xA9) {
                // U+2028 is E2 80 A8 and U+2029 is E2 80 A9, so the last byte picks the code
                // point: 0x2000 + 0x28 + (0xA9 - 0xA8) = 0x2029.
                appendU4(out, 0x2000u + 0x28u + (c2 - 0xA8u));
                i += 3;
                continue;
            }
        }
        out.append(s.substr(i, len));
        i += len;
    }
    out += '"';
}

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    appendString(out, s);
    return out;
}

void appendInt(std::string& out, int64_t v) {
    // The longest int64 text is INT64_MIN at 20 characters, so 24 bytes always fit and the result
    // of to_chars needs no error check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendBool(std::string& out, bool v) { out += v ? "true" : "false"; }

}  // namespace vlm::json
