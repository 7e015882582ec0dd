// Names, free paths, the buffered reader, the header line, the counting writer
// and the reply check of the transfer protocol, without any network.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "net/pkt.h"
#include "net/transfer.h"
#include "platform/os.h"
#include "platform/scratch.h"
#include "platform/socket.h"

using namespace vlm;
using namespace std::chrono_literals;

namespace {

// A fatal ASSERT inside this void helper returns only from the helper, so the calling test keeps
// running after a failed write.
void touch(const std::string& path) { ASSERT_FALSE(os::writeFile(path, "x")) << path; }

// A header line of exactly n bytes (without its line end).
std::string headerOfSize(size_t n) {
    // The head is 19 bytes and the tail is 2, so the text field holds n - 21 bytes. This is why
    // ReadHeader checks Text.size() against len - 21, and why n must be at least 21.
    std::string head = "{\"t\":\"msg\",\"text\":\"";
    std::string tail = "\"}";
    return head + std::string(n - head.size() - tail.size(), 'a') + tail;
}

}  // namespace

TEST(SafeFileName, Table) {
    struct Case { std::string in, out; } cases[] = {
        {"..\\..\\evil.txt", "evil.txt"},
        {"../../evil.txt", "evil.txt"},
        {"C:report.txt", "C_report.txt"},
        {"C:\\data\\notes.txt", "notes.txt"},
        {"what?.txt", "what_.txt"},
        {"1<2|3.txt", "1_2_3.txt"},
        {"a\"b*c>d.txt", "a_b_c_d.txt"},
        {" .hidden. ", "hidden"},
        {"...", "file"},
        {". . .", "file"},
        {"", "file"},
        {"dir/", "file"},
        {"a\tb.txt", "ab.txt"},
        {"\x01line\x1f" "feed\n.txt", "linefeed.txt"},
        {"del\x7f.txt", "del\x7f.txt"},
        {"Grüße 日本.txt", "Grüße 日本.txt"},
        {"report.pdf", "report.pdf"},
        // Device names: "_" in front, any case, with or without extension.
        {"nul.txt", "_nul.txt"},
        {"COM1", "_COM1"},
        {"con.air.nfo", "_con.air.nfo"},
        {"CON", "_CON"},
        {"prn", "_prn"},
        {"Aux.log", "_Aux.log"},
        {"NUL", "_NUL"},
        {"com9.bin", "_com9.bin"},
        {"LPT1", "_LPT1"},
        {"lpt9.doc", "_lpt9.doc"},
        {"CONIN$", "_CONIN$"},
        {"conout$.txt", "_conout$.txt"},
        {"COM\xC2\xB9", "_COM\xC2\xB9"},
        {"lpt\xC2\xB2.txt", "_lpt\xC2\xB2.txt"},
        {"Com\xC2\xB3.x", "_Com\xC2\xB3.x"},
        {"NUL .txt", "_NUL .txt"},
        {"..\\nul.txt", "_nul.txt"},
        {" nul. ", "_nul"},
        // Not device names.
        {"COM10", "COM10"},
        {"LPT0.txt", "LPT0.txt"},
        {"COM", "COM"},
        {"console.txt", "console.txt"},
        {"nul_x.txt", "nul_x.txt"},
        {"my nul.txt", "my nul.txt"},
        {"auxiliary.txt", "auxiliary.txt"},
        {"COM\xC2\xB4", "COM\xC2\xB4"},
        {"xcon.txt", "xcon.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << "input: " << c.in;
}

TEST(SafeFileName, HistoryKeyForm) {
    EXPECT_EQ(SafeFileName("frontdesk_at_pc-07"), "frontdesk_at_pc-07");
    // "_at_" passes through unchanged. Each ':' and '?' becomes its own '_', giving a double
    // underscore before "at".
    EXPECT_EQ(SafeFileName("a:b?_at_pc"), "a_b__at_pc");
}

TEST(UniquePath, CandidateNames) {
    // " (n)" goes in before the last dot, and n of 0 returns the name unchanged. A dot followed by
    // a path separator is not an extension, so "a.b/c" gets the suffix at its end.
    struct Case { std::string name; int n; std::string out; } cases[] = {
        {"report.pdf", 0, "report.pdf"},
        {"report.pdf", 1, "report (1).pdf"},
        {"report.pdf", 2, "report (2).pdf"},
        {"archive.tar.gz", 1, "archive.tar (1).gz"},
        {"README", 1, "README (1)"},
        {"README", 9999, "README (9999)"},
        {"a.b\\c", 3, "a.b\\c (3)"},
        {"a.b/c", 3, "a.b/c (3)"},
    };
    for (const auto& c : cases) EXPECT_EQ(candidateName(c.name, c.n), c.out) << c.name << " " << c.n;
}

TEST(UniquePath, RepeatedReceiptsGetNumberedNames) {
    test::Scratch scratch;
    const std::string& dir = scratch.path();
    struct Case { std::string name; std::vector<std::string> want; } cases[] = {
        {"report.pdf", {"report.pdf", "report (1).pdf", "report (2).pdf"}},
        {"archive.tar.gz", {"archive.tar.gz", "archive.tar (1).gz"}},
        {"README", {"README", "README (1)"}},
    };
    for (const auto& c : cases) {
        for (const auto& want : c.want) {
            Error err;
            std::string p = uniquePath(dir, c.name, err);
            ASSERT_FALSE(err) << err.text();
            EXPECT_EQ(p, os::joinPath(dir, want));
            // Each path found is created at once, so the next uniquePath call in the same case
            // finds it taken and moves to the next number.
            touch(p);
        }
    }
}

TEST(UniquePath, PartFilesDoNotTakeANameAndTheLimitEndsTheSearch) {
    test::Scratch scratch;
    const std::string& dir = scratch.path();
    touch(os::joinPath(dir, "x.bin.part"));
    Error err;
    // An existing "x.bin.part" does not make "x.bin" count as taken, and no error is set.
    EXPECT_EQ(uniquePath(dir, "x.bin", err), os::joinPath(dir, "x.bin"));
    EXPECT_FALSE(err);

    // The last two candidates taken: a search that starts there finds nothing,
    // one that starts just before finds the one free name.
    touch(os::joinPath(dir, "x (9998).bin"));
    touch(os::joinPath(dir, "x (9999).bin"));
    std::string path;
    int index = -1;
    // nextFreePath returns true when the search runs out. Starting at 9998, both remaining
    // candidates are taken, so it fails. Starting at 9997, it yields index 9997 and that path.
    EXPECT_TRUE(nextFreePath(dir, "x.bin", 9998, path, index));
    ASSERT_FALSE(nextFreePath(dir, "x.bin", 9997, path, index));
    EXPECT_EQ(index, 9997);
    EXPECT_EQ(path, os::joinPath(dir, "x (9997).bin"));
    EXPECT_EQ(kUniqueLimit, 10000);
}

TEST(ReadHeader, LineLengthLimit) {
    // The 262144-byte limit counts the line without its end, so a carriage return before the line
    // feed does not push a line over it. A line cut off by the end of the stream is read the same
    // as a terminated one.
    struct Case { size_t len; const char* end; bool ok; } cases[] = {
        {262144, "\n", true},
        {262144, "\r\n", true},
        {262144, "", true},            // end of stream ends the line
        {262145, "\n", false},
        {262145, "\r\n", false},
        {262145, "", false},
        {65536, "\n", true},
        {65535, "\r\n", true},
    };
    for (const auto& c : cases) {
        std::string line = headerOfSize(c.len);
        // Without a line end the stream simply stops after the line.
        BufferStream s(line + c.end + (*c.end ? "BODY" : ""));
        BufReader br(s, kRecvBufferSize);
        Pkt p;
        Error e = readHeader(br, p);
        if (c.ok) {
            ASSERT_FALSE(e) << c.len << " " << e.text();
            EXPECT_EQ(p.T, "msg");
            EXPECT_EQ(p.Text.size(), c.len - 21);
        } else {
            ASSERT_TRUE(e) << c.len;
            EXPECT_EQ(e.text(), "header too large");
        }
    }
}

TEST(ReadHeader, EndlessLineIsRefusedEarly) {
    // The stream offers 200 chunks of 64 KiB with no line feed anywhere. The bound on taken()
    // shows that reading stops about one chunk past the limit, instead of draining all of them.
    BufferStream s(std::vector<std::string>(200, std::string(65536, 'x')));
    BufReader br(s, kRecvBufferSize);
    Pkt p;
    Error e = readHeader(br, p);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.text(), "header too large");
    EXPECT_LE(s.taken(), int64_t(262145 + 65536));
}

TEST(ReadHeader, SplitAtEveryOffsetKeepsHeaderAndBody) {
    Pkt in;
    in.T = "file";
    in.ID = "0123456789abcdef0123456789abcdef";
    in.Host = "PC-7";
    in.User = "bob";
    in.Nick = "Bob <b>";
    in.Port = 50511;
    in.Ver = "1.0";
    in.TS = "05-03-2024 09:07 PM";
    in.Name = "report.pdf";
    in.Size = 9;
    const std::string body = "\nbody\r\n\n!";
    // The body begins with a line feed and holds a CR LF inside. This checks that exactly one line
    // end is taken with the header, and that body bytes pass through untouched for every split
    // point from 0 to the full length.
    for (const char* end : {"\n", "\r\n"}) {
        std::string wire = encodePkt(in) + end + body;
        for (size_t k = 0; k <= wire.size(); ++k) {
            BufferStream s(std::vector<std::string>{wire.substr(0, k), wire.substr(k)});
            BufReader br(s, kRecvBufferSize);
            Pkt p;
            Error e = readHeader(br, p);
            ASSERT_FALSE(e) << "split at " << k << ": " << e.text();
            EXPECT_EQ(encodePkt(p), encodePkt(in)) << k;
            std::string rest(body.size(), '\0');
            size_t off = 0;
            // read may return fewer bytes than asked, so the loop keeps going until the body is
            // filled.
            while (off < rest.size()) {
                size_t got = 0;
                ASSERT_FALSE(br.read(&rest[off], rest.size() - off, got)) << k;
                off += got;
            }
            EXPECT_EQ(rest, body) << k;
        }
    }
    // One byte per read.
    std::string wire = encodePkt(in) + "\r\n";
    std::vector<std::string> bytes;
    for (char c : wire) bytes.emplace_back(1, c);
    BufferStream s(bytes);
    BufReader br(s, kRecvBufferSize);
    Pkt p;
    ASSERT_FALSE(readHeader(br, p));
    EXPECT_EQ(p.Name, "report.pdf");
}

TEST(ReadHeader, BadInput) {
    // An empty stream and empty pieces both give EOF. The other inputs must fail as decoding
    // errors: a size given as a string, a fractional size, and an array. None of them may be
    // mistaken for an oversized header.
    struct Case { std::vector<std::string> pieces; std::string err; } cases[] = {
        {{}, sock::kEOFText},                      // closed before any byte
        {{"", ""}, sock::kEOFText},
        {{"not json\n"}, ""},                      // some decoding error
        {{"{\"t\":\"msg\",\"size\":\"12\"}\n"}, ""},
        {{"{\"t\":\"file\",\"size\":1.5}\n"}, ""},
        {{"[1,2]\n"}, ""},
    };
    for (const auto& c : cases) {
        BufferStream s(c.pieces);
        BufReader br(s, kRecvBufferSize);
        Pkt p;
        Error e = readHeader(br, p);
        ASSERT_TRUE(e) << (c.pieces.empty() ? "" : c.pieces[0]);
        if (!c.err.empty()) EXPECT_EQ(e.text(), c.err);
        else EXPECT_NE(e.text(), "header too large");
    }
    // Missing keys and capital keys read as usual.
    BufferStream s("{\"T\":\"msg\",\"TEXT\":\"hi\"}\n");
    BufReader br(s, kRecvBufferSize);
    Pkt p;
    ASSERT_FALSE(readHeader(br, p));
    EXPECT_EQ(p.T, "msg");
    EXPECT_EQ(p.Text, "hi");
    EXPECT_EQ(p.User, "");
    EXPECT_EQ(p.Host, "");
}

TEST(CopyExactly, StopsAtSizeAndFailsWhenCutShort) {
    std::string body(100000, '\0');
    std::mt19937 rng(7);
    for (char& c : body) c = static_cast<char>(rng());
    {
        // copyExactly stops at exactly 100000 bytes, even though "AFTER" arrives in the same
        // stream. Those bytes stay in br for the next read.
        BufferStream s(std::vector<std::string>{body.substr(0, 70000), body.substr(70000), "AFTER"});
        BufReader br(s, kRecvBufferSize);
        BufferStream out("");
        ASSERT_FALSE(copyExactly(br, out, 100000, 32768));
        EXPECT_EQ(out.written(), body);
        // What follows is left for whoever reads next.
        char after[5];
        size_t got = 0;
        ASSERT_FALSE(br.read(after, 5, got));
        EXPECT_EQ(std::string(after, got), "AFTER");
    }
    {
        BufferStream s(body.substr(0, 50000));
        BufReader br(s, kRecvBufferSize);
        BufferStream out("");
        // A stream that ends after 50000 bytes gives the EOF error. The part already copied stays
        // written in out.
        Error e = copyExactly(br, out, 100000, 32768);
        ASSERT_TRUE(e);
        EXPECT_EQ(e.text(), sock::kEOFText);
        EXPECT_EQ(out.written(), body.substr(0, 50000));
    }
}

TEST(ProgressWriter, ThrottlesReportsAndCountsEveryByte) {
    using TP = StreamClock::time_point;
    TP t0 = TP{} + 1000h;
    // Chunk arrival times in ms after t0, and whether each one reports.
    struct Step { int ms; size_t len; bool reports; } steps[] = {
        {0, 10, true},      // the first chunk always reports
        {100, 10, false},
        {300, 10, false},   // exactly 300 ms: not more than the period
        {301, 10, true},
        {500, 10, false},
        {601, 10, false},
        {602, 10, true},
        {5000, 0, true},    // an empty chunk still counts as one
    };
    TP now = t0;
    BufferStream sink("");
    progressWriter pw;
    pw.w = &sink;
    pw.total = 70;
    pw.name = "report.pdf";
    pw.now = [&] { return now; };
    std::vector<int64_t> reported;
    int chunks = 0;
    pw.cb = [&](const std::string& name, int64_t done, int64_t total) {
        EXPECT_EQ(name, "report.pdf");
        EXPECT_EQ(total, 70);
        reported.push_back(done);
    };
    pw.onChunk = [&] { ++chunks; };
    std::vector<int64_t> want;
    int64_t done = 0;
    for (const auto& st : steps) {
        now = t0 + std::chrono::milliseconds(st.ms);
        std::string data(st.len, 'z');
        size_t wrote = 0;
        ASSERT_FALSE(pw.Write(data.data(), data.size(), wrote));
        EXPECT_EQ(wrote, st.len);
        done += static_cast<int64_t>(st.len);
        if (st.reports) want.push_back(done);
    }
    EXPECT_EQ(reported, want);
    EXPECT_EQ(chunks, 8);
    EXPECT_EQ(pw.done, 70);
    EXPECT_EQ(sink.written(), std::string(70, 'z'));
}

TEST(ProgressWriter, FailedWriteCountsWhatWentAndPassesTheError) {
    BufferStream sink("");
    // The sink accepts 15 bytes, so the second write passes on only 5. done counts those 5, and
    // the sink's error is returned. Only the first chunk reported, because no clock is set and the
    // second call counts as within the period.
    sink.failWritesAfter(15);
    progressWriter pw;
    pw.w = &sink;
    pw.total = 20;
    int calls = 0;
    pw.cb = [&](const std::string&, int64_t, int64_t) { ++calls; };
    size_t wrote = 0;
    ASSERT_FALSE(pw.Write("0123456789", 10, wrote));
    Error e = pw.Write("0123456789", 10, wrote);
    ASSERT_TRUE(e);
    EXPECT_EQ(wrote, 5u);
    EXPECT_EQ(pw.done, 15);
    EXPECT_EQ(calls, 1);  // the second chunk came within the period
}

TEST(ReadAck, Replies) {
    // A first line that contains ack passes in every case here, however long it is, and anything
    // after its line feed is ignored. Any other complete line, including an empty one, is the save
    // error. No line feed before the close gives EOF.
    struct Case { std::vector<std::string> pieces; std::string err; } cases[] = {
        {{"{\"t\":\"ack\"}\n"}, ""},
        {{"{\"t\":\"ac", "k\"}\n"}, ""},
        {{"a", "c", "k", "\n"}, ""},
        {{std::string(300000, 'x') + "ack\n"}, ""},
        {{"{\"t\":\"ack\"}\nmore"}, ""},
        {{"{\"t\":\"err\"}\n"}, "receiver could not save"},
        {{"\n"}, "receiver could not save"},
        {{"ac\nk\n"}, "receiver could not save"},
        {{"{\"t\":\"ack\"}"}, sock::kEOFText},     // no line feed, then closed
        {{}, sock::kEOFText},
    };
    for (const auto& c : cases) {
        BufferStream s(c.pieces);
        BufReader br(s, kAckBufferSize);
        Error e = readAck(s, br, 1s);
        std::string what = c.pieces.empty() ? "(nothing)" : c.pieces[0].substr(0, 20);
        if (c.err.empty()) EXPECT_FALSE(e) << what << ": " << e.text();
        else {
            ASSERT_TRUE(e) << what;
            EXPECT_EQ(e.text(), c.err) << what;
        }
    }
}

TEST(CopyUpTo, FileToStreamWithAndWithoutLimit) {
    test::Scratch scratch;
    const std::string& dir = scratch.path();
    std::string path = os::joinPath(dir, "data.bin");
    std::string data(700001, '\0');
    std::mt19937 rng(3);
    for (char& c : data) c = static_cast<char>(rng());
    ASSERT_FALSE(os::writeFile(path, data));
    Error err;
    os::File f = os::File::open(path, os::OpenMode::Read, err);
    ASSERT_FALSE(err);
    FileStream fs(f);
    BufferStream out("");
    int64_t copied = 0;
    // A limit of -1 copies the whole file, 700001 bytes.
    ASSERT_FALSE(copyUpTo(fs, out, kSendBufferSize, -1, copied));
    EXPECT_EQ(copied, 700001);
    EXPECT_EQ(out.written(), data);

    // Each limit copies min(limit, file size). 0 copies nothing, 262144 and 262145 sit on either
    // side of one 256 KiB chunk, and 900000 is past the end.
    for (int64_t limit : {int64_t(0), int64_t(1), int64_t(262144), int64_t(262145), int64_t(700000), int64_t(900000)}) {
        // The file is rewound before each copy because the previous one left its position at the
        // end or partway through.
        ASSERT_FALSE(f.seek(0));
        BufferStream part("");
        ASSERT_FALSE(copyUpTo(fs, part, kSendBufferSize, limit, copied));
        int64_t want = std::min<int64_t>(limit, 700001);
        EXPECT_EQ(copied, want) << limit;
        EXPECT_EQ(part.written(), data.substr(0, static_cast<size_t>(want))) << limit;
    }
}
