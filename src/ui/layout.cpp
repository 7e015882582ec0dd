// Main window layout: left column (count, buttons, search, list), right column
// (chat label, received-files button, chat pane, To row, hint, input, send
// buttons), header band on top and status line at the bottom.
#include "ui/layout.h"

#include <algorithm>

namespace vlm {

int listWidth(int clientW) { return std::max(clientW * 40 / 100, 320); }

std::array<Placement, kLaidOut> computeLayout(int W, int H) {
    const int L = listWidth(W);
    const int R = W - L;
    auto rc = [](int x, int y, int w, int h) { return Rect{x, y, std::max(w, 0), std::max(h, 0)}; };
    return {{
        {Ctl::Header, rc(0, 0, W / 2, 44)},
        {Ctl::Me, rc(W / 2, 0, W - W / 2, 44)},
        {Ctl::Count, rc(8, 55, 150, 22)},
        {Ctl::RefBtn, rc(L - 76, 52, 84, 28)},
        {Ctl::IPBtn, rc(L - 138, 52, 58, 28)},
        {Ctl::SearchLbl, rc(8, 86, 56, 24)},
        {Ctl::Search, rc(66, 86, L - 58, 24)},
        {Ctl::List, rc(8, 116, L, H - 144)},
        {Ctl::Status, rc(8, H - 21, W - 16, 18)},
        {Ctl::ChatLbl, rc(L + 16, 52, R - 164, 28)},
        {Ctl::RecvBtn, rc(W - 138, 52, 130, 28)},
        {Ctl::ToLbl, rc(L + 16, H - 162, 30, 26)},
        {Ctl::To, rc(L + 48, H - 161, R - 206, 300)},
        {Ctl::BC, rc(W - 150, H - 160, 142, 24)},
        {Ctl::Hint, rc(L + 16, H - 128, R - 24, 18)},
        {Ctl::Chat, rc(L + 16, 86, R - 24, H - 254)},
        {Ctl::In, rc(L + 16, H - 108, R - 152, 80)},
        {Ctl::Send, rc(W - 130, H - 108, 122, 40)},
        {Ctl::File, rc(W - 130, H - 64, 122, 36)},
    }};
}

}  // namespace vlm
