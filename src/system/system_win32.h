// Windows integration: the firewall rules and starting with Windows. Plain
// functions run on the window thread; they keep no state of their own.
#pragma once

#include <windows.h>

namespace vlm {

// Asks Windows, elevated, to add the inbound rules for this program and its
// two ports; tells the user the outcome in a message box owned by owner.
void allowFirewall(HWND owner);
// True when the current user's Run key holds the program's value.
bool isAutoStart();
// Writes (on) or removes (off) the Run-key value; failures are silent.
void setAutoStart(bool on);

// The shell call allowFirewall starts the elevated command interpreter with.
// Tests put a stand-in here to see the parameters and to make the refusal of
// the elevation happen on demand; returns the previous one.
using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
ShellExecuteFn setShellExecuteForTest(ShellExecuteFn fn);

}  // namespace vlm
