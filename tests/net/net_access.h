// Test access to the private parts of Net. Shared by every net test: add
// members here instead of defining NetTestAccess again elsewhere.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "net/net.h"

namespace vlm {

struct NetTestAccess {
    // One expiry pass as the hello loop runs it, at the given moment.
    static void expire(Net& n, Clock::time_point now) { n.expire(now); }
    // Moves an entry's last-written time, as if it had been written then.
    static void setLast(Net& n, const std::string& ip, Clock::time_point t) {
        std::lock_guard<std::mutex> lk(n.mu);
        n.peers.at(ip).Last = t;
    }
    static Clock::time_point last(const Net& n, const std::string& ip) {
        std::lock_guard<std::mutex> lk(n.mu);
        return n.peers.at(ip).Last;
    }
    // A datagram as the UDP loop hands it on (without a socket).
    static void datagram(Net& n, std::string_view data, const std::string& from) { n.onDatagram(data, from); }
};

}  // namespace vlm
