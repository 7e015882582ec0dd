// Finding peers by a typed name or address: Match over the peer table, and
// Lookup through the system resolver for names no peer answers to.
#include "net/net.h"
#include "platform/text.h"

namespace vlm {

std::vector<Peer> Net::Match(const std::string& text) const {
    const std::string q = toLowerUtf8(trimSpace(text));
    std::vector<Peer> out;
    if (q.empty()) return out;
    // Whole-text comparisons only: no prefixes, substrings or fuzzy matching.
    // Each peer is tested once, so one that matches several ways comes once.
    for (auto& p : Peers()) {
        if (toLowerUtf8(p.Host) == q || toLowerUtf8(p.User) == q || toLowerUtf8(p.Nick) == q || p.IP == q ||
            p.Key() == q)
            out.push_back(std::move(p));
    }
    return out;
}

Error Lookup(const std::string& text, std::string& ip) {
    ip.clear();
    const std::string t = trimSpace(text);
    uint32_t v4;
    if (sock::parseIPv4(t, v4)) {
        ip = sock::formatIPv4(v4);
        return {};
    }
    std::vector<std::string> addrs;
    if (Error e = sock::resolveHost(t, addrs)) return e;
    ip = firstIPv4(addrs);
    if (ip.empty()) return Error("IPv4 address not found");
    return {};
}

}  // namespace vlm
