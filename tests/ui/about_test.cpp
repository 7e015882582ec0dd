// The About box text and the maker line of the status bar.
#include "ui/about.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm {
namespace {

// Splits on '\n' and keeps the last piece even when empty, so "a\nb" gives two lines and a
// trailing break would add an empty third.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t b = 0;
    for (;;) {
        size_t e = s.find('\n', b);
        out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) return out;
        b = e + 1;
    }
}

// Exactly ten lines means the text has no trailing line break; the folder passed in must come back
// unchanged on the last line.
TEST(About, TextLineByLine) {
    auto l = lines(aboutText("C:\\Users\\ana\\Downloads\\Velmora LAN Files"));
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0], "Velmora LAN Messenger  v1.0");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], "Developed by Velmora Infotech");
    EXPECT_EQ(l[3], kMakerAddress);
    EXPECT_EQ(l[4], "");
    EXPECT_EQ(l[5], kMakerWeb);
    EXPECT_EQ(l[6], kMakerPhone);
    EXPECT_EQ(l[7], "");
    EXPECT_EQ(l[8], "Network ports: UDP 50510 (list), TCP 50511 (message & file)");
    EXPECT_EQ(l[9], "Received files: C:\\Users\\ana\\Downloads\\Velmora LAN Files");
}

// The three maker fields, joined by two blanks, a bar and two blanks.
TEST(About, MakerLine) {
    EXPECT_EQ(makerLine(), "Velmora Infotech  |  www.velmora-infotech.example  |  +1 555 0100");
}

}  // namespace
}  // namespace vlm
