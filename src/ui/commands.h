// Decisions of the menu commands that need no window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlm {

inline constexpr size_t kMaxNickCodePoints = 40;

// The display name a typed text gives: white space trimmed at both ends, cut to
// its first 40 code points; nullopt when nothing is left (the name stays).
std::optional<std::string> displayNameFrom(std::string_view typed);

// The text of the header label that names this copy.
std::string meLabel(std::string_view nick, std::string_view user, std::string_view host);

}  // namespace vlm
