// The main window's layout: the rectangles for the sizes users meet, and the
// edges that must line up at every size.
#include "ui/layout.h"

#include <gtest/gtest.h>

#include <map>

namespace vlm {
namespace {

using Table = std::map<Ctl, Rect>;

// Keys the placements by control; a control placed twice would keep only its last rectangle, which
// the size check in the test below would catch.
Table asTable(int w, int h) {
    Table t;
    for (const Placement& p : computeLayout(w, h)) t[p.ctl] = p.r;
    return t;
}

struct Case {
    const char* name;
    int w, h;
    Table want;
};

// Rectangles are x, y, width, height. For 1200x800 the list width is 480, 40 percent; the right
// column starts at 480 + 16 = 496 and ends at 1200 - 8 = 1192.
const Case kCases[] = {
    {"wide 1200x800, L=480", 1200, 800,
     {{Ctl::Header, {0, 0, 600, 44}},       {Ctl::Me, {600, 0, 600, 44}},
      {Ctl::Count, {8, 55, 150, 22}},       {Ctl::RefBtn, {404, 52, 84, 28}},
      {Ctl::IPBtn, {342, 52, 58, 28}},      {Ctl::SearchLbl, {8, 86, 56, 24}},
      {Ctl::Search, {66, 86, 422, 24}},     {Ctl::List, {8, 116, 480, 656}},
      {Ctl::Status, {8, 779, 1184, 18}},    {Ctl::ChatLbl, {496, 52, 556, 28}},
      {Ctl::RecvBtn, {1062, 52, 130, 28}},  {Ctl::ToLbl, {496, 638, 30, 26}},
      {Ctl::To, {528, 639, 514, 300}},      {Ctl::BC, {1050, 640, 142, 24}},
      {Ctl::Hint, {496, 672, 696, 18}},     {Ctl::Chat, {496, 86, 696, 546}},
      {Ctl::In, {496, 692, 568, 80}},       {Ctl::Send, {1070, 692, 122, 40}},
      {Ctl::File, {1070, 736, 122, 36}}}},
    {"narrow 780x500, L stays 320", 780, 500,
     {{Ctl::Header, {0, 0, 390, 44}},       {Ctl::Me, {390, 0, 390, 44}},
      {Ctl::Count, {8, 55, 150, 22}},       {Ctl::RefBtn, {244, 52, 84, 28}},
      {Ctl::IPBtn, {182, 52, 58, 28}},      {Ctl::SearchLbl, {8, 86, 56, 24}},
      {Ctl::Search, {66, 86, 262, 24}},     {Ctl::List, {8, 116, 320, 356}},
      {Ctl::Status, {8, 479, 764, 18}},     {Ctl::ChatLbl, {336, 52, 296, 28}},
      {Ctl::RecvBtn, {642, 52, 130, 28}},   {Ctl::ToLbl, {336, 338, 30, 26}},
      {Ctl::To, {368, 339, 254, 300}},      {Ctl::BC, {630, 340, 142, 24}},
      {Ctl::Hint, {336, 372, 436, 18}},     {Ctl::Chat, {336, 86, 436, 246}},
      {Ctl::In, {336, 392, 308, 80}},       {Ctl::Send, {650, 392, 122, 40}},
      {Ctl::File, {650, 436, 122, 36}}}},
    {"minimised 0x0, negative sizes become 0", 0, 0,
     {{Ctl::Header, {0, 0, 0, 44}},         {Ctl::Me, {0, 0, 0, 44}},
      {Ctl::Count, {8, 55, 150, 22}},       {Ctl::RefBtn, {244, 52, 84, 28}},
      {Ctl::IPBtn, {182, 52, 58, 28}},      {Ctl::SearchLbl, {8, 86, 56, 24}},
      {Ctl::Search, {66, 86, 262, 24}},     {Ctl::List, {8, 116, 320, 0}},
      {Ctl::Status, {8, -21, 0, 18}},       {Ctl::ChatLbl, {336, 52, 0, 28}},
      {Ctl::RecvBtn, {-138, 52, 130, 28}},  {Ctl::ToLbl, {336, -162, 30, 26}},
      {Ctl::To, {368, -161, 0, 300}},       {Ctl::BC, {-150, -160, 142, 24}},
      {Ctl::Hint, {336, -128, 0, 18}},      {Ctl::Chat, {336, 86, 0, 0}},
      {Ctl::In, {336, -108, 0, 80}},        {Ctl::Send, {-130, -108, 122, 40}},
      {Ctl::File, {-130, -64, 122, 36}}}},
};

// The table's size must equal kLaidOut, so every control appears once and none is missing.
TEST(Layout, RectanglesForKnownSizes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Table got = asTable(c.w, c.h);
        ASSERT_EQ(got.size(), size_t(kLaidOut));
        for (const auto& [ctl, r] : c.want) {
            const Rect& g = got[ctl];
            EXPECT_EQ(g, r) << "control #" << int(ctl) << " got (" << g.x << "," << g.y << "," << g.w << ","
                            << g.h << ")";
        }
    }
}

// The width is 40 percent rounded down, with 320 as a floor: 805 gives 322, 1999 gives 799.6 cut
// to 799, and 801 gives 320.4 cut to 320.
TEST(Layout, ListWidthIsFortyPercentButAtLeast320) {
    const struct { int w, l; } cases[] = {{0, 320}, {780, 320}, {800, 320}, {801, 320}, {805, 322}, {1200, 480},
                                          {1999, 799}};
    for (auto c : cases) EXPECT_EQ(listWidth(c.w), c.l) << "client width " << c.w;
}

TEST(Layout, MovingOrderIsFixed) {
    // The header band first, the send buttons last: later controls are placed
    // over earlier ones only in this order.
    const Ctl order[kLaidOut] = {Ctl::Header, Ctl::Me,    Ctl::Count,   Ctl::RefBtn, Ctl::IPBtn, Ctl::SearchLbl,
                                 Ctl::Search, Ctl::List,  Ctl::Status,  Ctl::ChatLbl, Ctl::RecvBtn, Ctl::ToLbl,
                                 Ctl::To,     Ctl::BC,    Ctl::Hint,    Ctl::Chat,   Ctl::In,    Ctl::Send,
                                 Ctl::File};
    // The order is checked at one size.
    auto got = computeLayout(1000, 600);
    for (int i = 0; i < kLaidOut; ++i) EXPECT_EQ(got[i].ctl, order[i]) << "position " << i;
}

TEST(Layout, ColumnsLineUpAtEverySize) {
    // Widths step by 7 up to 2600 and heights include 0, to cover the minimised size, where sizes
    // are clamped to zero.
    for (int w = 0; w <= 2600; w += 7) {
        for (int h : {0, 300, 481, 800, 1400}) {
            Table t = asTable(w, h);
            for (const auto& [ctl, r] : t) {
                // Clamping must keep every width and height non-negative, even at 0x0.
                ASSERT_GE(r.w, 0) << w << "x" << h;
                ASSERT_GE(r.h, 0) << w << "x" << h;
            }
            // The list starts at x 8, so its right edge is l + 8; at 1200 wide that is 8 + 480 =
            // 488, where the search box (66 + 422) and Refresh (404 + 84) end as well.
            const int l = listWidth(w);
            // List, search box and Refresh end at the same right edge.
            EXPECT_EQ(t[Ctl::List].x + t[Ctl::List].w, l + 8);
            EXPECT_EQ(t[Ctl::Search].x + t[Ctl::Search].w, l + 8);
            EXPECT_EQ(t[Ctl::RefBtn].x + t[Ctl::RefBtn].w, l + 8);
            // The right-column edges are checked only when there is room for the column: at w = 0,
            // l is 320 and the column widths are clamped, so its edges cannot line up.
            if (w - l >= 24) {
                // The right column spans L+16 .. W-8.
                EXPECT_EQ(t[Ctl::Chat].x, l + 16);
                EXPECT_EQ(t[Ctl::Chat].x + t[Ctl::Chat].w, w - 8);
                EXPECT_EQ(t[Ctl::Hint].x + t[Ctl::Hint].w, w - 8);
                EXPECT_EQ(t[Ctl::Send].x + t[Ctl::Send].w, w - 8);
                EXPECT_EQ(t[Ctl::RecvBtn].x + t[Ctl::RecvBtn].w, w - 8);
            }
            // The two halves of the header band cover the width exactly.
            EXPECT_EQ(t[Ctl::Header].w + t[Ctl::Me].w, w);
            // Me starts where Header ends, so the band has neither gap nor overlap.
            EXPECT_EQ(t[Ctl::Me].x, t[Ctl::Header].w);
        }
    }
}

}  // namespace
}  // namespace vlm
