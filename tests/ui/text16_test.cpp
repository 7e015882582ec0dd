// Texts handed to the W procedures: the NUL rule, invalid UTF-8, and cutting
// into fixed arrays.
#include "ui/text16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm {
namespace {

using namespace std::string_literals;

TEST(WinText, Conversion) {
    const struct {
        const char* name;
        std::string in;
        std::u16string want;
    } cases[] = {
        {"empty", "", u""},
        {"ascii", "Ana", u"Ana"},
        {"letter NUL letter becomes ?", "a\0b"s, u"?"},
        {"a lone NUL", "\0"s, u"?"},
        {"NUL at the end", "abc\0"s, u"?"},
        {"two-byte letters", "\xC3\x84nne", u"\u00C4nne"},
        {"astral character as a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"invalid byte", "a\xFF" "b", u"a\uFFFDb"},
        {"truncated sequence", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"overlong NUL is invalid, not a NUL", "a\xC0\x80", u"a\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(toWinText(c.in), c.want) << c.name;
}

std::vector<char16_t> filled(size_t n) { return std::vector<char16_t>(n, char16_t(0xAAAA)); }

TEST(WinText, CopyCutsToArraySize) {
    {   // 300 characters into 256 units: 255 kept and a NUL.
        auto a = filled(256);
        copyWinText(a.data(), a.size(), std::string(300, 'x'));
        EXPECT_EQ(std::u16string(a.data()), std::u16string(255, u'x'));
        EXPECT_EQ(a[255], u'\0');
    }
    {   // Exactly fitting: 255 characters and the NUL.
        auto a = filled(256);
        copyWinText(a.data(), a.size(), std::string(255, 'y'));
        EXPECT_EQ(std::u16string(a.data()), std::u16string(255, u'y'));
    }
    {   // An astral character straddling the limit leaves its first unit.
        auto a = filled(256);
        copyWinText(a.data(), a.size(), std::string(254, 'z') + "\xF0\x9F\x98\x80");
        EXPECT_EQ(a[253], u'z');
        EXPECT_EQ(a[254], char16_t(0xD83D));
        EXPECT_EQ(a[255], u'\0');
    }
    {   // Units behind the closing NUL keep their value.
        auto a = filled(8);
        copyWinText(a.data(), a.size(), "ab");
        EXPECT_EQ(a[0], u'a');
        EXPECT_EQ(a[1], u'b');
        EXPECT_EQ(a[2], u'\0');
        for (size_t i = 3; i < 8; ++i) EXPECT_EQ(a[i], char16_t(0xAAAA)) << i;
    }
    {   // The NUL rule applies here too.
        auto a = filled(4);
        copyWinText(a.data(), a.size(), "hi\0there"s);
        EXPECT_EQ(a[0], u'?');
        EXPECT_EQ(a[1], u'\0');
    }
    {   // A one-unit array holds only the NUL; none is untouched.
        auto a = filled(1);
        copyWinText(a.data(), 1, "abc");
        EXPECT_EQ(a[0], u'\0');
        auto b = filled(1);
        copyWinText(b.data(), 0, "abc");
        EXPECT_EQ(b[0], char16_t(0xAAAA));
    }
}

}  // namespace
}  // namespace vlm
