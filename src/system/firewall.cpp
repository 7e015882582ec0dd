// Command texts for the firewall rules and the Run-key value.
#include "system/firewall.h"

namespace vlm {

namespace {

// Wraps s in double quotes with nothing inside escaped, which is why a path bound for cmd.exe must
// first pass cmdQuotedSafe.
std::string quoted(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return out;
}

std::string addRule(std::string_view ruleName) {
    // The common start of the three add commands; each one appends what its rule allows, plus
    // profile=any.
    return "netsh advfirewall firewall add rule name=" + quoted(ruleName) + " dir=in action=allow";
}

}  // namespace

std::vector<std::string> firewallCommands(std::string_view ruleName, std::string_view program,
                                          int udpPort, int tcpPort) {
    // The delete comes first so that a rerun replaces the rules instead of adding more with the
    // same name. Its output and errors go to nul, so a first run with nothing to delete prints
    // nothing.
    return {
        "netsh advfirewall firewall delete rule name=" + quoted(ruleName) + " >nul 2>&1",
        addRule(ruleName) + " program=" + quoted(program) + " enable=yes profile=any",
        addRule(ruleName) + " protocol=UDP localport=" + std::to_string(udpPort) + " profile=any",
        addRule(ruleName) + " protocol=TCP localport=" + std::to_string(tcpPort) + " profile=any",
    };
}

std::string firewallParams(std::string_view ruleName, std::string_view program, int udpPort, int tcpPort) {
    std::string out = "/c ";
    bool first = true;
    for (const std::string& c : firewallCommands(ruleName, program, udpPort, tcpPort)) {
        // The separator goes before every command except the first, giving /c A & B & C & D.
        if (!first) out += " & ";
        out += c;
        first = false;
    }
    return out;
}

bool cmdQuotedSafe(std::string_view path) {
    for (unsigned char c : path) {
        // The path is checked byte by byte. Bytes from 0x80 up pass, so folders with non-ASCII
        // UTF-8 names are accepted.
        if (c < 0x20 || c == 0x7F || c == '"' || c == '%' || c == '!') return false;
    }
    return true;
}

// For example, C:\Apps\x.exe gives "C:\Apps\x.exe" /tray.
std::string autoStartCommand(std::string_view exePath) { return quoted(exePath) + " /tray"; }

std::string firewallBatch(std::string_view ruleName, std::string_view exeName, int udpPort, int tcpPort) {
    const std::string ports = "UDP " + std::to_string(udpPort) + " and TCP " + std::to_string(tcpPort);
    // net session fails without administrator rights. Then errorlevel 1 shows the hint and leaves
    // the batch before any netsh command runs.
    std::vector<std::string> lines = {
        "@echo off",
        "rem Lets other computers reach " + std::string(ruleName) + " through Windows Firewall (" + ports + ").",
        "rem Keep this file beside " + std::string(exeName) + ", right-click it and choose \"Run as administrator\".",
        "setlocal DisableDelayedExpansion",
        "net session >nul 2>&1",
        "if errorlevel 1 (",
        "  echo This file must be run as administrator.",
        "  echo Right-click " + std::string(kFirewallBatchName) + " and choose \"Run as administrator\".",
        "  pause",
        "  exit /b 1",
        ")",
    };
    // %~dp0 is the batch file's drive and folder, ending in a backslash, so adding exeName
    // directly names the program beside it.
    for (std::string& c : firewallCommands(ruleName, "%~dp0" + std::string(exeName), udpPort, tcpPort)) {
        lines.push_back(std::move(c));
    }
    lines.push_back("echo.");
    lines.push_back("echo Firewall rules \"" + std::string(ruleName) + "\" added for " + ports + ".");
    lines.push_back("pause");

    std::string out;
    // Every line, the last one included, ends in CR LF.
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace vlm
