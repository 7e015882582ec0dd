// The JSON writer's exact escapes and numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/json_writer.h"

using namespace vlm;

TEST(JsonWriter, StringEscapes) {
    struct Case { const char* what; std::string in, out; } cases[] = {
        {"plain", "abc /:", R"("abc /:")"},
        {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
        {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {"other controls", std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"delete is printable", "\x7f", "\"\x7f\""},
        {"markup characters", "<a href=\"x\">&amp;</a>",
         R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
        {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        {"neighbours of the separators", "\u2027\u202A", "\"\u2027\u202A\""},
        {"valid multi-byte", "é日😀", "\"é日😀\""},
        {"stray byte", "a\xff", "\"a\xEF\xBF\xBD\""},
        {"cut sequence at the end", "\xE2\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"cut separator", "\xE2\x80" "a", "\"\xEF\xBF\xBD\xEF\xBF\xBD" "a\""},
        {"encoded surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"empty", "", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::quote(c.in), c.out) << c.what;
}

TEST(JsonWriter, AppendsToWhatIsThere) {
    // The append functions add to existing text with no separator of their own. INT64_MIN checks
    // that the most negative value prints in full, sign included.
    std::string out = "{\"k\":";
    json::appendString(out, "<");
    out += ',';
    json::appendInt(out, INT64_MIN);
    out += ',';
    json::appendInt(out, 0);
    out += ',';
    json::appendBool(out, false);
    out += ',';
    json::appendBool(out, true);
    EXPECT_EQ(out, R"({"k":"\u003c",-9223372036854775808,0,false,true)");
}
