// Who this copy is: user and computer names with their fallbacks, the id made
// at each start, and the tray switch on the command line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/identity.h"
#include "platform/os.h"
#include "platform/scratch.h"

using namespace vlm;
using test::EnvVar;

TEST(Identity, UserNameFallsBackToUser) {
    struct Case { const char* what; bool set; std::string value, want; } cases[] = {
        {"set", true, "bob", "bob"},
        {"outside ASCII", true, "Zoë Ünïcødé", "Zoë Ünïcødé"},
        {"blank is kept as found", true, " ", " "},
        {"empty", true, "", "user"},
        {"missing", false, "", "user"},
    };
    for (const auto& c : cases) {
        EnvVar v("USERNAME", c.value, c.set);
        EXPECT_EQ(userName(), c.want) << c.what;
    }
}

TEST(Identity, HostNameFallsBackToTheSystemName) {
    {
        EnvVar v("COMPUTERNAME", "PC-Ω7");
        EXPECT_EQ(hostName(), "PC-Ω7");
    }
    for (bool set : {true, false}) {
        EnvVar v("COMPUTERNAME", "", set);
        const std::string h = hostName();
        EXPECT_FALSE(h.empty());
        EXPECT_EQ(h, os::systemHostName());
    }
}

TEST(Identity, NewUIDIs32LowercaseHexDigitsAndFresh) {
    std::set<std::string> seen;
    std::set<char> high, low;  // digits seen in the high and low half of a byte
    for (int i = 0; i < 64; ++i) {
        const std::string id = newUID();
        ASSERT_EQ(id.size(), 32u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        for (size_t k = 0; k < id.size(); ++k) (k % 2 ? low : high).insert(id[k]);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u) << "two calls gave the same id";
    // 1024 random digits in each half miss one of the 16 with odds below 1e-27.
    EXPECT_EQ(high.size(), 16u);
    EXPECT_EQ(low.size(), 16u);
}

TEST(Identity, TraySwitchAnywhereAfterTheProgramName) {
    struct Case { std::vector<const char*> args; bool tray; } cases[] = {
        {{"vlm.exe"}, false},
        {{"vlm.exe", "/tray"}, true},
        {{"vlm.exe", "x", "/TRAY"}, true},
        {{"vlm.exe", "-Tray"}, true},
        {{"vlm.exe", "/tRaY", "more"}, true},
        {{"vlm.exe", "tray"}, false},
        {{"vlm.exe", "/trayx"}, false},
        {{"vlm.exe", "--tray"}, false},
        {{"vlm.exe", "\\tray"}, false},
        {{"vlm.exe", "/tray "}, false},
        {{"vlm.exe", ""}, false},
        {{"/tray"}, false},  // the program's own name does not count
        {{"-tray", "x"}, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const char* a : c.args) line += std::string(a) + "|";
        EXPECT_EQ(isTrayStart(static_cast<int>(c.args.size()), c.args.data()), c.tray) << line;
    }
}
