// Address texts of the socket layer: parsing and formatting IPv4 and IPv6
// without the system, so both platforms read an address the same way.
#include <cstdio>

#include "platform/socket.h"

namespace vlm::sock {

namespace {

// Dotted decimal, exactly four parts of 1-3 digits, 0-255, no leading zeros
// (Windows would read "010" as octal, Linux as decimal: accept neither).
bool parseDotted(const std::string& s, size_t begin, size_t end, uint8_t out[4]) {
    // Walks the four parts in order; after each of the first three a single '.' must follow, and
    // the last part must end exactly at end, so "1.2.3.4.5" and "1.2.3" both fail.
    int part = 0;
    size_t i = begin;
    while (part < 4) {
        size_t start = i;
        unsigned v = 0;
        // The digit run stops after four digits, so v cannot wrap and a run such as "0001" still
        // reaches the length check below.
        while (i < end && s[i] >= '0' && s[i] <= '9' && i - start < 4) {
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
            ++i;
        }
        size_t digits = i - start;
        if (digits == 0 || digits > 3 || v > 255) return false;
        // Leading zero rule: "0" alone passes, "01" and "00" do not.
        if (digits > 1 && s[start] == '0') return false;
        out[part++] = static_cast<uint8_t>(v);
        if (part < 4) {
            if (i >= end || s[i] != '.') return false;
            ++i;
        }
    }
    return i == end;
}

// Value of one hex digit in either case, or -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Groups of one side of "::" (or of a whole address without one). The last
// group may be a dotted IPv4 address when allowTail is set.
bool parseGroups(const std::string& s, size_t begin, size_t end, bool allowTail, std::vector<uint8_t>& bytes) {
    // An empty side, as before a leading "::" or after a trailing one, adds no bytes and is valid.
    if (begin == end) return true;
    size_t i = begin;
    for (;;) {
        size_t start = i;
        size_t colon = s.find(':', start);
        // No further colon inside [begin, end) means this group runs to end.
        if (colon == std::string::npos || colon > end) colon = end;
        if (colon == start) return false;  // empty group
        // Only the final group, and only when a '.' lies between start and end, is read as dotted
        // IPv4; it adds four bytes instead of two.
        if (colon == end && allowTail && s.find('.', start) < end) {
            uint8_t v4[4];
            if (!parseDotted(s, start, end, v4)) return false;
            bytes.insert(bytes.end(), v4, v4 + 4);
            return true;
        }
        // At most four hex digits, so v fits in 16 bits and is stored big-endian as two bytes.
        if (colon - start > 4) return false;
        unsigned v = 0;
        for (size_t k = start; k < colon; ++k) {
            int h = hexValue(s[k]);
            if (h < 0) return false;
            v = v * 16 + static_cast<unsigned>(h);
        }
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        if (colon == end) return true;
        i = colon + 1;
        if (i == end) return false;  // trailing single colon
    }
}

}  // namespace

bool parseIPv6(const std::string& text, uint8_t out[16]) {
    // Bounds the text before any parsing; the shortest valid form is "::".
    if (text.size() < 2 || text.size() > 64) return false;
    size_t dbl = text.find("::");
    std::vector<uint8_t> head, tail;
    if (dbl == std::string::npos) {
        if (!parseGroups(text, 0, text.size(), true, head) || head.size() != 16) return false;
    } else {
        // A second "::" makes the text ambiguous and is refused; ":::" also fails here, since it
        // holds one at dbl + 1.
        if (text.find("::", dbl + 1) != std::string::npos) return false;
        if (!parseGroups(text, 0, dbl, false, head)) return false;
        if (!parseGroups(text, dbl + 2, text.size(), true, tail)) return false;
        // "::" stands for at least one group of zeros.
        if (head.size() + tail.size() > 14) return false;
        // Zero-fills the gap so the tail lands at the end. Example "1::2": head {0,1}, tail {0,2};
        // head grows to 14 bytes, then gets the tail appended, giving 16.
        head.resize(16 - tail.size(), 0);
        head.insert(head.end(), tail.begin(), tail.end());
    }
    for (int i = 0; i < 16; ++i) out[i] = head[static_cast<size_t>(i)];
    return true;
}

// A 16-byte address counts only in the mapped form: ten zero bytes, then 0xFF 0xFF, then the four
// IPv4 bytes.
bool toIPv4(const std::vector<uint8_t>& addr, uint8_t out[4]) {
    if (addr.size() == 4) {
        for (int i = 0; i < 4; ++i) out[i] = addr[static_cast<size_t>(i)];
        return true;
    }
    if (addr.size() != 16) return false;
    for (size_t i = 0; i < 10; ++i)
        if (addr[i] != 0) return false;
    if (addr[10] != 0xFF || addr[11] != 0xFF) return false;
    for (int i = 0; i < 4; ++i) out[i] = addr[static_cast<size_t>(12 + i)];
    return true;
}

bool parseIPv4(const std::string& text, uint32_t& hostOrder) {
    uint8_t b[4];
    // Falls back to the IPv4-mapped IPv6 form. Example "::ffff:a00:5": bytes 10 and 11 are 0xFF
    // and bytes 12 to 15 are 0a 00 00 05, so the result is 10.0.0.5.
    if (!parseDotted(text, 0, text.size(), b)) {
        uint8_t v6[16];
        if (!parseIPv6(text, v6)) return false;
        if (!toIPv4(std::vector<uint8_t>(v6, v6 + 16), b)) return false;
    }
    // b[0] becomes the most significant byte, giving the value in host order.
    hostOrder = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

std::string formatIPv4(uint32_t a) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return buf;
}

bool isIPAddress(const std::string& text) {
    uint32_t v4;
    uint8_t v6[16];
    return parseIPv4(text, v4) || parseIPv6(text, v6);
}

// Any size other than 4 or 16 yields an empty string.
std::string formatIP(const std::vector<uint8_t>& a) {
    if (a.size() == 4)
        return formatIPv4((uint32_t(a[0]) << 24) | (uint32_t(a[1]) << 16) | (uint32_t(a[2]) << 8) | uint32_t(a[3]));
    if (a.size() != 16) return {};
    uint16_t g[8];
    for (int i = 0; i < 8; ++i) g[i] = static_cast<uint16_t>((a[size_t(2 * i)] << 8) | a[size_t(2 * i + 1)]);
    // The longest run of two or more zero groups (the first of equals) becomes "::".
    int best = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        if (g[i] != 0) { ++i; continue; }
        int j = i;
        while (j < 8 && g[j] == 0) ++j;
        // Strict > keeps the first of equal runs. A lone zero group never qualifies, so best stays
        // -1 when no run of two exists.
        if (j - i > bestLen && j - i >= 2) { best = i; bestLen = j - i; }
        i = j;
    }
    std::string out;
    char buf[8];
    for (int i = 0; i < 8; ++i) {
        // Example 2001:db8:0:0:1:0:0:1: best is 2 with length 2, giving "2001:db8::1:0:0:1".
        // Skipping bestLen - 1 groups plus the loop step jumps past the run.
        if (i == best) {
            out += "::";
            i += bestLen - 1;
            continue;
        }
        // A separator is added only when the text does not already end in ':', so no colon doubles
        // after "::" and none leads the text.
        if (!out.empty() && out.back() != ':') out += ':';
        // %x prints lowercase hex without leading zeros.
        std::snprintf(buf, sizeof buf, "%x", g[i]);
        out += buf;
    }
    return out;
}

std::vector<uint8_t> prefixMask(int bits, size_t len) {
    std::vector<uint8_t> m(len, 0);
    // Each byte takes 8 of the remaining bits. Example bits 20, len 4: FF FF, then 4 bits give
    // 0xF0, then 00. Bits beyond len*8 are ignored, and bits <= 0 leaves all zeros.
    for (size_t i = 0; i < len && bits > 0; ++i, bits -= 8)
        m[i] = bits >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - bits));
    return m;
}

}  // namespace vlm::sock
