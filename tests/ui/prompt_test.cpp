// Where the input prompt opens over its owner.
#include "ui/prompt.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

// Each case expects left + (width - 440) / 2 and top + (height - 170) / 2 with C++ division, which
// truncates toward zero; a 1000 x 640 owner at (100, 50) gives 100 + 280 = 380 and 50 + 235 = 285.
TEST(PromptOrigin, CentresOverOwnerTruncatingTowardZero) {
    const struct {
        const char* name;
        int left, top, right, bottom;
        Point want;
    } cases[] = {
        {"1000x640 owner at (100,50)", 100, 50, 1100, 690, {380, 285}},
        {"owner exactly the prompt's size", 0, 0, 440, 170, {0, 0}},
        {"odd leftover splits down", 10, 20, 451, 191, {10, 20}},
        // Negative odd differences: -339/2 is -169, not -170.
        {"owner smaller than the prompt", 0, 0, 101, 1, {-169, -84}},
        {"owner left of and above the screen", -1000, -500, 0, 140, {-720, -265}},
        {"no owner rectangle (all zero)", 0, 0, 0, 0, {-220, -85}},
    };
    for (const auto& c : cases) {
        // Only the owner's four edges go in, so the prompt's 440 x 170 size is fixed inside
        // promptOrigin.
        Point got = promptOrigin(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(got, c.want) << c.name << ": got (" << got.x << "," << got.y << ")";
    }
}

}  // namespace
}  // namespace vlm
