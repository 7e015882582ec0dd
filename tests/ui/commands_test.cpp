// The display-name rule and the header label.
#include "ui/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vlm {
namespace {

// Repeats s n times, so multi-byte letters can be counted in code points: 45 copies of a two-byte
// letter are 90 bytes but 45 letters.
std::string times(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Trimming happens only at the ends and before the cut: blanks only give nullopt, 41 letters keep
// 40, and an inner blank at position 40 survives because trimming is already done.
TEST(DisplayName, TrimmedAndCutToFortyCodePoints) {
    const struct {
        const char* name;
        std::string typed;
        std::optional<std::string> want;
    } cases[] = {
        {"plain", "Ana", "Ana"},
        {"blanks around", "  Ana Lima \t", "Ana Lima"},
        {"line breaks around", "\r\nAna\n", "Ana"},
        {"ideographic space around", "\xE3\x80\x80" "Ana" "\xE3\x80\x80", "Ana"},
        {"empty", "", std::nullopt},
        {"blanks only", "     ", std::nullopt},
        {"tabs and breaks only", "\t\r\n ", std::nullopt},
        {"50 letters keep 40", std::string(50, 'a'), std::string(40, 'a')},
        {"exactly 40", std::string(40, 'b'), std::string(40, 'b')},
        {"41 letters keep 40", std::string(41, 'c'), std::string(40, 'c')},
        {"two-byte letters count once", times("\xC3\xA9", 45), times("\xC3\xA9", 40)},
        {"astral letters count once", times("\xF0\x9F\x98\x80", 41), times("\xF0\x9F\x98\x80", 40)},
        {"cut after trimming", "   " + std::string(45, 'd') + "   ", std::string(40, 'd')},
        {"inner blank at the cut is kept", std::string(39, 'e') + " f", std::string(39, 'e') + " "},
    };
    for (const auto& c : cases) EXPECT_EQ(displayNameFrom(c.typed), c.want) << c.name;
}

TEST(DisplayName, HeaderLabel) {
    // Each field is followed by three blanks and a bar separates the fields; empty fields still
    // get their label.
    EXPECT_EQ(meLabel("Ana", "ana", "PC-3"), "You: Ana   |   User: ana   |   Computer: PC-3   ");
    EXPECT_EQ(meLabel("\xC3\x84nne", "", ""), "You: \xC3\x84nne   |   User:    |   Computer:    ");
}

}  // namespace
}  // namespace vlm
