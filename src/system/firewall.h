// Texts the Windows integration hands to the system: the netsh commands that
// let other computers in, the start-with-Windows command, and the batch file
// shipped beside the program. Pure functions, so they are tested everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vlm {

inline constexpr const char* kFirewallRuleName = "Velmora LAN Messenger";
inline constexpr const char* kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValueName = "VelmoraLANMessenger";
inline constexpr const char* kExeFileName = "VelmoraLANMessenger.exe";
inline constexpr const char* kFirewallBatchName = "Firewall_Allow.bat";

// The four netsh commands, in order: delete every rule of that name (output
// discarded), allow the program, allow UDP to udpPort, allow TCP to tcpPort.
std::vector<std::string> firewallCommands(std::string_view ruleName, std::string_view program,
                                          int udpPort, int tcpPort);

// Parameters of the elevated cmd.exe: "/c " and the four commands joined by
// " & ", so each runs whatever the previous one did.
std::string firewallParams(std::string_view ruleName, std::string_view program, int udpPort, int tcpPort);

// Whether a path can stand between double quotes on a cmd.exe command line
// without changing the commands around it. Inside quotes & | < > ( ) ^ are
// inert, but cmd.exe still expands %NAME% there, and !NAME! too when delayed
// expansion is switched on in the registry; a double quote or a control
// character would end the quoting or the line.
bool cmdQuotedSafe(std::string_view path);

// Data of the Run-key value: the quoted program path followed by " /tray".
std::string autoStartCommand(std::string_view exePath);

// Contents of Firewall_Allow.bat (CR LF line ends): the same four commands for
// the program file exeName in the batch file's own folder, run as
// administrator. The folder comes from %~dp0, whose value cmd.exe does not
// expand again, and delayed expansion is switched off, so any folder works.
std::string firewallBatch(std::string_view ruleName, std::string_view exeName, int udpPort, int tcpPort);

}  // namespace vlm
