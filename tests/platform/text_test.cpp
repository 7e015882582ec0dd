// UTF-8 / UTF-16 conversions, validation and lower-casing.
#include <gtest/gtest.h>

#include "platform/text.h"

using namespace vlm;

TEST(Text, Utf16RoundTrip) {
    const std::string s = "Grüße 😀 日本";
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(s)), s);
    EXPECT_EQ(utf8ToUtf16("😀").size(), 2u);
}

TEST(Text, InvalidBytesBecomeReplacementPerByte) {
    struct Case { std::string in, out; } cases[] = {
        {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},                       // cut sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"ok", "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toValidUtf8(c.in), c.out) << c.in;
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.in)), c.out) << c.in;
    }
}

TEST(Text, LoneSurrogateInUtf16) {
    std::u16string s = u"a";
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
    EXPECT_EQ(trimSpace("\xE3\x80\x80x\xE3\x80\x80"), "x");  // ideographic space
    EXPECT_EQ(trimSpace("   "), "");
    EXPECT_EQ(trimSpace(""), "");
}
