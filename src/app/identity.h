// Who this copy is: user name, computer name and the id made at each start.
#pragma once

#include <string>

namespace vlm {

// "USERNAME", or "user" when it is empty or missing.
std::string userName();
// "COMPUTERNAME", or the system's host name (empty on failure).
std::string hostName();
// 16 secure random bytes as 32 lowercase hexadecimal digits.
std::string newUID();
// True when any argument after the program name is "/tray" or "-tray" (any case).
bool isTrayStart(int argc, const char* const* argv);

}  // namespace vlm
