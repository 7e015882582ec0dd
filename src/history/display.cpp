// Display texts. Numbers go through std::to_chars, never printf, so the
// output does not depend on the locale or on the C runtime (msvcrt rounds
// differently from glibc).
#include "history/display.h"

#include <charconv>
#include <limits>

namespace vlm {

namespace {

void put2(std::string& out, int v) {
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}

std::string fixed(double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string decimal(int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string formatTS(const os::LocalTime& t) {
    std::string out;
    out.reserve(19);
    put2(out, t.day);
    out += '-';
    put2(out, t.month);
    out += '-';
    out += static_cast<char>('0' + (t.year / 1000) % 10);
    out += static_cast<char>('0' + (t.year / 100) % 10);
    put2(out, t.year % 100);
    out += ' ';
    int h12 = t.hour % 12;
    put2(out, h12 == 0 ? 12 : h12);
    out += ':';
    put2(out, t.minute);
    out += t.hour < 12 ? " AM" : " PM";
    return out;
}

std::string nowTS() { return formatTS(os::localNow()); }

std::string HumanSize(int64_t n) {
    constexpr int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    // The division by a power of two is exact in double precision; to_chars
    // then rounds the exact binary value, an exact half to the even digit.
    if (n >= kGB) return fixed(static_cast<double>(n) / static_cast<double>(kGB), 2) + " GB";
    if (n >= kMB) return fixed(static_cast<double>(n) / static_cast<double>(kMB), 1) + " MB";
    if (n >= kKB) return fixed(static_cast<double>(n) / static_cast<double>(kKB), 0) + " KB";
    return decimal(n) + " bytes";
}

std::string progressText(std::string_view label, std::string_view name, int64_t done, int64_t total) {
    int64_t pct = 100;
    if (total > 0) {
        // done * 100 overflows only past 92 PB; split the division there.
        if (done <= std::numeric_limits<int64_t>::max() / 100 && done >= std::numeric_limits<int64_t>::min() / 100)
            pct = done * 100 / total;
        else
            pct = done / total * 100 + static_cast<int64_t>(static_cast<double>(done % total) * 100.0 / static_cast<double>(total));
    }
    std::string out;
    out.reserve(label.size() + name.size() + 40);
    out.append(label).append(": ").append(name).append("   ");
    out += decimal(pct);
    out += "%   (";
    out += HumanSize(done);
    out += " / ";
    out += HumanSize(total);
    out += ')';
    return out;
}

}  // namespace vlm
