// The short display texts shared by history entries, status lines and packet
// headers: the time stamp, the size text and the transfer progress line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os.h"

namespace vlm {

// Local time now as "dd-mm-yyyy hh:mm AM" (12-hour clock, 12 for the hour
// after midnight and after noon).
std::string nowTS();
// The same form for a broken-down time; nowTS applies it to the local time.
std::string formatTS(const os::LocalTime& t);

// "1.00 GB", "1.0 MB", "2 KB" or "1023 bytes"; exact halves go to the even
// digit and the decimal point is "." whatever the locale.
std::string HumanSize(int64_t n);

// "<label>: <name>   <pct>%   (<done> / <total>)"; the percentage is 100
// when total is not positive and may pass 100 when more arrived than announced.
std::string progressText(std::string_view label, std::string_view name, int64_t done, int64_t total);

}  // namespace vlm
