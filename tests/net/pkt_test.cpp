// The packet record on the wire: exact bytes written, strict reading, peer key.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "net/pkt.h"

namespace vlm {

// Field-by-field equality and a readable form for failure messages.
bool operator==(const Pkt& a, const Pkt& b) {
    // Ties these thirteen fields into a tuple of references, so two records compare equal only
    // when every listed field matches; a field not named here would be ignored by every EXPECT_EQ
    // on Pkt below.
    auto t = [](const Pkt& p) {
        return std::tie(p.T, p.ID, p.Host, p.User, p.Nick, p.Port, p.Reply, p.Ver, p.Text, p.TS, p.BC, p.Name, p.Size);
    };
    return t(a) == t(b);
}
// gtest finds PrintTo by argument-dependent lookup in namespace vlm, so a failed EXPECT_EQ on two
// Pkt values prints each listed field by name instead of raw bytes.
void PrintTo(const Pkt& p, std::ostream* os) {
    *os << "{T=" << p.T << " ID=" << p.ID << " Host=" << p.Host << " User=" << p.User << " Nick=" << p.Nick
        << " Port=" << p.Port << " Reply=" << p.Reply << " Ver=" << p.Ver << " Text=" << p.Text << " TS=" << p.TS
        << " BC=" << p.BC << " Name=" << p.Name << " Size=" << p.Size << "}";
}

}  // namespace vlm

using namespace vlm;

namespace {

// Thirty-two characters; the expected head in ExactBytesOfEachKind splices in this same constant,
// so both sides of each comparison carry an identical id.
const char* const kId = "0123456789abcdef0123456789abcdef";

// What every packet this program builds starts from.
Pkt base(const char* kind) {
    // Only the kind and the identity keys are filled in; Reply, Text, TS, BC, Name and Size keep
    // their defaults, so the encoder leaves those keys out, as OmissionRules checks for a hello.
    Pkt p;
    p.T = kind;
    p.ID = kId;
    p.Host = "PC-7";
    p.User = "bob";
    p.Nick = "Bob";
    p.Port = kTransferPort;
    p.Ver = kProtoVersion;
    return p;
}

// A failed decode is recorded as a non-fatal expectation, with the input and the error text; p is
// still returned, so the caller's own comparison also runs and reports.
Pkt decodeOk(const std::string& json) {
    Pkt p;
    Error e = decodePkt(json, p);
    EXPECT_FALSE(e) << json << ": " << e.text();
    return p;
}

}  // namespace

TEST(PktEncode, ExactBytesOfEachKind) {
    Pkt answer = base("hello");
    answer.Reply = true;
    Pkt msg = base("msg");
    msg.Text = "see you at 5";
    msg.TS = "2024-03-07 14:05";
    Pkt msgAll = msg;
    msgAll.BC = true;
    Pkt file = base("file");
    file.TS = "2024-03-07 14:05";
    file.Name = "report.pdf";
    file.Size = 1234567;
    Pkt emptyFile = file;
    emptyFile.Size = 0;
    emptyFile.BC = true;

    // The identity keys in the order the encoder writes them; port 50511 is what base takes from
    // kTransferPort.
    const std::string head = std::string(R"("id":")") + kId + R"(","host":"PC-7","user":"bob","nick":"Bob","port":50511)";
    // The comparison is on exact bytes, so key order is part of the contract: reply comes before
    // ver, and ts, bc, name and size follow in that order when present.
    struct Case { const char* what; Pkt p; std::string want; } cases[] = {
        {"hello", base("hello"), R"({"t":"hello",)" + head + R"(,"ver":"1.0"})"},
        {"answer", answer, R"({"t":"hello",)" + head + R"(,"reply":true,"ver":"1.0"})"},
        {"bye", base("bye"), R"({"t":"bye",)" + head + R"(,"ver":"1.0"})"},
        {"msg", msg, R"({"t":"msg",)" + head + R"(,"ver":"1.0","text":"see you at 5","ts":"2024-03-07 14:05"})"},
        {"msg to all", msgAll,
         R"({"t":"msg",)" + head + R"(,"ver":"1.0","text":"see you at 5","ts":"2024-03-07 14:05","bc":true})"},
        {"file", file,
         R"({"t":"file",)" + head + R"(,"ver":"1.0","ts":"2024-03-07 14:05","name":"report.pdf","size":1234567})"},
        {"empty file to all", emptyFile,
         R"({"t":"file",)" + head + R"(,"ver":"1.0","ts":"2024-03-07 14:05","bc":true,"name":"report.pdf"})"},
    };
    // The case name is streamed into the failure message, so a mismatch says which kind went
    // wrong.
    for (const auto& c : cases) EXPECT_EQ(encodePkt(c.p), c.want) << c.what;
}

TEST(PktEncode, OmissionRules) {
    // The five identity keys are always there; the rest only when set.
    EXPECT_EQ(encodePkt(Pkt{}), R"({"t":"","id":"","host":"","user":"","nick":""})");

    // Every optional field is set to a non-default value, so each optional key must appear once,
    // in the fixed order.
    Pkt full;
    // Negative values still count as set: -1 and -9 are written, so omission depends on a value
    // being zero or false, not on its sign.
    full.Port = -1;
    full.Reply = true;
    full.Ver = "v";
    full.Text = "x";
    full.TS = "t";
    full.BC = true;
    full.Name = "n";
    full.Size = -9;
    EXPECT_EQ(encodePkt(full), R"({"t":"","id":"","host":"","user":"","nick":"","port":-1,"reply":true,)"
                               R"("ver":"v","text":"x","ts":"t","bc":true,"name":"n","size":-9})");

    // A hello never carries the message or file keys.
    std::string hello = encodePkt(base("hello"));
    // "reply" is on the list because base leaves Reply false, and a false flag is never written.
    for (const char* k : {"\"text\"", "\"ts\"", "\"bc\"", "\"name\"", "\"size\"", "\"reply\""})
        EXPECT_EQ(hello.find(k), std::string::npos) << k;
}

TEST(PktEncode, ExtremeNumbers) {
    Pkt p;
    // Both extremes must be written with every digit and the sign, and read back without overflow;
    // Ver stays empty here, so no ver key appears.
    p.Port = INT32_MIN;
    p.Size = INT64_MIN;
    EXPECT_EQ(encodePkt(p), R"({"t":"","id":"","host":"","user":"","nick":"","port":-2147483648,)"
                            R"("size":-9223372036854775808})");
    Pkt back = decodeOk(encodePkt(p));
    EXPECT_EQ(back, p);
    // The positive maxima must survive the same round trip.
    p.Port = INT32_MAX;
    p.Size = INT64_MAX;
    EXPECT_EQ(decodeOk(encodePkt(p)), p);
}

TEST(PktEncode, TextsAreEscapedAndArriveUnchanged) {
    struct Case { std::string text, inJson; } cases[] = {
        {"a<b", R"("a\u003cb")"},
        {"R&D > QA", R"("R\u0026D \u003e QA")"},
        {"line1\nline2\r\n\ttab", R"("line1\nline2\r\n\ttab")"},
        {"say \"hi\" \\o/", R"("say \"hi\" \\o/")"},
        {"\u2028\u2029", R"("\u2028\u2029")"},
        {std::string("nul\0bell\x07", 9), R"("nul\u0000bell\u0007")"},
        {"\b\f\x1f\x7f", "\"\\b\\f\\u001f\x7f\""},
        {"Grüße 😀 日本", "\"Grüße 😀 日本\""},
    };
    for (const auto& c : cases) {
        Pkt p = base("msg");
        p.Text = c.text;
        const std::string json = encodePkt(p);
        EXPECT_NE(json.find("\"text\":" + c.inJson), std::string::npos) << json;
        // No raw '<' may appear anywhere in the encoded packet, whatever the text holds.
        EXPECT_EQ(json.find('<'), std::string::npos);
        EXPECT_EQ(decodeOk(json).Text, c.text) << c.inJson;
    }
}

TEST(PktEncode, InvalidUtf8BecomesReplacementCharacter) {
    // out is what the encoder must write in place of each malformed input; the test checks the
    // encoded nick and both decoded fields against it.
    struct Case { std::string in, out; } cases[] = {
        {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"x\xE2\x80", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong '<' stays harmless
    };
    for (const auto& c : cases) {
        Pkt p;
        // Nick and Name both carry the bad bytes, to show the cleaning applies to each string
        // field and not to one alone.
        p.Nick = c.in;
        p.Name = c.in;
        const std::string json = encodePkt(p);
        EXPECT_NE(json.find("\"nick\":\"" + c.out + "\""), std::string::npos) << json;
        Pkt back = decodeOk(json);
        EXPECT_EQ(back.Nick, c.out);
        EXPECT_EQ(back.Name, c.out);
    }
}

TEST(PktDecode, ValidPackets) {
    Pkt capital = base("hello");
    capital.Reply = true;
    Pkt onlyKind;
    onlyKind.T = "hello";
    Pkt unicodeKeys;
    unicodeKeys.Size = 5;
    unicodeKeys.Nick = "n";
    Pkt dup;
    dup.T = "b";
    dup.Port = 2;
    // nulls is also the expected result of the unknown-keys case, where the t and port nested
    // inside "x" are skipped and only the top-level port 7 and t "x" count.
    Pkt nulls;
    nulls.Port = 7;
    nulls.T = "x";
    Pkt file;
    file.T = "file";
    file.Name = "a.txt";
    // INT64_MAX, the largest size that decodes; one more is rejected in the next test.
    file.Size = 9223372036854775807;
    file.BC = true;
    Pkt minimal;
    // INT32_MIN, the smallest port; "-0" for size must decode to plain zero, equal to the default.
    minimal.Port = -2147483648;
    minimal.Size = 0;
    Pkt escaped;
    escaped.Text = "<a> & \"b\" \u2028 😀";
    Pkt badBytes;
    badBytes.Text = "a\xEF\xBF\xBD" "b";
    Pkt surrogates;
    // Each unpaired surrogate escape in the input becomes one replacement sequence here, while the
    // x and y between them survive unchanged.
    surrogates.Text = "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD" "y\xEF\xBF\xBD";

    // Key names match in any letter case, and a later duplicate overwrites an earlier one.
    struct Case { const char* what; std::string json; Pkt want; } cases[] = {
        {"capital keys",
         std::string(R"({"T":"hello","ID":")") + kId +
             R"(","HOST":"PC-7","User":"bob","NICK":"Bob","Port":50511,"REPLY":true,"Ver":"1.0"})",
         capital},
        {"only the kind; missing keys stay empty", R"({"t":"hello"})", onlyKind},
        {"keys folded beyond ASCII (long s, dotted capital I)", "{\"\xC5\xBF" "ize\":5,\"n\xC4\xB0" "ck\":\"n\"}",
         unicodeKeys},
        {"later duplicates win, in any case", R"({"t":"a","port":1,"T":"b","PORT":2})", dup},
        {"null leaves a field as it was", R"({"t":"x","port":7,"port":null,"nick":null,"bc":null})", nulls},
        {"largest size, flag", R"({"t":"file","name":"a.txt","size":9223372036854775807,"bc":true})", file},
        {"smallest port, negative zero", R"({"port":-2147483648,"size":-0})", minimal},
        {"escapes", R"({"text":"\u003ca\u003e \u0026 \"b\" \u2028 \ud83d\ude00"})", escaped},
        {"bad UTF-8 in a string", "{\"text\":\"a\xff" "b\"}", badBytes},
        {"lone surrogate escapes", R"({"text":"\ud800x\udc00\ud800y\ud83d"})", surrogates},
        {"unknown keys with nested values",
         R"({"x":{"t":"no","a":[1,{"port":"no"}],"c":null},"port":7,"y":[[[]],{}],"t":"x","z":1.5e300})", nulls},
        {"blanks around", " \t\r\n{ \"t\" : \"hello\" }\n ", onlyKind},
        {"null as the whole text", "null", Pkt{}},
        {"empty object", "{}", Pkt{}},
    };
    for (const auto& c : cases) {
        Pkt p;
        p.Nick = "left over";  // decoding starts from an empty record
        Error e = decodePkt(c.json, p);
        EXPECT_FALSE(e) << c.what << ": " << e.text();
        // Comparing the whole record also shows that the left-over nick is gone wherever want has
        // none.
        EXPECT_EQ(p, c.want) << c.what;
    }
}

TEST(PktDecode, InvalidPacketsAreRejectedWhole) {
    // inError is a fragment the error text must contain, naming either the offending key or the
    // kind of failure.
    struct Case { const char* what; std::string json; const char* inError; } cases[] = {
        {"port as a string", R"({"t":"hello","port":"50511"})", "port"},
        {"port above 32 bits", R"({"port":2147483648})", "out of range"},
        {"port below 32 bits", R"({"port":-2147483649})", "out of range"},
        {"port with a fraction", R"({"port":50511.0})", "whole number"},
        {"port with an exponent", R"({"port":5e4})", "whole number"},
        {"size above 64 bits", R"({"size":9223372036854775808})", "out of range"},
        {"size far above 64 bits", R"({"size":18446744073709551616})", "size"},
        {"size below 64 bits", R"({"size":-9223372036854775809})", "size"},
        {"size with a fraction", R"({"size":1.5})", "whole number"},
        {"text as a number", R"({"t":"msg","text":5})", "text"},
        {"kind as an object", R"({"t":{}})", "object"},
        {"host as an array", R"({"host":["PC-7"]})", "array"},
        {"reply as a number", R"({"reply":1})", "boolean"},
        {"bc as a string", R"({"bc":"true"})", "boolean"},
        {"valid keys before do not save it", R"({"t":"msg","text":"hi","size":"1"})", "size"},
        {"a bad duplicate after a good one", R"({"port":1,"Port":true})", "port"},
        {"array at the top", R"([{"t":"hello"}])", "not an object"},
        {"string at the top", R"("hello")", "not an object"},
        {"number at the top", "5", "not an object"},
        {"empty text", "", "parse error"},
        {"truncated", R"({"t":"hel)", "parse error"},
        {"truncated after a member", R"({"t":"hello",)", "parse error"},
        {"trailing garbage", R"({"t":"hello"} x)", "parse error"},
        {"two objects", R"({}{})", "parse error"},
        {"raw line feed in a string", "{\"text\":\"a\nb\"}", "parse error"},
        {"single quotes", "{'t':'hello'}", "parse error"},
        {"comment", "{\"t\":\"hello\" /* c */}", "parse error"},
        {"bad byte outside a string", "{\"t\":\"hello\"\xff}", "parse error"},
        {"bad escape", R"({"text":"\x41"})", "parse error"},
    };
    for (const auto& c : cases) {
        // The record starts filled with a recognisable "keep" packet; finding it unchanged
        // afterwards shows a rejected decode writes nothing, even when valid keys came before the
        // bad one.
        Pkt p = base("keep");
        Error e = decodePkt(c.json, p);
        ASSERT_TRUE(e) << c.what;
        EXPECT_NE(e.text().find(c.inError), std::string::npos) << c.what << ": " << e.text();
        EXPECT_EQ(p, base("keep")) << c.what << ": a failed decode leaves the record alone";
    }
}

TEST(PktDecode, HostileNestingNeitherCrashesNorRecurses) {
    // 65535 levels of nesting. The accepted inputs put them under the unknown key "x", which must
    // be skipped; the rejected ones are at the top, unclosed, or under a known key expecting a
    // plain value.
    const size_t n = 65535;
    const std::string open(n, '['), close(n, ']');
    std::string objects;
    for (size_t i = 0; i < n; ++i) objects += "{\"a\":";
    // n nested objects, each with a single key "a", a 1 at the innermost level, then n closing
    // braces.
    objects += "1" + std::string(n, '}');

    Pkt p;
    EXPECT_FALSE(decodePkt(R"({"x":)" + open + close + R"(,"t":"hello"})", p));
    EXPECT_EQ(p.T, "hello");
    // The same record is decoded into again, so T changing to "bye" shows the second success
    // overwrote it.
    EXPECT_FALSE(decodePkt(R"({"x":)" + objects + R"(,"t":"bye"})", p));
    EXPECT_EQ(p.T, "bye");

    struct Case { const char* what; std::string json; } bad[] = {
        {"nested arrays at the top", open + close},
        {"unclosed arrays at the top", open},
        {"unclosed arrays under an unknown key", R"({"x":)" + open},
        {"nested arrays under a known key", R"({"text":)" + open + close + "}"},
        {"nested objects under a known key", R"({"port":)" + objects + "}"},
    };
    // Only the failure is checked here; the point is that each call returns.
    for (const auto& c : bad) {
        Pkt q;
        EXPECT_TRUE(decodePkt(c.json, q)) << c.what;
    }
}

// The line feed after the object counts as blank space, so a header line read from a TCP stream
// decodes with its line end still attached.
TEST(PktDecode, TcpHeaderLineWithItsLineFeed) {
    Pkt m = base("msg");
    m.Text = "hi";
    m.TS = "ts";
    EXPECT_EQ(decodeOk(encodePkt(m) + "\n"), m);
}

// peerKey lowercases user and host, beyond ASCII too, and joins them with '@'; an empty user and
// host give just "@".
TEST(PeerKey, UnicodeLowerCase) {
    struct Case { const char* user; const char* host; const char* key; } cases[] = {
        {"ÄNNE", "PC-7", "änne@pc-7"},
        {"Bob", "PC-7", "bob@pc-7"},
        {"bob", "pc-7", "bob@pc-7"},
        {"ΣΟΦΊΑ", "ΓΡΑΦΕΊΟ", "σοφία@γραφείο"},
        {"ДМИТРИЙ", "ПК", "дмитрий@пк"},
        {"?", "10.0.0.5", "?@10.0.0.5"},
        {"", "", "@"},
    };
    for (const auto& c : cases) EXPECT_EQ(peerKey(c.user, c.host), c.key) << c.user << "@" << c.host;

    Peer p;
    p.User = "?";
    p.Host = "PC-7";
    p.IP = "10.0.0.5";
    // Key is built from Host, not IP, even when the user is "?".
    EXPECT_EQ(p.Key(), "?@pc-7");
    EXPECT_EQ(p.Key().rfind("?@", 0), 0u);
}
