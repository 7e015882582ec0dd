// The tray icon's texts: tool tip and the balloon text cut.
#include <gtest/gtest.h>

#include <string>

#include "ui/tray.h"

using namespace vlm;

namespace {
// Repeats s n times; an n of zero or less gives an empty string.
std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
}  // namespace

// The cut counts characters, not bytes, and adds "..." only past 200; in the mixed case 1 + 198 +
// 2 = 201 characters keep "x", the 198 others and "y", then "...".
TEST(Tray, BalloonTextCutAt200Characters) {
    struct Case { const char* what; std::string in, want; } cases[] = {
        {"empty", "", ""},
        {"short", "hello", "hello"},
        {"exactly 200", times("a", 200), times("a", 200)},
        {"201", times("a", 201), times("a", 200) + "..."},
        {"1000", times("b", 1000), times("b", 200) + "..."},
        // Characters, not bytes: 200 two-byte and 200 four-byte characters fit.
        {"200 two-byte", times("é", 200), times("é", 200)},
        {"201 two-byte", times("é", 201), times("é", 200) + "..."},
        {"200 emoji", times("😀", 200), times("😀", 200)},
        {"201 emoji", times("😀", 201), times("😀", 200) + "..."},
        {"mixed", "x" + times("日", 198) + "yz", "x" + times("日", 198) + "y..."},
    };
    for (const auto& c : cases) EXPECT_EQ(balloonText(c.in), c.want) << c.what;
}

TEST(Tray, ToolTipNamesTheUser) {
    // The tip is a fixed prefix and the name; an empty name keeps the trailing space.
    EXPECT_EQ(trayTip("Ana"), "Velmora LAN Messenger - Ana");
    EXPECT_EQ(trayTip(""), "Velmora LAN Messenger - ");
}
