// Who makes the program and how to reach them: the one place these texts live.
// The address, web site and phone number are placeholders, not real contacts.
#pragma once

#include <string>

namespace vlm {

inline constexpr const char* kAppTitle = "Velmora LAN Messenger";
inline constexpr const char* kAppVersion = "1.0";
inline constexpr const char* kMakerName = "Velmora Infotech";
inline constexpr const char* kMakerAddress = "1 Example Street, Sampletown 00000 (placeholder address)";
inline constexpr const char* kMakerWeb = "www.velmora-infotech.example";
inline constexpr const char* kMakerPhone = "+1 555 0100";

// First text of the status line: name, web site and phone.
std::string makerLine();
// Text of the About box; recvDir is the received-files folder.
std::string aboutText(const std::string& recvDir);

}  // namespace vlm
