// Sending: labels, the dialog's result buffer, file checks and confirmation,
// the delivery loops and adding a computer by address.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "chat/sending.h"
#include "platform/error.h"
#include "platform/os.h"
#include "platform/scratch.h"

using namespace vlm;

namespace {

// Each element is followed by "|", so {"a","b"} gives "a|b|" and an empty vector gives "". A whole
// vector can then be compared as one string, and an empty element still shows up.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "|";
    return s;
}

// os::writeFile returns an Error that tests false on success. ASSERT_FALSE inside a void helper
// only returns from the helper, so a failed write here does not by itself stop the calling test.
void writeBytes(const std::string& path, size_t n) { ASSERT_FALSE(os::writeFile(path, std::string(n, 'x'))); }

// The third member of target is set to zero in every target built here.
target tgt(std::string ip, std::string key) { return target{std::move(ip), std::move(key), 0}; }

}  // namespace

// textSummary takes the delivered count, the total and a time. The not-delivered text for a file
// shows only the base name, so "C:\data\a b.txt" appears as "a b.txt".
TEST(Sending, OwnLabelAndStatusTexts) {
    EXPECT_EQ(ownLabel("Reception", false), "You (Reception)");
    EXPECT_EQ(ownLabel("Reception", true), "You (Reception)   [To All]");
    EXPECT_EQ(sendingText(3), "Sending... (3)");
    EXPECT_EQ(textSummary(2, 3, "05-03-2024 09:15 AM"), "Message mokalyo: 2 / 3   (05-03-2024 09:15 AM)");
    EXPECT_EQ(notDeliveredText("10.0.0.9", "connection refused"), "Message not delivered (10.0.0.9): connection refused");
    EXPECT_EQ(filesSummary(5, 1, "t"), "Files sent: 5 successful, 1 failed   (t)");
    EXPECT_EQ(fileNotDeliveredText("C:\\data\\a b.txt", "10.0.0.9", "refused"),
              "File 'a b.txt' not delivered (10.0.0.9): refused");
}

// chatToOpen returns the key of the chat to switch to after a send, or "" to keep the current one.
// A key comes back only for a single recipient, only when the message is not to everybody, and
// only when that chat is not already open.
TEST(Sending, ChatToOpenTable) {
    const std::vector<target> one = {tgt("1.1.1.1", "bob@pc-7")};
    const std::vector<target> two = {tgt("1.1.1.1", "bob@pc-7"), tgt("1.1.1.2", "ana@pc-3")};
    struct Case {
        const std::vector<target>* ts;
        bool everybody;
        const char* current;
        const char* want;
    } cases[] = {
        {&one, false, "", "bob@pc-7"},
        {&one, false, "ana@pc-3", "bob@pc-7"},
        {&one, false, "bob@pc-7", ""},   // already open
        {&one, true, "ana@pc-3", ""},    // to everybody: the open chat stays
        {&two, false, "", ""},           // several recipients: the open chat stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatToOpen(*c.ts, c.everybody, c.current), c.want) << c.ts->size() << " " << c.current;
}

// The part after the last "\" or "/" is taken, whichever kind comes last. A trailing separator is
// dropped first, so "C:\dir\" gives "dir".
TEST(Sending, BaseNameTable) {
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"C:\\data\\notes.txt", "notes.txt"}, {"/home/a/b c.pdf", "b c.pdf"}, {"C:\\x/y\\z.zip", "z.zip"},
        {"plain.txt", "plain.txt"},           {"C:\\dir\\", "dir"},            {"\\\\srv\\share\\f", "f"},
    };
    for (const auto& c : cases) EXPECT_EQ(baseName(c.path), c.want) << c.path;
}

// The dialog's buffer holds pieces ended by NUL. A single file is one full path. Several files
// come as the folder followed by the names, each joined to the folder with one "\" unless the
// folder already ends in one. The first empty piece ends the list, and a final piece without a
// closing NUL still counts.
TEST(Sending, DialogBufferSplitTable) {
    using namespace std::string_literals;
    struct Case {
        // The s suffix builds each u16string with its full length, so the embedded NULs survive; a
        // plain literal would stop at the first one.
        std::u16string buf;
        const char* want;
    } cases[] = {
        // One file: the full path.
        {u"C:\\docs\\a.txt\0\0\0\0"s, "C:\\docs\\a.txt|"},
        // Several: the folder, then the names in it.
        {u"C:\\docs\0a.txt\0b c.pdf\0\0\0"s, "C:\\docs\\a.txt|C:\\docs\\b c.pdf|"},
        // A drive's root already ends in a separator.
        {u"D:\\\0one.doc\0two.doc\0\0"s, "D:\\one.doc|D:\\two.doc|"},
        // The first empty piece ends the list; what follows is leftover.
        {u"C:\\d\0x\0\0stale\0\0"s, "C:\\d\\x|"},
        // A buffer filled to its very end with no closing NUL.
        {u"C:\\d\0x\0y"s, "C:\\d\\x|C:\\d\\y|"},
        {u"C:\\full\\path.txt"s, "C:\\full\\path.txt|"},
        // Names outside ASCII, one outside the BMP.
        {u"C:\\Ärger\0ñ.txt\0\U0001F600.png\0\0"s, "C:\\Ärger\\ñ.txt|C:\\Ärger\\\U0001F600.png|"},
        {u"\0\0"s, ""},
        {u""s, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(joined(splitDialogBuffer(c.buf)), c.want) << c.want;
}

// kept holds the existing non-folder paths in input order, including the zero-byte file. folders
// holds the directories, among them the scratch root itself. The missing gone.txt lands in
// neither. total adds the kept sizes: 1000 + 24 + 0 = 1024.
TEST(Sending, CheckFilesRefusesFoldersAndDropsMissing) {
    test::Scratch dir;
    writeBytes(dir / "a.txt", 1000);
    writeBytes(dir / "b.bin", 24);
    writeBytes(dir / "empty", 0);
    ASSERT_FALSE(os::makeDirs(dir / "folder"));
    std::vector<std::string> in = {dir / "a.txt", dir / "folder", dir / "gone.txt", dir / "b.bin", dir / "empty",
                                   dir.path()};
    FileCheck c = checkFiles(in);
    EXPECT_EQ(joined(c.kept), joined({dir / "a.txt", dir / "b.bin", dir / "empty"}));
    EXPECT_EQ(joined(c.folders), joined({dir / "folder", dir.path()}));
    EXPECT_EQ(c.total, 1024);
}

TEST(Sending, CheckFilesAddsSizesBeyond32Bits) {
    test::Scratch dir;
    // A sparse 5 GiB file: its size must not wrap in a 32-bit sum.
    std::string big = dir / "big.img";
    {
        Error err;
        // The inner block ends f's lifetime before checkFiles reads the sizes.
        os::File f = os::File::open(big, os::OpenMode::Truncate, err);
        ASSERT_FALSE(err);
        // Seeking to 5 GiB minus one and writing one byte makes the file exactly 5368709120 bytes
        // long, so the expected total is 5368709130.
        ASSERT_FALSE(f.seek(5LL * 1024 * 1024 * 1024 - 1));
        size_t wrote = 0;
        ASSERT_FALSE(f.write("x", 1, wrote));
    }
    writeBytes(dir / "small", 10);
    FileCheck c = checkFiles({big, dir / "small"});
    EXPECT_EQ(c.total, 5LL * 1024 * 1024 * 1024 + 10);
    EXPECT_EQ(c.kept.size(), 2u);
}

// The question is followed by a blank line, then at most eight "\n - name" lines, each showing
// only the base name. Past eight, one line "\n ... and N more" is added with N = files − 8, so 30
// files gives "22 more". The total is formatted as a size: 0 gives "0 bytes", 20*1024*1024 gives
// "20.0 MB".
TEST(Sending, ConfirmListsAtMostEightNames) {
    auto paths = [](int n) {
        std::vector<std::string> v;
        for (int i = 1; i <= n; ++i) v.push_back("C:\\in\\f" + std::to_string(i) + ".txt");
        return v;
    };
    auto names = [](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += "\n - f" + std::to_string(i) + ".txt";
        return s;
    };
    struct Case {
        int files;
        size_t targets;
        int64_t total;
        std::string want;
    } cases[] = {
        {1, 1, 20 * 1024 * 1024, "Send 1 file(s) (20.0 MB) to 1 computer(s)?\n" + names(1)},
        {8, 3, 0, "Send 8 file(s) (0 bytes) to 3 computer(s)?\n" + names(8)},
        {9, 1, 2048, "Send 9 file(s) (2 KB) to 1 computer(s)?\n" + names(8) + "\n ... and 1 more"},
        {10, 2, 2048, "Send 10 file(s) (2 KB) to 2 computer(s)?\n" + names(8) + "\n ... and 2 more"},
        {30, 2, 2048, "Send 30 file(s) (2 KB) to 2 computer(s)?\n" + names(8) + "\n ... and 22 more"},
    };
    for (const auto& c : cases) EXPECT_EQ(confirmText(paths(c.files), c.total, c.targets), c.want) << c.files;
}

// The size is read when the text is built, not remembered from an earlier check. A file that has
// gone away gives "0 bytes", not an error.
TEST(Sending, FileSentTextReadsTheSizeNow) {
    test::Scratch dir;
    std::string p = dir / "report.pdf";
    writeBytes(p, 3 * 1024);
    EXPECT_EQ(fileSentText(p), "[FILE SENT]  report.pdf   (3 KB)");
    ASSERT_FALSE(os::removeFile(p));  // deleted while the confirmation was open
    EXPECT_EQ(fileSentText(p), "[FILE SENT]  report.pdf   (0 bytes)");
}

// Every target is tried in order even after a failure. Each failure goes to the second callback
// with its target and error, and the return value counts the successes: 4 tried, 2 refused, 2
// returned.
TEST(Sending, DeliverTextGoesOnAfterFailures) {
    std::vector<target> ts = {tgt("10.0.0.1", "a@1"), tgt("10.0.0.2", "b@2"), tgt("10.0.0.3", "c@3"),
                              tgt("10.0.0.4", "d@4")};
    std::vector<std::string> tried, failed;
    int ok = deliverText(
        ts,
        [&](const target& t) {
            tried.push_back(t.ip);
            return t.ip == "10.0.0.2" || t.ip == "10.0.0.4" ? Error("refused " + t.ip) : Error();
        },
        [&](const target& t, const Error& e) { failed.push_back(t.key + ":" + e.text()); });
    EXPECT_EQ(ok, 2);
    EXPECT_EQ(joined(tried), "10.0.0.1|10.0.0.2|10.0.0.3|10.0.0.4|");
    EXPECT_EQ(joined(failed), "b@2:refused 10.0.0.2|d@4:refused 10.0.0.4|");
}

// The outer loop runs over the recipients and the inner loop over the files, so each recipient
// gets every file before the next recipient is tried. ok and failed count pairs: 3 × 2 = 6
// attempts, of which one fails.
TEST(Sending, DeliverFilesRecipientByRecipientFileByFile) {
    std::vector<target> ts = {tgt("10.0.0.1", "a@1"), tgt("10.0.0.2", "b@2"), tgt("10.0.0.3", "c@3")};
    std::vector<std::string> paths = {"x", "y"};
    std::vector<std::string> tried, failed;
    FileTally t = deliverFiles(
        ts, paths,
        [&](const target& to, const std::string& p) {
            // substr(7) strips "10.0.0.", leaving the last digit so the order reads "1x|1y|...".
            tried.push_back(to.ip.substr(7) + p);
            return to.ip == "10.0.0.2" && p == "y" ? Error("gone") : Error();
        },
        [&](const target& to, const std::string& p, const Error& e) { failed.push_back(to.key + p + e.text()); });
    EXPECT_EQ(joined(tried), "1x|1y|2x|2y|3x|3y|");
    EXPECT_EQ(t.ok, 5);
    EXPECT_EQ(t.failed, 1);
    EXPECT_EQ(joined(failed), "b@2ygone|");
}

// planAddIP trims blanks and tabs from the typed text. go is false when the dialog was cancelled
// or nothing is left after trimming. added is true only when that exact string is not already in
// the list, and the new entry goes at the end. An existing entry still gives go true.
TEST(Sending, AddIPTable) {
    struct Case {
        // std::nullopt stands for no stored list at all and differs from an empty one; a cancelled
        // or blank entry leaves nullopt as it is.
        std::optional<std::vector<std::string>> before;
        bool confirmed;
        const char* typed;
        bool go, added;
        const char* addr;
        std::optional<std::vector<std::string>> after;
    } cases[] = {
        {std::nullopt, true, "  192.168.2.15 \t", true, true, "192.168.2.15", std::vector<std::string>{"192.168.2.15"}},
        {std::vector<std::string>{"10.0.0.1"}, true, "192.168.2.15", true, true, "192.168.2.15",
         std::vector<std::string>{"10.0.0.1", "192.168.2.15"}},
        // Already there: greeted again, neither added nor saved.
        {std::vector<std::string>{"192.168.2.15"}, true, " 192.168.2.15", true, false, "192.168.2.15",
         std::vector<std::string>{"192.168.2.15"}},
        // Exact comparison: another letter case is another entry.
        {std::vector<std::string>{"server-b"}, true, "Server-B", true, true, "Server-B",
         std::vector<std::string>{"server-b", "Server-B"}},
        // Not an address: stored all the same.
        {std::vector<std::string>{}, true, "pc-accounts", true, true, "pc-accounts",
         std::vector<std::string>{"pc-accounts"}},
        // Cancelled, empty, blanks only: nothing at all.
        {std::nullopt, false, "10.0.0.7", false, false, "", std::nullopt},
        {std::vector<std::string>{"a"}, true, "", false, false, "", std::vector<std::string>{"a"}},
        {std::nullopt, true, "  \t ", false, false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        // planAddIP updates the list it is given, so each row works on a copy and then compares it
        // with the expected after-state.
        auto list = c.before;
        AddIPPlan p = planAddIP(c.confirmed, c.typed, list);
        EXPECT_EQ(p.go, c.go) << c.typed;
        EXPECT_EQ(p.added, c.added) << c.typed;
        EXPECT_EQ(p.addr, c.addr) << c.typed;
        EXPECT_EQ(list, c.after) << c.typed;
    }
    EXPECT_EQ(addIPStatus("192.168.2.15"),
              "192.168.2.15: request sent. If Messenger is running there, it will appear in the list.");
}
