// The tray icon's texts as plain data: the tool tip and the balloon text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlm {

inline constexpr size_t kBalloonChars = 200;   // code points shown before "..."

// "Velmora LAN Messenger - " and the display name.
std::string trayTip(std::string_view nick);
// The text of a balloon: more than 200 characters are cut to 200 and "...".
std::string balloonText(std::string_view text);

}  // namespace vlm
