// Arithmetic of the input prompt, apart from its window.
#pragma once

namespace vlm {

inline constexpr int kPromptW = 440;
inline constexpr int kPromptH = 170;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Top-left corner that centres the prompt over the owner's outer rectangle
// (integer division, truncating toward zero).
Point promptOrigin(int left, int top, int right, int bottom);

}  // namespace vlm
