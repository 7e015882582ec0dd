// Time stamps, size texts and the progress line.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>

#include "history/display.h"

using namespace vlm;

namespace {

// Fills in only the date and the 24-hour hour and minute, which are the fields the time stamp
// shows.
os::LocalTime at(int year, int mon, int day, int hour, int min) {
    os::LocalTime t;
    t.year = year;
    t.month = mon;
    t.day = day;
    t.hour = hour;
    t.minute = min;
    return t;
}

}  // namespace

// The layout is day-month-year with a 12-hour clock and leading zeros: hour 0 shows as 12 AM, 12
// as 12 PM, and 13 as 01 PM.
TEST(Display, TimeStampTwelveHourClock) {
    struct Case { os::LocalTime t; const char* want; } cases[] = {
        {at(2024, 3, 5, 21, 7), "05-03-2024 09:07 PM"},
        {at(2024, 3, 5, 0, 30), "05-03-2024 12:30 AM"},
        {at(2024, 3, 5, 0, 5), "05-03-2024 12:05 AM"},
        {at(2024, 3, 5, 12, 5), "05-03-2024 12:05 PM"},
        {at(2024, 3, 5, 11, 59), "05-03-2024 11:59 AM"},
        {at(2024, 3, 5, 13, 0), "05-03-2024 01:00 PM"},
        {at(1999, 12, 31, 23, 59), "31-12-1999 11:59 PM"},
        {at(2030, 1, 9, 1, 1), "09-01-2030 01:01 AM"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatTS(c.t), c.want);
}

TEST(Display, NowTSHasTheDisplayShapeAndTheLocalDate) {
    // nowTS is read between two clock samples. A minute can change in between, so either
    // formatting is accepted; the pattern only allows hours 01 to 12.
    os::LocalTime before = os::localNow();
    std::string ts = nowTS();
    os::LocalTime after = os::localNow();
    ASSERT_TRUE(std::regex_match(ts, std::regex(R"(\d\d-\d\d-\d{4} (0[1-9]|1[0-2]):[0-5]\d (AM|PM))"))) << ts;
    EXPECT_TRUE(ts == formatTS(before) || ts == formatTS(after)) << ts;
}

// Below 1024 the value is a whole number of bytes, including negatives and the int64 minimum. KB
// is rounded to a whole number, MB to one decimal and GB to two, and exact halves go to the even
// digit: 1536 is 1.5 KB and gives 2, 2560 is 2.5 and gives 2, 1.25 MB gives 1.2, 1.375 GB gives
// 1.38. 1048575 stays "1024 KB" because the unit is picked before rounding. The int64 maximum is
// 2^63 / 2^30 = 8589934592 GB.
TEST(Display, HumanSize) {
    constexpr int64_t KB = 1024, MB = KB * KB, GB = MB * KB;
    struct Case { int64_t n; const char* want; } cases[] = {
        {0, "0 bytes"},
        {1, "1 bytes"},
        {-5, "-5 bytes"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},          // 1.5: half to even
        {2560, "2 KB"},          // 2.5: half to even
        {3584, "4 KB"},          // 3.5
        {2559, "2 KB"},
        {2561, "3 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {MB + MB / 4, "1.2 MB"},           // 1.25
        {MB + 3 * MB / 4, "1.8 MB"},       // 1.75
        {MB + MB / 4 + 1, "1.3 MB"},
        {524288, "512 KB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {GB + GB / 8, "1.12 GB"},          // 1.125
        {GB + 3 * GB / 8, "1.38 GB"},      // 1.375
        {GB + 3 * GB / 8 - 1, "1.37 GB"},
        {5 * GB, "5.00 GB"},
        {std::numeric_limits<int64_t>::max(), "8589934592.00 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(HumanSize(c.n), c.want) << c.n;
}

TEST(Display, ProgressText) {
    // The percent is done*100/total, truncated (2 of 3 gives 66). A total of 0 or below shows 100,
    // and more than announced can exceed 100 (4000 of 2000 gives 200). At 2^62, done*100 would not
    // fit in int64, yet 100% is expected.
    struct Case { const char* label; const char* name; int64_t done, total; const char* want; } cases[] = {
        {"Receive", "report.pdf", 524288, 1048576, "Receive: report.pdf   50%   (512 KB / 1.0 MB)"},
        {"Receive", "empty.txt", 0, 0, "Receive: empty.txt   100%   (0 bytes / 0 bytes)"},
        {"Receive", "x", 5, -1, "Receive: x   100%   (5 bytes / -1 bytes)"},
        {"Sending to 10.0.0.5", "a b.zip", 1, 3, "Sending to 10.0.0.5: a b.zip   33%   (1 bytes / 3 bytes)"},
        {"Receive", "x", 2, 3, "Receive: x   66%   (2 bytes / 3 bytes)"},             // truncated, not rounded
        {"Receive", "x", 4000, 2000, "Receive: x   200%   (4 KB / 2 KB)"},              // more than announced
        {"Receive", "big", int64_t(1) << 62, int64_t(1) << 62, "Receive: big   100%   (4294967296.00 GB / 4294967296.00 GB)"},
    };
    for (const auto& c : cases) EXPECT_EQ(progressText(c.label, c.name, c.done, c.total), c.want);
}

TEST(Display, DecimalPointIgnoresTheLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "German", "fr_FR.UTF-8"};
    // The name is copied because the pointer setlocale returns can be overwritten by the next
    // call.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* used = nullptr;
    for (const char* n : names) {
        // The first locale that both exists and really uses a decimal comma is taken; systems
        // without one skip the test.
        if (std::setlocale(LC_ALL, n) && std::string(std::localeconv()->decimal_point) == ",") {
            used = n;
            break;
        }
    }
    if (!used) {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma on this system";
    }
    std::string mb = HumanSize(1572864), gb = HumanSize(int64_t(3) << 29);
    // The locale is restored before any expectation can fail, so later tests run under the
    // original locale; 3 << 29 bytes is 1.5 GB.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(mb, "1.5 MB") << used;
    EXPECT_EQ(gb, "1.50 GB") << used;
}
