// UTF-8 / UTF-16 conversion, validation and trimming; portable.
#include "platform/text.h"

#include "platform/casefold.h"

namespace vlm {

// Checks the sequence that starts at s[i] and sets len to its byte count, or to 1 when it is not
// valid UTF-8, so a caller can always advance by len. i must be below s.size().
bool validUtf8At(std::string_view s, size_t i, size_t& len) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) { len = 1; return true; }
    size_t need;
    char32_t min;
    char32_t cp;
    // Lead bytes C0 and C1, and any above F4, fall to the else branch: they could only start
    // overlong forms or values past U+10FFFF. need counts the continuation bytes, and min is the
    // smallest value that length may encode.
    if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { need = 2; cp = c & 0x0F; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { need = 3; cp = c & 0x07; min = 0x10000; }
    else { len = 1; return false; }
    // All need continuation bytes must lie inside s. A lone C3 at the end of a one-byte string
    // gives i + need = 1, which is not below the size 1, so it is rejected.
    if (i + need >= s.size()) { len = 1; return false; }
    for (size_t k = 1; k <= need; ++k) {
        unsigned char d = b(i + k);
        // Each following byte must have the form 10xxxxxx, and its low six bits are shifted into
        // cp.
        if ((d & 0xC0) != 0x80) { len = 1; return false; }
        cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and surrogates fail here. E0 80 80 decodes to 0, below
    // min 0x800, and ED A0 80 decodes to D800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { len = 1; return false; }
    len = need + 1;
    return true;
}

size_t decodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    size_t len;
    // An invalid byte yields U+FFFD and a step of one byte, so decoding resumes at the very next
    // byte.
    if (!validUtf8At(s, i, len)) { cp = 0xFFFD; return 1; }
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // Validity is already checked, so only the payload bits are put together by length. For
    // example, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    switch (len) {
    case 1: cp = b(i); break;
    case 2: cp = ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F); break;
    case 3: cp = ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F); break;
    default:
        cp = ((b(i) & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    }
    return len;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Values that no UTF-8 sequence may carry are written as U+FFFD instead.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // For example, U+00E9 is written as C3 A9: 0xC0 | (0xE9 >> 6), then 0x80 | (0xE9 & 0x3F).
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // No code point needs more UTF-16 units than it has UTF-8 bytes, and a bad byte gives one
    // unit, so this reservation is enough.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        i += decodeUtf8(s, i, cp);
        // A code point above U+FFFF becomes a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
        // which gives D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate joins only a low surrogate that follows it directly. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string toValidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t len;
        if (validUtf8At(s, i, len)) {
            // Valid sequences are copied byte for byte, not re-encoded.
            out.append(s.substr(i, len));
        } else {
            appendUtf8(out, 0xFFFD);
        }
        // len is 1 on failure, so each bad byte gets its own U+FFFD.
        i += len;
    }
    return out;
}

char32_t toLowerCp(char32_t c) { return casefold::lower(c); }

char32_t foldCp(char32_t c) {
    // Lower-case letters whose upper-case form lowers to another letter; with
    // these, two texts fold alike exactly when their upper-case forms agree.
    struct Pair { char32_t from, to; };
    static constexpr Pair kExtra[] = {
        {0x00B5, 0x03BC}, {0x0131, 0x0069}, {0x017F, 0x0073}, {0x0345, 0x03B9}, {0x03C2, 0x03C3},
        {0x03D0, 0x03B2}, {0x03D1, 0x03B8}, {0x03D5, 0x03C6}, {0x03D6, 0x03C0}, {0x03F0, 0x03BA},
        {0x03F1, 0x03C1}, {0x03F5, 0x03B5}, {0x1C80, 0x0432}, {0x1C81, 0x0434}, {0x1C82, 0x043E},
        {0x1C83, 0x0441}, {0x1C84, 0x0442}, {0x1C85, 0x0442}, {0x1C86, 0x044A}, {0x1C87, 0x0463},
        {0x1C88, 0xA64B}, {0x1E9B, 0x1E61}, {0x1FBE, 0x03B9},
    };
    c = casefold::lower(c);
    // The smallest from value in kExtra is 0xB5, so lower values skip the scan.
    if (c < 0xB5) return c;
    for (const Pair& p : kExtra) {
        if (p.from == c) return p.to;
    }
    return c;
}

std::string foldCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        i += decodeUtf8(s, i, cp);
        // Unlike toLowerUtf8, bytes that are not UTF-8 come out here as U+FFFD, because decodeUtf8
        // replaces them.
        appendUtf8(out, foldCp(cp));
    }
    return out;
}

std::string toLowerUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t len;
        if (!validUtf8At(s, i, len)) {
            // Bytes that are not UTF-8 are kept as they are.
            out += s[i++];
            continue;
        }
        char32_t cp;
        // The sequence is decoded again only for its code point; it is known to be valid, so its
        // length equals len.
        decodeUtf8(s, i, cp);
        appendUtf8(out, toLowerCp(cp));
        i += len;
    }
    return out;
}

static bool isUnicodeSpace(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::string trimSpace(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        char32_t cp;
        size_t len = decodeUtf8(s, begin, cp);
        // An invalid byte decodes as U+FFFD of length one and ends the trim, just as any non-space
        // does.
        if (!isUnicodeSpace(cp) || (cp == 0xFFFD && len == 1)) break;
        begin += len;
    }
    size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        char32_t cp;
        size_t len = decodeUtf8(s, start, cp);
        // When the decode from start does not end exactly at end, the trailing bytes are not a
        // whole sequence. The last byte is then taken alone; as a continuation byte it decodes to
        // U+FFFD and stops the trim.
        if (start + len != end) { start = end - 1; decodeUtf8(s, start, cp); len = 1; }
        if (!isUnicodeSpace(cp) || (cp == 0xFFFD && len == 1)) break;
        end = start;
    }
    // When all of s is blank, begin reaches s.size(), the second loop does not run, and the result
    // is empty.
    return std::string(s.substr(begin, end - begin));
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        // Only A to Z change. Bytes from 0x80 up are left alone, so UTF-8 text stays valid.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace vlm
