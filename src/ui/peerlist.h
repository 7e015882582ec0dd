// The peer list as plain data: its rows, order, filter, signature, the To
// box's names and the texts shown. peerlist_win32.cpp only applies them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

struct Peer;

// One line of the peer list: the peer it stands for and the texts it shows.
struct row {
    std::string key;
    std::string ip;
    std::string user;
    std::string host;
    std::string nick;
};

using UnreadMap = std::map<std::string, int>;

// Everything refreshList shows, computed from the peer table.
struct PeerListView {
    std::vector<row> rows;              // filtered, in list order
    std::string sig;                    // compared with listSig
    int online = 0;                     // all peers, filtered or not
    std::vector<std::string> toNames;   // host and user names of all peers, sorted
    std::string comboSig;               // toNames joined with "|"
};

// Sorted by lower-cased Nick+User, ties by address text; filtered by the
// search text (trimmed, lower-cased, found in "nick user host ip").
PeerListView buildPeerList(std::vector<Peer> peers, const UnreadMap& unread, std::string_view search);

int unreadOf(const UnreadMap& unread, const std::string& key);
// The "Name" column: the display name, or the user name when it is empty,
// as "* Bob  (3 new)" while there are unseen items.
std::string rowName(const row& r, int unread);
// The count label, "Online: 5".
std::string onlineText(int n);
// The chat heading's label of a key: display name, user, computer and address
// of the first peer with that key, or the key itself when it is offline.
std::string labelOf(const std::vector<Peer>& peers, const std::string& key);

}  // namespace vlm
