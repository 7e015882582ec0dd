// UTF-8 / UTF-16 conversions, validation and lower-casing.
#include <gtest/gtest.h>

#include "platform/text.h"

using namespace vlm;

// The round trip must give back the input bytes exactly. The emoji lies outside the Basic
// Multilingual Plane, so it takes a surrogate pair, which is two char16_t units.
TEST(Text, Utf16RoundTrip) {
    const std::string s = "Grüße 😀 日本";
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(s)), s);
    EXPECT_EQ(utf8ToUtf16("😀").size(), 2u);
}

TEST(Text, InvalidBytesBecomeReplacementPerByte) {
    // Each bad byte gets its own replacement character, not one per bad run: the overlong pair
    // yields two and the encoded surrogate three.
    struct Case { std::string in, out; } cases[] = {
        {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},                       // cut sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"ok", "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toValidUtf8(c.in), c.out) << c.in;
        // The UTF-16 round trip must replace bad input the same way toValidUtf8 does, so both
        // paths give identical output.
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.in)), c.out) << c.in;
    }
}

TEST(Text, LoneSurrogateInUtf16) {
    std::u16string s = u"a";
    // A high surrogate with no low surrogate after it becomes one replacement character, and the
    // "a" before it is kept.
    s += char16_t(0xD800);
    EXPECT_EQ(utf16ToUtf8(s), "a\xEF\xBF\xBD");
}

TEST(Text, UnicodeLowerCase) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"ÄNNE@PC-7", "änne@pc-7"},
        {"BOB", "bob"},
        {"ΣΟΦΊΑ", "σοφία"},
        {"ДМИТРИЙ", "дмитрий"},
        {"İ", "i"},
        {"Ⅻ", "ⅻ"},
        {"ǅ", "ǆ"},
    };
    for (const auto& c : cases) EXPECT_EQ(toLowerUtf8(c.in), c.out) << c.in;
}

TEST(Text, TrimSpace) {
    EXPECT_EQ(trimSpace("  a b \t\r\n"), "a b");
    // Unicode white space is trimmed as well as ASCII white space.
    EXPECT_EQ(trimSpace("\xE3\x80\x80x\xE3\x80\x80"), "x");  // ideographic space
    EXPECT_EQ(trimSpace("   "), "");
    EXPECT_EQ(trimSpace(""), "");
}

TEST(Text, FoldCaseMatchesNamesRegardlessOfCase) {
    struct Case { const char* a; const char* b; bool same; } cases[] = {
        {"PORT", "port", true},
        {"Nick", "nIcK", true},
        {"\xC5\xBF" "ize", "size", true},        // long s
        {"\xE2\x84\xAA" "ey", "key", true},      // Kelvin sign
        {"\xC4\xB1" "d", "id", true},            // dotless i
        {"\xCE\xA3\xCE\xB1\xCF\x82", "\xCF\x83\xCE\xB1\xCF\x83", true},  // final sigma
        {"\xC2\xB5", "\xCE\xBC", true},          // micro sign and mu
        {"ports", "port", false},
        {"p\xC3\xB6rt", "port", false},
        {"\xEF\xBC\xB0ort", "port", false},      // fullwidth P
    };
    // Folding must match across case and special letters, but it must not strip diacritics or map
    // fullwidth letters to ASCII.
    for (const auto& c : cases) EXPECT_EQ(foldCase(c.a) == foldCase(c.b), c.same) << c.a << " / " << c.b;
    // The folded text itself is checked here, not just equality between two folded strings.
    EXPECT_EQ(foldCase("\xC5\xBF" "IZE"), "size");
}
