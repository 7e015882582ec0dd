// Adding the inbound firewall rules: an elevated cmd.exe runs the netsh
// commands; the user hears the outcome of the start in a message box.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "net/pkt.h"
#include "platform/os.h"
#include "platform/wide.h"
#include "system/firewall.h"
#include "system/system_win32.h"
#include "ui/winhelp_win32.h"

namespace vlm {

namespace {

ShellExecuteFn gShellExecute = &::ShellExecuteW;

constexpr const char* kTitle = "Velmora LAN Messenger";
constexpr const char* kAddedText = "Firewall rule added.\nOther computers will now appear in the list.";
constexpr const char* kNotAddedText =
    "Firewall rule was not added (admin permission was not given).\n"
    "Right-click 'Firewall_Allow.bat' and choose 'Run as administrator'.";

}  // namespace

ShellExecuteFn setShellExecuteForTest(ShellExecuteFn fn) {
    ShellExecuteFn prev = gShellExecute;
    gShellExecute = fn ? fn : &::ShellExecuteW;
    return prev;
}

void allowFirewall(HWND owner) {
    const std::string exe = os::exePath();
    bool started = false;
    // The path goes between double quotes on a cmd.exe command line, where
    // %NAME% is still expanded: a folder named like "%COMSPEC%" or "100%" would
    // rewrite what the elevated prompt runs. Such a path is not handed to
    // cmd.exe at all; the warning sends the user to Firewall_Allow.bat, which
    // takes its folder from %~dp0 and so works from any folder.
    if (!exe.empty() && cmdQuotedSafe(exe)) {
        const std::wstring params = widen(firewallParams(kFirewallRuleName, exe, kDiscoveryPort, kTransferPort));
        HINSTANCE r = gShellExecute(owner, L"runas", L"cmd.exe", params.c_str(), nullptr, SW_HIDE);
        // ShellExecuteW reports success as a value above 32; declining the
        // consent prompt gives SE_ERR_ACCESSDENIED (5).
        started = reinterpret_cast<INT_PTR>(r) > 32;
    }
    if (started) {
        msgBox(owner, kAddedText, kTitle, MB_ICONINFORMATION);
    } else {
        msgBox(owner, kNotAddedText, kTitle, MB_ICONWARNING);
    }
}

}  // namespace vlm
