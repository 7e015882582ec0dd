// Recipients of a send, before and after a name lookup.
#include "chat/targets.h"

#include "net/pkt.h"
#include "platform/text.h"

namespace vlm {

target targetOf(const Peer& p) { return target{p.IP, p.Key(), p.Port}; }

std::vector<target> targetsOf(const std::vector<Peer>& peers) {
    std::vector<target> out;
    out.reserve(peers.size());
    for (const Peer& p : peers) out.push_back(targetOf(p));
    return out;
}

// The key starts as the lowercased query and takes the key of a known peer at that address. If
// several peers share the address, the last one wins. The port is always kTransferPort.
target lookupTarget(std::string_view query, const std::string& ip, const std::vector<Peer>& peers) {
    target t{ip, toLowerUtf8(query), kTransferPort};
    for (const Peer& p : peers)
        if (p.IP == ip) t.key = p.Key();
    return t;
}

std::string notFoundText(std::string_view query) {
    return "No computer or user named '" + std::string(query) +
           "' was found.\n\nPlease check:\n"
           " - Is Messenger running on the other computer?\n"
           " - Are both computers on the same network (LAN)?\n"
           " - Is Messenger allowed in the Firewall?";
}

std::string searchingText(std::string_view query) { return "Searching for '" + std::string(query) + "'..."; }

// peers() is called only for a send to everybody, and match only for a non-empty query.
Resolution resolveNow(bool sendToAll, std::string_view toText, const PeersFn& peers, const MatchFn& match) {
    Resolution r;
    if (sendToAll) {
        r.targets = targetsOf(peers());
        r.kind = r.targets.empty() ? Resolution::NoneOnline : Resolution::Found;
        // everybody is set only when someone is online, so NoneOnline never carries the everybody
        // flag.
        r.everybody = !r.targets.empty();
        return r;
    }
    r.query = trimSpace(toText);
    if (r.query.empty()) {
        r.kind = Resolution::EmptyQuery;
        return r;
    }
    r.targets = targetsOf(match(r.query));
    // NeedLookup leaves the name search to the caller. The trimmed query is kept in r.query for
    // that search.
    r.kind = r.targets.empty() ? Resolution::NeedLookup : Resolution::Found;
    return r;
}

}  // namespace vlm
