// Command texts of the Windows integration: netsh parameters, the percent-sign
// guard, the Run-key command and the shipped batch file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/firewall.h"

using namespace vlm;

namespace {

// The parameter text written out once, by hand, with the rule name, the
// program path and the two ports left as markers.
const std::string kParamsTemplate =
    "/c netsh advfirewall firewall delete rule name=\"<R>\" >nul 2>&1 & "
    "netsh advfirewall firewall add rule name=\"<R>\" dir=in action=allow program=\"<P>\" enable=yes profile=any & "
    "netsh advfirewall firewall add rule name=\"<R>\" dir=in action=allow protocol=UDP localport=<U> profile=any & "
    "netsh advfirewall firewall add rule name=\"<R>\" dir=in action=allow protocol=TCP localport=<T> profile=any";

// Replaces every occurrence of each marker in turn. The next search starts just past the inserted
// text, so a value that contains its own marker is not rescanned forever. For example, replacing
// "<R>" with "R" resumes one character after the match.
std::string fill(std::string s, const std::string& r, const std::string& p, const std::string& u, const std::string& t) {
    const std::pair<std::string, std::string> subs[] = {{"<R>", r}, {"<P>", p}, {"<U>", u}, {"<T>", t}};
    for (const auto& [from, to] : subs) {
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
            s.replace(at, from.size(), to);
        }
    }
    return s;
}

// Splits only on CR LF pairs, never on a lone CR or LF. The piece after the last pair is always
// pushed, so text ending in CR LF yields a trailing empty string, and "" yields one empty element.
std::vector<std::string> splitCrLf(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", start)) {
        out.push_back(s.substr(start, at - start));
        start = at + 2;
    }
    out.push_back(s.substr(start));
    return out;
}

}  // namespace

TEST(FirewallParams, ProgramRuleUsesTheExactCommandText) {
    // Ports appear as plain decimal, and the rule name and path appear inside the quotes
    // unchanged.
    const std::string got = firewallParams("Velmora LAN Messenger",
                                           "C:\\Program Files\\Velmora\\VelmoraLANMessenger.exe", 50510, 50511);
    EXPECT_EQ(got,
              "/c netsh advfirewall firewall delete rule name=\"Velmora LAN Messenger\" >nul 2>&1 & "
              "netsh advfirewall firewall add rule name=\"Velmora LAN Messenger\" dir=in action=allow "
              "program=\"C:\\Program Files\\Velmora\\VelmoraLANMessenger.exe\" enable=yes profile=any & "
              "netsh advfirewall firewall add rule name=\"Velmora LAN Messenger\" dir=in action=allow "
              "protocol=UDP localport=50510 profile=any & "
              "netsh advfirewall firewall add rule name=\"Velmora LAN Messenger\" dir=in action=allow "
              "protocol=TCP localport=50511 profile=any");
}

// Paths holding cmd metacharacters, non-ASCII letters, a UNC prefix or nothing at all pass through
// with no escaping. Ports at the range edges are printed as given, and the UDP and TCP values are
// never reordered.
TEST(FirewallParams, EveryValueLandsInItsPlace) {
    struct Case {
        std::string rule, path;
        int udp, tcp;
    } cases[] = {
        {"Velmora LAN Messenger", "C:\\Tools\\VelmoraLANMessenger.exe", 50510, 50511},
        {"Velmora LAN Messenger", "D:\\R&D (test)\\a|b<c>^d\\Messenger.exe", 50510, 50511},
        {"Velmora LAN Messenger", "C:\\Users\\Zoë Łukasz\\Desktop\\日本\\VelmoraLANMessenger.exe", 1, 65535},
        {"Other Rule", "\\\\server\\share\\x.exe", 7, 0},
        {"R", "", 50511, 50510},  // swapped ports stay where they are put
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firewallParams(c.rule, c.path, c.udp, c.tcp),
                  fill(kParamsTemplate, c.rule, c.path, std::to_string(c.udp), std::to_string(c.tcp)))
            << c.path;
    }
}

TEST(FirewallParams, CommandsAreTheFourPartsInOrder) {
    // The four commands come without the "/c " prefix or the " & " joiners. Joining them back must
    // rebuild the parameter text, which keeps the two builders in step.
    const auto cmds = firewallCommands("Velmora LAN Messenger", "C:\\x.exe", 50510, 50511);
    ASSERT_EQ(cmds.size(), 4u);
    std::string joined = "/c " + cmds[0] + " & " + cmds[1] + " & " + cmds[2] + " & " + cmds[3];
    EXPECT_EQ(joined, fill(kParamsTemplate, "Velmora LAN Messenger", "C:\\x.exe", "50510", "50511"));
    EXPECT_NE(cmds[0].find("delete rule"), std::string::npos);
    EXPECT_NE(cmds[1].find("program="), std::string::npos);
    EXPECT_NE(cmds[2].find("protocol=UDP"), std::string::npos);
    EXPECT_NE(cmds[3].find("protocol=TCP"), std::string::npos);
}

// Characters that cmd acts on outside quotes are accepted, because the path is always quoted.
// Percent, exclamation mark, double quote, CR, LF, 0x1A and NUL are refused.
TEST(CmdQuotedSafe, PercentAndOtherExpandingCharactersAreRefused) {
    struct Case {
        std::string path;
        bool safe;
    } cases[] = {
        {"C:\\Program Files\\Velmora\\VelmoraLANMessenger.exe", true},
        {"C:\\Program Files (x86)\\Velmora\\VelmoraLANMessenger.exe", true},
        {"D:\\R&D\\a|b<c>d^e\\x.exe", true},  // inert between double quotes
        {"C:\\Users\\Zoë\\Desktop\\日本\\x.exe", true},
        {"\\\\server\\share\\x.exe", true},
        {"C:\\a;b,c=d\\x.exe", true},
        {"", true},
        {"C:\\100%\\x.exe", false},
        {"C:\\%OS%\\x.exe", false},
        {"C:\\x\\%COMSPEC%.exe", false},
        {"%", false},
        {"C:\\Hi!\\x.exe", false},  // expands with delayed expansion on
        {"C:\\a\"b\\x.exe", false},
        {std::string("C:\\a\nb\\x.exe"), false},
        {std::string("C:\\a\rb\\x.exe"), false},
        {std::string("C:\\a\x1a" "b\\x.exe"), false},
        {std::string("C:\\a\0b\\x.exe", 11), false},
    };
    for (const Case& c : cases) EXPECT_EQ(cmdQuotedSafe(c.path), c.safe) << c.path;
}

// The path is always wrapped in double quotes and followed by " /tray", even when the path is
// empty.
TEST(AutoStartCommand, PathIsQuotedAndFollowedByTray) {
    struct Case {
        std::string path, data;
    } cases[] = {
        {"C:\\Program Files\\Velmora\\VelmoraLANMessenger.exe",
         "\"C:\\Program Files\\Velmora\\VelmoraLANMessenger.exe\" /tray"},
        {"C:\\VelmoraLANMessenger.exe", "\"C:\\VelmoraLANMessenger.exe\" /tray"},
        {"C:\\Users\\Zoë\\日本\\x.exe", "\"C:\\Users\\Zoë\\日本\\x.exe\" /tray"},
        {"", "\"\" /tray"},
    };
    for (const Case& c : cases) EXPECT_EQ(autoStartCommand(c.path), c.data) << c.path;
}

TEST(FirewallBatch, RunsTheSameFourCommandsForTheProgramBesideIt) {
    // The batch file targets the program through %~dp0, so it acts on the executable in its own
    // folder.
    const std::string bat = firewallBatch("Velmora LAN Messenger", "VelmoraLANMessenger.exe", 50510, 50511);
    ASSERT_GE(bat.size(), 2u);
    EXPECT_EQ(bat.substr(bat.size() - 2), "\r\n");
    // Every line ends in CR LF: no bare line feed or carriage return.
    std::string stripped = bat;
    // Each erase shifts the rest of the string left, so the search restarts at the same index.
    // Whatever remains must contain no lone CR or LF.
    for (size_t at = stripped.find("\r\n"); at != std::string::npos; at = stripped.find("\r\n", at)) {
        stripped.erase(at, 2);
    }
    EXPECT_EQ(stripped.find('\n'), std::string::npos);
    EXPECT_EQ(stripped.find('\r'), std::string::npos);

    const std::vector<std::string> lines = splitCrLf(bat);
    EXPECT_EQ(lines.front(), "@echo off");
    const std::string expected = fill(kParamsTemplate, "Velmora LAN Messenger", "%~dp0VelmoraLANMessenger.exe",
                                      "50510", "50511");
    // The four commands appear as consecutive lines, in their order.
    std::vector<std::string> netsh;
    size_t firstNetsh = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        // An rfind at position 0 works as a starts-with test.
        if (lines[i].rfind("netsh ", 0) == 0) {
            if (netsh.empty()) firstNetsh = i;
            netsh.push_back(lines[i]);
        }
    }
    ASSERT_EQ(netsh.size(), 4u);
    // There are exactly four netsh lines in rising order, so finding the fourth at firstNetsh + 3
    // proves they are consecutive.
    EXPECT_EQ(lines[firstNetsh + 3], netsh[3]);
    // Rejoined with "/c " and " & ", the lines must equal the template filled in with the %~dp0
    // path.
    EXPECT_EQ("/c " + netsh[0] + " & " + netsh[1] + " & " + netsh[2] + " & " + netsh[3], expected);

    // Delayed expansion is off and the administrator check stops the file
    // before any rule is touched.
    auto lineOf = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == text) return i;
        }
        // A line that is not found gets lines.size(), which is greater than any index, so each
        // EXPECT_LT below fails when its line is missing.
        return lines.size();
    };
    EXPECT_LT(lineOf("setlocal DisableDelayedExpansion"), firstNetsh);
    // The session probe must run before the errorlevel test reads its result.
    EXPECT_LT(lineOf("net session >nul 2>&1"), lineOf("if errorlevel 1 ("));
    // The failing exit must come before the first netsh line, so no rule is touched without
    // administrator rights.
    EXPECT_LT(lineOf("  exit /b 1"), firstNetsh);
}
