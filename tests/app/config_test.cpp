// Settings file, data and receive folders, error log. Each test points APPDATA
// and USERPROFILE at folders of its own, with names outside ASCII, so under
// Wine the same tests prove the wide-path handling.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "app/config.h"
#include "platform/os.h"
#include "platform/scratch.h"

namespace vlm {

// Compares the five settings fields one by one so EXPECT_EQ can compare whole Config records; a
// field left out here is never compared by any test below.
bool operator==(const Config& a, const Config& b) {
    return a.Nick == b.Nick && a.ManualIPs == b.ManualIPs && a.Popup == b.Popup && a.Sound == b.Sound &&
           a.FirstRun == b.FirstRun;
}
// gtest prints a mismatching Config through this, so a failure shows the record as the same JSON
// text that a save would write.
void PrintTo(const Config& c, std::ostream* os) { *os << encodeConfig(c); }

}  // namespace vlm

using namespace vlm;
using test::EnvVar;
using test::Scratch;
using IPs = std::optional<std::vector<std::string>>;

namespace {

// Accented Latin, CJK and Greek letters make every path the fixture builds non-ASCII, from the
// profile folder down to the settings file.
const std::string kProfileName = "Zoë Ünïcødé 日本";
const std::string kRoamingName = "Roaming Ωμέγα";

// The record loadConfig("bob") should return when the file adds nothing usable: all defaults, with
// the nick passed to loadConfig filling Nick.
Config defaults(const std::string& nick = "bob") {
    Config c;
    c.Nick = nick;
    return c;
}

// Builds an expected record in one expression; the arguments follow the field order nick, address
// list, popup, sound, first run.
Config make(std::string nick, IPs ips, bool popup, bool sound, bool firstRun) {
    Config c;
    c.Nick = std::move(nick);
    c.ManualIPs = std::move(ips);
    c.Popup = popup;
    c.Sound = sound;
    c.FirstRun = firstRun;
    return c;
}

// Members initialise in declaration order: the scratch folder exists before profile and appData
// are derived from it, and both EnvVar members are set only after those paths are known.
class ConfigFiles : public ::testing::Test {
protected:
    Scratch tmp;
    const std::string profile = tmp / kProfileName;
    const std::string appData = os::joinPath(profile, kRoamingName);
    EnvVar appDataVar{"APPDATA", appData};
    EnvVar profileVar{"USERPROFILE", profile};

    // Where the tests expect the program's data folder: a fixed folder name under the overridden
    // APPDATA.
    std::string dataDir() const { return os::joinPath(appData, "VelmoraLANMessenger"); }
    std::string settingsFile() const { return os::joinPath(dataDir(), "config.json"); }

    // ASSERT in a void helper returns only from the helper, so a failed write is reported but the
    // calling test goes on.
    void writeSettings(const std::string& text) {
        ASSERT_FALSE(os::makeDirs(dataDir()));
        ASSERT_FALSE(os::writeFile(settingsFile(), text));
    }
    // A read error is recorded through EXPECT and whatever was read is still returned, so the
    // caller's comparison fails too and shows the content.
    std::string readBack(const std::string& path) {
        std::string out;
        Error e = os::readFile(path, out);
        EXPECT_FALSE(e) << e.text();
        return out;
    }
    // True only when statPath reports no error and the path is a folder; a missing path gives
    // false.
    bool isDir(const std::string& path) {
        os::FileInfo info;
        return !os::statPath(path, info) && info.isDir;
    }
};

}  // namespace

// With no settings file: ManualIPs null, Popup and Sound true, FirstRun false, the history folder
// is created, and config.json is still absent.
TEST_F(ConfigFiles, NoSettingsFileGivesDefaultsAndMakesTheFolders) {
    EXPECT_EQ(loadConfig("bob"), make("bob", std::nullopt, true, true, false));
    EXPECT_TRUE(isDir(os::joinPath(dataDir(), "history")));
    EXPECT_EQ(os::pathState(settingsFile()), os::PathState::Missing);  // only a save writes it
}

// Each row rewrites the same file and loads with default nick "bob". Traced: "   " as nick falls
// back to "bob" while first_run_done still applies; keys match in any case; a wrong-typed or null
// value leaves only that field at its default; a list holding any non-string drops the whole list;
// malformed JSON of any kind gives all defaults.
TEST_F(ConfigFiles, ReadingIsLenient) {
    const std::string full =
        R"({"nick":"Ann","manual_ips":["10.0.0.5","10.1.2.3"],"popup":false,"sound":false,"first_run_done":true})";
    // The expected list for the full file and for the capital-key row.
    const IPs two = std::vector<std::string>{"10.0.0.5", "10.1.2.3"};
    struct Case { const char* what; std::string file; Config want; } cases[] = {
        {"everything set", full, make("Ann", two, false, false, true)},
        {"only the nick", R"({"nick":"Ann"})", make("Ann", std::nullopt, true, true, false)},
        {"three blanks as nick", R"({"nick":"   ","first_run_done":true})", make("bob", std::nullopt, true, true, true)},
        {"Unicode blanks as nick", "{\"nick\":\"\\u3000\\t\xC2\xA0\"}", defaults()},
        {"empty nick", R"({"nick":""})", defaults()},
        {"nick kept untrimmed", R"({"nick":"  Ann "})", make("  Ann ", std::nullopt, true, true, false)},
        {"capital keys",
         R"({"NICK":"Ann","Manual_IPs":["10.0.0.5","10.1.2.3"],"POPUP":false,"Sound":false,"FIRST_RUN_DONE":true})",
         make("Ann", two, false, false, true)},
        {"popup as a string", R"({"nick":"Ann","popup":"yes","sound":false,"first_run_done":true})",
         make("Ann", std::nullopt, true, false, true)},
        {"every value of the wrong type",
         R"({"nick":5,"manual_ips":"10.0.0.5","popup":0,"sound":"off","first_run_done":[true]})", defaults()},
        {"nulls leave the defaults", R"({"nick":null,"manual_ips":null,"popup":null,"first_run_done":null})",
         defaults()},
        {"a number in the address list", R"({"manual_ips":["10.0.0.5",7],"sound":false})",
         make("bob", std::nullopt, true, false, false)},
        {"a list in the address list", R"({"manual_ips":[["10.0.0.5"]],"sound":false})",
         make("bob", std::nullopt, true, false, false)},
        {"empty address list", R"({"manual_ips":[]})", make("bob", IPs(std::vector<std::string>{}), true, true, false)},
        {"later duplicate wins", R"({"nick":"A","Nick":"B","popup":false,"POPUP":true})", make("B", std::nullopt, true, true, false)},
        {"a wrong later duplicate leaves the earlier", R"({"sound":false,"SOUND":"yes"})",
         make("bob", std::nullopt, true, false, false)},
        {"unknown keys and nesting", R"({"x":{"nick":"no","y":[{"popup":false}]},"nick":"Ann"})",
         make("Ann", std::nullopt, true, true, false)},
        {"truncated in a value", full.substr(0, full.find("10.1.2") + 3), defaults()},
        {"not JSON", "nick=Ann", defaults()},
        {"trailing garbage", R"({"nick":"Ann"},)", defaults()},
        {"a list at the top", R"([{"nick":"Ann"}])", defaults()},
        {"empty file", "", defaults()},
        {"byte-order mark from a text editor", "\xEF\xBB\xBF{\"nick\":\"Ann\"}", make("Ann", std::nullopt, true, true, false)},
        {"bad UTF-8 in the nick", "{\"nick\":\"A\xffn\"}", make("A\xEF\xBF\xBDn", std::nullopt, true, true, false)},
    };
    // The row's name goes into the failure message so a failing row can be told apart.
    for (const auto& c : cases) {
        writeSettings(c.file);
        EXPECT_EQ(loadConfig("bob"), c.want) << c.what;
    }
}

// Every proper prefix of a valid file, cut after 0 up to size-1 bytes, must leave the record
// exactly as it was; so decoding applies no field until the whole text parses. The nick "Ann <&>"
// puts escapes into the text, giving cuts inside an escape too.
TEST_F(ConfigFiles, EveryCutOfAFileChangesNothing) {
    const Config saved = make("Ann <&>", std::vector<std::string>{"10.0.0.5", "pc-9"}, false, false, true);
    const std::string text = encodeConfig(saved);
    for (size_t n = 0; n < text.size(); ++n) {
        Config c = defaults();
        decodeConfigOnto(text.substr(0, n), c);
        // ASSERT stops at the first bad cut instead of printing one failure per byte.
        ASSERT_EQ(c, defaults()) << "cut after " << n << " bytes";
    }
    // The uncut text does apply, proving the cuts failed for being cut and not because this text
    // never decodes.
    Config c = defaults();
    decodeConfigOnto(text, c);
    EXPECT_EQ(c, saved);
}

// Decoding onto a filled record: "sound":false applies, while the null list and the numeric nick
// leave "Ann" and the one-address list, and fields the text lacks keep their values.
TEST_F(ConfigFiles, DecodingOntoARecordKeepsWhatTheTextLeavesOut) {
    Config c = make("Ann", std::vector<std::string>{"10.0.0.5"}, false, true, true);
    decodeConfigOnto(R"({"sound":false,"manual_ips":null,"nick":7})", c);
    EXPECT_EQ(c, make("Ann", std::vector<std::string>{"10.0.0.5"}, false, false, true));
}

TEST_F(ConfigFiles, ExactBytesWritten) {
    struct Case { const char* what; Config c; std::string bytes; } cases[] = {
        {"bob after first run", make("bob", std::nullopt, true, true, true),
         "{\n  \"nick\": \"bob\",\n  \"manual_ips\": null,\n  \"popup\": true,\n  \"sound\": true,\n"
         "  \"first_run_done\": true\n}"},
        {"empty list", make("bob", std::vector<std::string>{}, false, true, false),
         "{\n  \"nick\": \"bob\",\n  \"manual_ips\": [],\n  \"popup\": false,\n  \"sound\": true,\n"
         "  \"first_run_done\": false\n}"},
        {"one address", make("bob", std::vector<std::string>{"10.0.0.5"}, true, false, true),
         "{\n  \"nick\": \"bob\",\n  \"manual_ips\": [\n    \"10.0.0.5\"\n  ],\n  \"popup\": true,\n"
         "  \"sound\": false,\n  \"first_run_done\": true\n}"},
        {"two addresses", make("bob", std::vector<std::string>{"10.0.0.5", "192.168.7.20"}, true, true, true),
         "{\n  \"nick\": \"bob\",\n  \"manual_ips\": [\n    \"10.0.0.5\",\n    \"192.168.7.20\"\n  ],\n"
         "  \"popup\": true,\n  \"sound\": true,\n  \"first_run_done\": true\n}"},
        {"escapes", make("<Ann & \"Bo\">\n\\ \u2028", std::nullopt, true, true, false),
         "{\n  \"nick\": \"\\u003cAnn \\u0026 \\\"Bo\\\"\\u003e\\n\\\\ \\u2028\",\n  \"manual_ips\": null,\n"
         "  \"popup\": true,\n  \"sound\": true,\n  \"first_run_done\": false\n}"},
    };
    // Each row is checked three ways: the encoded text, the bytes save writes to disk, and a load
    // with a different default nick "x", so the loaded nick must come from the file.
    for (const auto& c : cases) {
        EXPECT_EQ(encodeConfig(c.c), c.bytes) << c.what;
        c.c.save();
        EXPECT_EQ(readBack(settingsFile()), c.bytes) << c.what;
        EXPECT_EQ(loadConfig("x"), c.c) << c.what;
    }
}

// The 4000 leading spaces make the old file far longer than the new text, so any old bytes left
// after the new text would break the read-back equality.
TEST_F(ConfigFiles, SaveReplacesTheWholeFile) {
    writeSettings(std::string(4000, ' ') + R"({"nick":"old"})");
    Config c = loadConfig("bob");
    EXPECT_EQ(c.Nick, "old");
    c.ManualIPs = std::vector<std::string>{};
    c.save();
    EXPECT_EQ(readBack(settingsFile()), encodeConfig(c));
    // Resetting the list after a save of [] must write null, not leave the earlier empty list.
    c.ManualIPs.reset();
    c.save();
    EXPECT_NE(readBack(settingsFile()).find("\"manual_ips\": null,"), std::string::npos);
}

// Loading then saving keeps the difference between an empty list and no list: [] stays [], while a
// missing key or null both come back as null.
TEST_F(ConfigFiles, EmptyAndMissingListsSurviveLoadAndSave) {
    struct Case { const char* file; const char* written; } cases[] = {
        {R"({"manual_ips":[]})", "\"manual_ips\": [],"},
        {R"({"nick":"Ann"})", "\"manual_ips\": null,"},
        {R"({"manual_ips":null})", "\"manual_ips\": null,"},
    };
    for (const auto& c : cases) {
        writeSettings(c.file);
        loadConfig("bob").save();
        EXPECT_NE(readBack(settingsFile()).find(c.written), std::string::npos) << c.file;
    }
}

// The emoji lies outside the 16-bit range, so its UTF-16 form is a surrogate pair; loading with
// kProfileName as default nick proves the nick came from the file.
TEST_F(ConfigFiles, NonAsciiNickRoundTripsThroughNonAsciiFolders) {
    Config c = make("Zoë 日本 😀", std::vector<std::string>{"10.0.0.5"}, false, true, true);
    c.save();
    EXPECT_EQ(loadConfig(kProfileName), c);
    // Independently of the os layer: the folder carries its real name.
    EXPECT_TRUE(std::filesystem::is_regular_file(test::fsPath(settingsFile())));
    // Lists the profile through std::filesystem and compares each entry's UTF-8 name with the
    // expected folder name.
    bool found = false;
    for (const auto& e : std::filesystem::directory_iterator(test::fsPath(profile)))
        found = found || test::utf8Of(e.path().filename()) == kRoamingName;
    EXPECT_TRUE(found) << "no folder named " << kRoamingName << " in " << profile;
}

// Passes only if save returns without throwing when config.json is a folder, and load then gives
// the defaults with nick "bob".
TEST_F(ConfigFiles, UnwritableSettingsAreIgnored) {
    // A folder where the file should be: neither save nor load may fail loudly.
    ASSERT_FALSE(os::makeDirs(settingsFile()));
    make("Ann", std::nullopt, false, false, true).save();
    EXPECT_EQ(loadConfig("bob"), defaults());
}

// First with APPDATA set, then with it overridden by noAppData: the data folder moves under
// USERPROFILE, its history folder is made there, and a save writes config.json there.
TEST_F(ConfigFiles, DataFolderFallsBackToTheProfile) {
    EXPECT_EQ(appDataDir(), dataDir());
    EnvVar noAppData("APPDATA", "", false);
    const std::string want = os::joinPath(profile, "VelmoraLANMessenger");
    EXPECT_EQ(appDataDir(), want);
    EXPECT_TRUE(isDir(os::joinPath(want, "history")));
    make("Ann", std::nullopt, true, true, true).save();
    EXPECT_EQ(os::pathState(os::joinPath(want, "config.json")), os::PathState::Exists);
}

// Without a Downloads folder, or with a file named Downloads, files go to a folder in the profile;
// once Downloads is a folder it is preferred even though the profile folder already exists.
TEST_F(ConfigFiles, ReceiveFolderPrefersDownloads) {
    const std::string bare = os::joinPath(profile, "Velmora LAN Files");
    ASSERT_FALSE(os::makeDirs(profile));
    EXPECT_EQ(recvDir(), bare) << "a profile without Downloads";
    EXPECT_TRUE(isDir(bare));

    const std::string downloads = os::joinPath(profile, "Downloads");
    ASSERT_FALSE(os::writeFile(downloads, "a file, not a folder"));
    EXPECT_EQ(recvDir(), bare) << "Downloads is a file";
    ASSERT_FALSE(os::removeFile(downloads));

    ASSERT_FALSE(os::makeDirs(downloads));
    const std::string inDownloads = os::joinPath(downloads, "Velmora LAN Files");
    EXPECT_EQ(recvDir(), inDownloads);
    EXPECT_TRUE(isDir(inDownloads));
    // A second call returns the same path now that the folder exists.
    EXPECT_EQ(recvDir(), inDownloads) << "a second call finds it made";
}

// Each line must read date, time, two spaces, message and LF; covered tracks the end of the last
// match, so any gap or trailing text fails.
TEST_F(ConfigFiles, ErrorLogLines) {
    const os::LocalTime before = os::localNow();
    logErr("recovered in wndProc (msg=273): first");
    logErr("second");
    const os::LocalTime after = os::localNow();

    const std::string log = readBack(os::joinPath(dataDir(), "error.log"));
    const std::regex line(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)  (.*)\n)");
    std::vector<std::string> messages;
    auto it = std::sregex_iterator(log.begin(), log.end(), line);
    size_t covered = 0;
    for (; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        EXPECT_EQ(static_cast<size_t>(m.position(0)), covered) << "nothing between lines";
        covered += m.length(0);
        int year = std::stoi(m[1]), month = std::stoi(m[2]), day = std::stoi(m[3]);
        // Date parts may match the time before or after logging, so a test running over midnight
        // still passes.
        EXPECT_TRUE(year == before.year || year == after.year);
        EXPECT_TRUE(month == before.month || month == after.month);
        EXPECT_TRUE(day == before.day || day == after.day);
        EXPECT_LE(std::stoi(m[4]), 23);
        EXPECT_LE(std::stoi(m[5]), 59);
        // Seconds up to 60 allow a leap second.
        EXPECT_LE(std::stoi(m[6]), 60);
        messages.push_back(m[7]);
    }
    EXPECT_EQ(covered, log.size()) << log;
    EXPECT_EQ(messages, (std::vector<std::string>{"recovered in wndProc (msg=273): first", "second"}));
    // No CR anywhere: lines end in LF alone.
    EXPECT_EQ(log.find('\r'), std::string::npos);
}

// With a file in place of the data folder, logErr must neither throw nor write into that file.
TEST_F(ConfigFiles, ErrorLogFailureIsSilent) {
    // The data folder's place is taken by a file: nothing can be written.
    ASSERT_FALSE(os::makeDirs(appData));
    ASSERT_FALSE(os::writeFile(dataDir(), "in the way"));
    logErr("lost");
    EXPECT_EQ(readBack(dataDir()), "in the way");
}
