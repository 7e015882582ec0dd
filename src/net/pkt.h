// The one packet record of the wire (discovery datagrams and transfer header
// lines), its JSON form, and the peer-table entry with its peer key.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vlm {

inline constexpr int32_t kTransferPort = 50511;
inline constexpr int32_t kDiscoveryPort = 50510;
inline constexpr const char* kProtoVersion = "1.0";

struct Pkt {
    std::string T;
    std::string ID;
    std::string Host;
    std::string User;
    std::string Nick;
    int32_t Port = 0;
    bool Reply = false;
    std::string Ver;
    std::string Text;
    std::string TS;
    bool BC = false;
    std::string Name;
    int64_t Size = 0;
};

// Compact JSON in field order; empty optional fields left out; < > & U+2028
// U+2029 escaped; invalid UTF-8 written as U+FFFD.
std::string encodePkt(const Pkt& p);
// Strict reading: keys in any letter case, unknown keys ignored, later
// duplicates win; a wrong type or an out-of-range number fails the whole packet.
// null (as the whole text or as a value) sets nothing. On success out is the
// record read, starting from an empty one; on failure out is left untouched.
Error decodePkt(std::string_view json, Pkt& out);

using Clock = std::chrono::steady_clock;

struct Peer {
    std::string IP;
    std::string Host;
    std::string User;
    std::string Nick;
    std::string ID;
    int32_t Port = 0;
    Clock::time_point Last{};

    std::string Key() const;
};

// Lower case (Unicode) of user "@" host: names a person at a computer.
std::string peerKey(std::string_view user, std::string_view host);

}  // namespace vlm
