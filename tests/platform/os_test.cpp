// The file layer: exclusive create, rename that never replaces, append,
// folders with parents, path states, and names outside ASCII.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/scratch.h"

using namespace vlm;
using test::Scratch;

namespace {

// Reads a whole file; a read error fails the current test.
std::string contents(const std::string& path) {
    std::string out;
    Error e = os::readFile(path, out);
    EXPECT_FALSE(e) << e.text();
    return out;
}

}  // namespace

TEST(OsFiles, ExclusiveCreateRefusesAnExistingFile) {
    Scratch tmp;
    const std::string p = tmp / "part";
    Error err;
    {
        // The first handle lives in its own scope and is closed explicitly before the second open.
        os::File f = os::File::open(p, os::OpenMode::CreateExclusive, err);
        ASSERT_FALSE(err) << err.text();
        ASSERT_TRUE(f);
        size_t wrote = 0;
        EXPECT_FALSE(f.write("first", 5, wrote));
        EXPECT_EQ(wrote, 5u);
        EXPECT_FALSE(f.close());
    }
    // The second exclusive create must fail, name the path in its error text, and leave the first
    // content untouched.
    os::File again = os::File::open(p, os::OpenMode::CreateExclusive, err);
    EXPECT_TRUE(err);
    EXPECT_FALSE(again);
    EXPECT_NE(err.text().find(p), std::string::npos) << err.text();
    EXPECT_EQ(contents(p), "first");
}

TEST(OsFiles, RenameNeverReplaces) {
    Scratch tmp;
    const std::string from = tmp / "from", to = tmp / "to";
    ASSERT_FALSE(os::writeFile(from, "new"));
    ASSERT_FALSE(os::writeFile(to, "old"));
    // A target that exists makes renameNoReplace return an error (true), and neither file changes.
    EXPECT_TRUE(os::renameNoReplace(from, to));
    EXPECT_EQ(contents(to), "old");
    EXPECT_EQ(contents(from), "new");

    const std::string free = tmp / "free";
    // To a free name the rename succeeds, and the source path is then missing.
    EXPECT_FALSE(os::renameNoReplace(from, free));
    EXPECT_EQ(contents(free), "new");
    EXPECT_EQ(os::pathState(from), os::PathState::Missing);
    // A missing source is an error too.
    EXPECT_TRUE(os::renameNoReplace(tmp / "missing", tmp / "other"));
}

TEST(OsFiles, WriteReplacesAppendAdds) {
    Scratch tmp;
    const std::string p = tmp / "f.txt";
    ASSERT_FALSE(os::writeFile(p, "a long first content"));
    // writeFile truncates: the shorter second content leaves nothing of the first.
    ASSERT_FALSE(os::writeFile(p, "short"));
    EXPECT_EQ(contents(p), "short");
    ASSERT_FALSE(os::appendFile(p, "\r\nline\n"));
    // Appending is byte-exact, keeping CR LF and an embedded NUL, for 5 + 7 + 2 = 14 bytes in all.
    ASSERT_FALSE(os::appendFile(p, std::string("\0x", 2)));
    EXPECT_EQ(contents(p), std::string("short\r\nline\n\0x", 14));

    const std::string fresh = tmp / "fresh.log";
    // Appending to a missing file creates it.
    ASSERT_FALSE(os::appendFile(fresh, "one\n"));
    EXPECT_EQ(contents(fresh), "one\n");
    std::string out = "stale";
    // Reading a missing file is an error.
    EXPECT_TRUE(os::readFile(tmp / "nothing", out));
}

TEST(OsFiles, OpenModesReadSeekSize) {
    Scratch tmp;
    const std::string p = tmp / "data";
    std::string big(200000, '\0');
    // Each byte is its index times 7, cut to eight bits, so a read from the wrong offset shows as
    // wrong bytes.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    ASSERT_FALSE(os::writeFile(p, big));
    EXPECT_EQ(contents(p), big);

    Error err;
    os::File f = os::File::open(p, os::OpenMode::Read, err);
    ASSERT_FALSE(err) << err.text();
    int64_t size = 0;
    EXPECT_FALSE(f.size(size));
    EXPECT_EQ(size, 200000);
    // Two bytes before the end, an 8-byte read returns only 2. The next read returns 0 with no
    // error, which is how this layer reports end of file.
    EXPECT_FALSE(f.seek(199998));
    char buf[8];
    size_t got = 0;
    EXPECT_FALSE(f.read(buf, sizeof buf, got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buf, 2), big.substr(199998));
    EXPECT_FALSE(f.read(buf, sizeof buf, got));
    EXPECT_EQ(got, 0u) << "end of file";

    // Moving a File leaves the source false, and closing the moved-to handle makes it false too.
    os::File moved = std::move(f);
    EXPECT_FALSE(f);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(moved.close());
    EXPECT_FALSE(moved);

    os::File missing = os::File::open(tmp / "missing", os::OpenMode::Read, err);
    EXPECT_TRUE(err);
    EXPECT_FALSE(missing);
}

TEST(OsFolders, MakeDirsWithParentsAndPathState) {
    Scratch tmp;
    // Three levels below the scratch folder, none of which exist yet.
    const std::string deep = os::joinPath(os::joinPath(tmp / "a", "b"), "c");
    EXPECT_EQ(os::pathState(deep), os::PathState::Missing);
    EXPECT_FALSE(os::makeDirs(deep));
    EXPECT_FALSE(os::makeDirs(deep)) << "an existing folder is fine";
    EXPECT_EQ(os::pathState(deep), os::PathState::Exists);
    os::FileInfo info;
    EXPECT_FALSE(os::statPath(deep, info));
    EXPECT_TRUE(info.isDir);

    const std::string file = tmp / "file";
    ASSERT_FALSE(os::writeFile(file, "12345"));
    EXPECT_FALSE(os::statPath(file, info));
    EXPECT_FALSE(info.isDir);
    EXPECT_EQ(info.size, 5);
    // makeDirs fails when a file occupies the path itself or one of its parents.
    EXPECT_TRUE(os::makeDirs(file)) << "a file in the way";
    EXPECT_TRUE(os::makeDirs(os::joinPath(file, "below"))) << "a file as a parent";
    EXPECT_TRUE(os::statPath(tmp / "missing", info));

    // Removing a missing file is an error, as the second call shows.
    EXPECT_FALSE(os::removeFile(file));
    EXPECT_EQ(os::pathState(file), os::PathState::Missing);
    EXPECT_TRUE(os::removeFile(file));
}

TEST(OsFiles, NamesOutsideAscii) {
    Scratch tmp;
    // Non-ASCII folder and file names must survive makeDirs, writeFile, pathState and
    // renameNoReplace.
    const std::string folder = tmp / "Ünïcødé Ωμέγα 日本";
    const std::string name = "Grüße 😀.txt";
    const std::string p = os::joinPath(folder, name);
    ASSERT_FALSE(os::makeDirs(folder));
    ASSERT_FALSE(os::writeFile(p, "inhalt"));
    EXPECT_EQ(contents(p), "inhalt");
    EXPECT_EQ(os::pathState(p), os::PathState::Exists);
    ASSERT_FALSE(os::renameNoReplace(p, os::joinPath(folder, "Ærø.txt")));

    // Seen from outside the os layer, the names are the real ones.
    std::filesystem::path fsFolder = test::fsPath(folder);
    ASSERT_TRUE(std::filesystem::is_directory(fsFolder));
    std::vector<std::string> names;
    // Listing through std::filesystem with UTF-8 paths checks the name independently of the os
    // layer. Only the renamed file is left.
    for (const auto& e : std::filesystem::directory_iterator(fsFolder)) names.push_back(test::utf8Of(e.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"Ærø.txt"});
}

TEST(OsEnv, SetUnsetAndNamesOutsideAscii) {
    const char* name = "VLM_TEST_VARIABLE";
    // The value reads back unchanged, non-ASCII text included. After unsetEnv, getEnv gives an
    // empty string, so unset and empty cannot be told apart here.
    os::setEnv(name, "Zoë 日本");
    EXPECT_EQ(os::getEnv(name), "Zoë 日本");
    os::unsetEnv(name);
    EXPECT_EQ(os::getEnv(name), "");
}

TEST(OsClock, LocalNowIsAPlausibleDate) {
    // Loose bounds only; second may reach 60 for a leap second.
    os::LocalTime t = os::localNow();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_LE(t.hour, 23);
    EXPECT_LE(t.minute, 59);
    EXPECT_LE(t.second, 60);
}

TEST(OsPaths, JoinPath) {
    const std::string sep(1, os::kPathSep);
    // An empty base yields the name alone. A base already ending in '/' or kPathSep gets no second
    // separator.
    EXPECT_EQ(os::joinPath("", "x"), "x");
    EXPECT_EQ(os::joinPath("a", "b"), "a" + sep + "b");
    EXPECT_EQ(os::joinPath("a/", "b"), "a/b");
    EXPECT_EQ(os::joinPath("a" + sep, "b"), "a" + sep + "b");
}
