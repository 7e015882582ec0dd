// Text for the W procedures: NUL-free UTF-16, cut to fixed arrays.
#include "ui/text16.h"

#include <algorithm>

#include "platform/text.h"

namespace vlm {

std::u16string toWinText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return u"?";
    return utf8ToUtf16(text);
}

void copyWinText(char16_t* dst, size_t n, std::string_view text) {
    if (n == 0) return;
    std::u16string units = toWinText(text);
    size_t keep = std::min(units.size(), n - 1);
    std::copy(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(keep), dst);
    dst[keep] = u'\0';
}

}  // namespace vlm
