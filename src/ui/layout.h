// Where every control of the main window goes, as a function of the client
// size alone, so the arithmetic is tested without a window.
#pragma once

#include <array>

namespace vlm {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Rect&) const = default;
};

// The controls that the layout places, in the order they are moved.
enum class Ctl {
    Header, Me, Count, RefBtn, IPBtn, SearchLbl, Search, List, Status,
    ChatLbl, RecvBtn, ToLbl, To, BC, Hint, Chat, In, Send, File,
};
inline constexpr int kLaidOut = 19;

struct Placement {
    Ctl ctl;
    Rect r;
};

// Width of the left column: 40 % of the client width, at least 320.
int listWidth(int clientW);
// Every control's rectangle for a client area of w x h, in moving order.
// Negative widths and heights are already 0.
std::array<Placement, kLaidOut> computeLayout(int w, int h);

}  // namespace vlm
