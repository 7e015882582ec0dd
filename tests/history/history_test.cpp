// History files: names, entry layout, tails read back, and appends from two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "history/history.h"
#include "platform/os.h"

using namespace vlm;
namespace fs = std::filesystem;

namespace {

const char* kTS = "05-03-2024 09:07 PM";

// A folder of its own for each test, used as APPDATA so histPath lands in it.
class HistoryDir : public testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("vlm-hist-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
        savedAppData_ = os::getEnv("APPDATA");
        os::setEnv("APPDATA", dir_.string());
    }
    void TearDown() override {
        if (savedAppData_.empty()) os::unsetEnv("APPDATA");
        else os::setEnv("APPDATA", savedAppData_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& name) { return (dir_ / name).string(); }
    void write(const std::string& path, const std::string& bytes) {
        std::ofstream o(path, std::ios::binary | std::ios::trunc);
        o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string slurp(const std::string& path) {
        std::string out;
        EXPECT_FALSE(os::readFile(path, out)) << path;
        return out;
    }
    fs::path dir_;
    std::string savedAppData_;
};

// An entry of exactly n bytes (n large enough for the frame around the body).
std::string entryOfSize(const std::string& label, size_t n, char fill = 'x') {
    std::string frame = formatEntry(label, kTS, "");
    EXPECT_GE(n, frame.size());
    return formatEntry(label, kTS, std::string(n - frame.size(), fill));
}

}  // namespace

TEST_F(HistoryDir, FileNamesFromPeerKeys) {
    struct Case { std::string key, name; } cases[] = {
        {"frontdesk@pc-07", "frontdesk_at_pc-07.txt"},
        {"a:b@pc?1", "a_b_at_pc_1.txt"},               // forbidden characters
        {"evil/alice@pc-7", "alice_at_pc-7.txt"},      // only the part after the last slash
        {"x\\y@z", "y_at_z.txt"},                      // ... or backslash
        {"bob@..\\..\\secret", "secret.txt"},          // no way out of the folder
        {"?@10.0.0.5", "__at_10.0.0.5.txt"},           // a peer that sent no user name
        {"bob@pc-7/", "file.txt"},                     // nothing left after the slash
        {"x@y/con", "_con.txt"},                       // a device name must not open the device
        {"änne@pc-3", "änne_at_pc-3.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(histFileName(c.key), c.name) << c.key;
}

TEST_F(HistoryDir, PathIsInTheHistoryFolderOfTheDataFolder) {
    std::string p = histPath("frontdesk@pc-07");
    fs::path want = dir_ / "VelmoraLANMessenger" / "history" / "frontdesk_at_pc-07.txt";
    EXPECT_EQ(fs::path(p), want);
    EXPECT_TRUE(fs::is_directory(want.parent_path()));  // created on the way
}

TEST(HistoryFormat, Entries) {
    struct Case { std::string label, text, want; } cases[] = {
        {"Bob", "hello", "[05-03-2024 09:07 PM]  Bob\r\n      hello\r\n\r\n"},
        // CRLF and a lone LF come out alike; each line indented by six blanks.
        {"Bob", "one\r\ntwo\nthree",
         "[05-03-2024 09:07 PM]  Bob\r\n      one\r\n      two\r\n      three\r\n\r\n"},
        {"You (Ana)", "", "[05-03-2024 09:07 PM]  You (Ana)\r\n      \r\n\r\n"},
        {"Bob", "a\rb", "[05-03-2024 09:07 PM]  Bob\r\n      a\rb\r\n\r\n"},  // lone CR kept
        {"Bob", "end\n", "[05-03-2024 09:07 PM]  Bob\r\n      end\r\n      \r\n\r\n"},
        {"Bob", "a\r\r\nb", "[05-03-2024 09:07 PM]  Bob\r\n      a\r\r\n      b\r\n\r\n"},
        {"Bob", std::string("a\0b", 3), std::string("[05-03-2024 09:07 PM]  Bob\r\n      a\0b\r\n\r\n", 41)},
    };
    for (const auto& c : cases) EXPECT_EQ(formatEntry(c.label, kTS, c.text), c.want) << c.text;
}

TEST(HistoryFormat, SystemAndOlderHistoryLines) {
    EXPECT_EQ(systemLine("Message not delivered (x)"), "   *** Message not delivered (x) ***\r\n\r\n");
    EXPECT_EQ(systemLine(""), "   ***  ***\r\n\r\n");
    EXPECT_EQ(kOlderHistoryLine.size(), 63u);
    EXPECT_EQ(kOlderHistoryLine, "   *** (older history: Menu > Open Chat History Folder) ***\r\n\r\n");
}

TEST(HistoryFormat, InvalidUtf8RunsBecomeOneQuestionMark) {
    struct Case { std::string in, want; } cases[] = {
        {"plain", "plain"},
        {"a\xff" "b", "a?b"},
        {"a\xff\xfe\xfd" "b", "a?b"},            // one run, one mark
        {"\xc3", "?"},                            // cut in half at the end
        {"\xa9" "bc", "?bc"},                     // cut in half at the start
        {"x\xe2\x82", "x?"},                      // three-byte character missing its last byte
        {"\xc3\xa9\xff\xc3\xa9", "\xc3\xa9?\xc3\xa9"},
        {"\xed\xa0\x80", "?"},                    // surrogate
        {"?\xff", "??"},                          // a real question mark stays
        {"\xff" "a\xff", "?a?"},
        {"😀", "😀"},
    };
    for (const auto& c : cases) EXPECT_EQ(replaceInvalidUtf8(c.in), c.want) << c.in;
}

TEST_F(HistoryDir, TailsAlignedToEntries) {
    const std::string e1 = formatEntry("Ann", kTS, "first");
    const std::string e2 = formatEntry("Bob", kTS, "second\nline");
    const std::string e3 = formatEntry("Ann", kTS, "third");
    const std::string all = e1 + e2 + e3;
    const std::string path = file("t.txt");
    write(path, all);
    const std::string older(kOlderHistoryLine);
    struct Case { const char* what; int64_t limit; std::string want; } cases[] = {
        {"limit above the size", static_cast<int64_t>(all.size()) + 100, all},
        {"limit equal to the size", static_cast<int64_t>(all.size()), all},
        {"one byte short", static_cast<int64_t>(all.size()) - 1, older + e2 + e3},
        {"cut on the first byte of e2", static_cast<int64_t>(e2.size() + e3.size()), older + e3},
        {"cut on the last byte of e1", static_cast<int64_t>(e2.size() + e3.size() + 1), older + e3},
        {"cut on e1's empty line", static_cast<int64_t>(e2.size() + e3.size() + 4), older + e2 + e3},
    };
    for (const auto& c : cases) EXPECT_EQ(readTail(path, c.limit), c.want) << c.what;
}

TEST_F(HistoryDir, TailInsideTheLastEntryIsShownFromTheCut) {
    // The only empty line in the tail is the one that closes it: dropping up to
    // it would leave nothing of the last entry to see.
    const std::string path = file("t.txt");
    const std::string e = formatEntry("Ann", kTS, "abcdefghijklmnopqrstuvwxyz");
    write(path, formatEntry("Bob", kTS, "before") + e);
    EXPECT_EQ(readTail(path, 10), "uvwxyz\r\n\r\n");
    EXPECT_EQ(readTail(path, 3), "\n\r\n");
    EXPECT_EQ(readTail(path, static_cast<int64_t>(e.size())), e);  // cut on the last entry's first byte
}

TEST_F(HistoryDir, FilesOfExactlyTheLimitAndOneByteMore) {
    const std::string e1 = formatEntry("Ann", kTS, "first");
    const std::string e2 = entryOfSize("Bob", static_cast<size_t>(kTailLimit) - e1.size());
    ASSERT_EQ(e1.size() + e2.size(), 98304u);
    const std::string path = file("exact.txt");
    write(path, e1 + e2);
    int64_t read = -1;
    EXPECT_EQ(readTail(path, kTailLimit, &read), e1 + e2);  // whole, no older-history line
    EXPECT_EQ(read, 98304);

    const std::string e1long = formatEntry("Ann", kTS, "first!");
    ASSERT_EQ(e1long.size() + e2.size(), 98305u);
    write(path, e1long + e2);
    EXPECT_EQ(readTail(path, kTailLimit, &read), std::string(kOlderHistoryLine) + e2);
    EXPECT_EQ(read, 98304);
}

TEST_F(HistoryDir, TailWithoutAnyEmptyLineIsShownFromTheCut) {
    // One entry longer than the limit, of two-byte characters: the cut falls in
    // the middle of one, which shows as "?", and no older-history line is added.
    std::string body;
    for (int i = 0; i < 60000; ++i) body += "\xc3\xa9";  // é
    const std::string e = formatEntry("Bob", kTS, body);
    const std::string path = file("long.txt");
    write(path, e);
    int64_t limit = kTailLimit;
    size_t start = e.size() - static_cast<size_t>(limit);
    if ((static_cast<unsigned char>(e[start]) & 0xC0) != 0x80) { ++limit; --start; }  // land on a continuation byte
    ASSERT_EQ(static_cast<unsigned char>(e[start]) & 0xC0, 0x80);
    std::string got = readTail(path, limit);
    EXPECT_EQ(got, "?" + e.substr(start + 1));
    EXPECT_EQ(got.find("older history"), std::string::npos);
}

TEST_F(HistoryDir, InvalidUtf8InTheFileShowsAsQuestionMarks) {
    const std::string path = file("bad.txt");
    write(path, "[x]  A\r\n      ok\xff\xfe bad\xc3\r\n\r\n");
    EXPECT_EQ(readTail(path, kTailLimit), "[x]  A\r\n      ok? bad?\r\n\r\n");
    EXPECT_EQ(slurp(path), "[x]  A\r\n      ok\xff\xfe bad\xc3\r\n\r\n");  // the file itself is untouched
}

TEST_F(HistoryDir, MissingFileGivesEmptyText) {
    int64_t read = -1;
    EXPECT_EQ(readTail(file("nope.txt"), kTailLimit, &read), "");
    EXPECT_EQ(read, 0);
}

TEST_F(HistoryDir, LargeFileReadsOnlyTheLimit) {
    const std::string path = file("big.txt");
    {
        std::ofstream o(path, std::ios::binary);
        const std::string e = formatEntry("Ann", kTS, std::string(1000, 'a'));
        for (int i = 0; i < 1000; ++i) o << e;
    }
    int64_t read = -1;
    std::string got = readTail(path, kTailLimit, &read);
    EXPECT_EQ(read, kTailLimit);
    EXPECT_EQ(got.rfind(kOlderHistoryLine, 0), 0u);
    EXPECT_LE(got.size(), static_cast<size_t>(kTailLimit) + kOlderHistoryLine.size());
}

TEST_F(HistoryDir, AppendCreatesTheFileAndKeepsBytesAsGiven) {
    const std::string nul = formatEntry("Bob", kTS, std::string("a\0b", 3));
    appendHistory("frontdesk@pc-07", formatEntry("Ann", kTS, "one"));
    appendHistory("frontdesk@pc-07", nul);
    const std::string path = (dir_ / "VelmoraLANMessenger" / "history" / "frontdesk_at_pc-07.txt").string();
    EXPECT_EQ(slurp(path), formatEntry("Ann", kTS, "one") + nul);  // the NUL is stored unchanged
}

TEST_F(HistoryDir, AppendWaitsForTheHistoryLock) {
    std::mutex mu;
    std::atomic<bool> done{false};
    const std::string path = histPath("a@b");
    std::unique_lock<std::mutex> held(mu);
    std::thread t([&] {
        appendHistory(mu, "a@b", "entry\r\n\r\n");
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(fs::exists(path));  // nothing written while another append holds the lock
    held.unlock();
    t.join();
    EXPECT_EQ(slurp(path), "entry\r\n\r\n");
}

TEST_F(HistoryDir, TwoThreadsNeverInterleave) {
    constexpr int kPerThread = 300;
    auto body = [](char who, int i) { return std::string(20000 + i, who) + std::to_string(i); };
    auto writer = [&](char who) {
        for (int i = 0; i < kPerThread; ++i) appendHistory("x@y", formatEntry(std::string(1, who), kTS, body(who, i)));
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();

    std::string all = slurp(histPath("x@y"));
    int next[2] = {0, 0};
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find("\r\n\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string e = all.substr(pos, end + 4 - pos);
        ASSERT_GE(e.size(), 24u);
        char who = e[23];
        ASSERT_TRUE(who == 'A' || who == 'B') << e.substr(0, 40);
        int& n = next[who - 'A'];
        ASSERT_EQ(e, formatEntry(std::string(1, who), kTS, body(who, n))) << "entry " << n << " of " << who;
        ++n;
        pos = end + 4;
    }
    EXPECT_EQ(next[0], kPerThread);
    EXPECT_EQ(next[1], kPerThread);
}
