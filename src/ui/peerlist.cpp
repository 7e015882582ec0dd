// The peer list's rows, order, filter, signature and To-box names.
#include "ui/peerlist.h"

#include <algorithm>
#include <set>
#include <utility>

#include "net/pkt.h"
#include "platform/text.h"

namespace vlm {

int unreadOf(const UnreadMap& unread, const std::string& key) {
    auto it = unread.find(key);
    return it == unread.end() ? 0 : it->second;
}

PeerListView buildPeerList(std::vector<Peer> peers, const UnreadMap& unread, std::string_view search) {
    PeerListView v;
    v.online = static_cast<int>(peers.size());

    // Sort keys computed once per peer, not once per comparison.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(peers.size());
    for (size_t i = 0; i < peers.size(); ++i) order.emplace_back(toLowerUtf8(peers[i].Nick + peers[i].User), i);
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return peers[a.second].IP < peers[b.second].IP;
    });

    const std::string filter = toLowerUtf8(trimSpace(search));
    std::set<std::string> names;
    for (const auto& [sortKey, i] : order) {
        const Peer& p = peers[i];
        // The To box offers every peer, whatever the filter.
        names.insert(p.Host);
        names.insert(p.User);
        // A search of only spaces trims to empty and keeps every row.
        if (!filter.empty()) {
            const std::string hay = toLowerUtf8(p.Nick + " " + p.User + " " + p.Host + " " + p.IP);
            if (hay.find(filter) == std::string::npos) continue;
        }
        row r{p.Key(), p.IP, p.User, p.Host, p.Nick};
        // Each shown row adds its key, IP, nick and unread count in list order, so a new unread
        // count, a reorder or a filter change alters sig and makes refreshList rebuild the list.
        v.sig += r.key + "|" + r.ip + "|" + r.nick + "|" + std::to_string(unreadOf(unread, r.key)) + ";";
        v.rows.push_back(std::move(r));
    }

    std::vector<std::pair<std::string, std::string>> byLower;
    byLower.reserve(names.size());
    // The set already dropped duplicates, such as a user name equal to another peer's host name,
    // but ordered them by bytes; sorting the lower-cased pairs gives a case-blind order.
    for (const auto& n : names) byLower.emplace_back(toLowerUtf8(n), n);
    std::sort(byLower.begin(), byLower.end());  // names equal but for case: by their bytes
    for (auto& [lower, n] : byLower) {
        // The separator goes between names, so names a and B give "a|B".
        if (!v.toNames.empty()) v.comboSig += "|";
        v.comboSig += n;
        v.toNames.push_back(std::move(n));
    }
    return v;
}

// A count of zero or below shows the bare name.
std::string rowName(const row& r, int unread) {
    const std::string& name = r.nick.empty() ? r.user : r.nick;
    if (unread > 0) return "* " + name + "  (" + std::to_string(unread) + " new)";
    return name;
}

std::string onlineText(int n) { return "Online: " + std::to_string(n); }

std::string labelOf(const std::vector<Peer>& peers, const std::string& key) {
    for (const Peer& p : peers) {
        if (p.Key() != key) continue;
        const std::string& name = p.Nick.empty() ? p.User : p.Nick;
        return name + "   (User: " + p.User + "  |  Computer: " + p.Host + "  |  " + p.IP + ")";
    }
    return key;
}

}  // namespace vlm
