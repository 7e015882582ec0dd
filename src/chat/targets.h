// Whom a send goes to: the recipients from "Send to All", from the names in
// the To box, or from a background name lookup, and the texts shown when
// nobody can be found. targets_win32.cpp asks the window and shows the boxes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

struct Peer;

// One recipient of a send.
struct target {
    std::string ip;    // dotted IPv4; used to connect and shown in failure lines
    std::string key;   // peer key of the conversation the send is filed under
    int port = 0;      // 0 stands for the transfer port
};

target targetOf(const Peer& p);
std::vector<target> targetsOf(const std::vector<Peer>& peers);
// The one recipient found by a lookup of `query` at address `ip`: filed under
// the key of a peer already at that address (the last one in `peers` wins),
// else under the query in lower case, so a name that resolves to a listed
// computer continues that computer's conversation.
target lookupTarget(std::string_view query, const std::string& ip, const std::vector<Peer>& peers);

inline constexpr std::string_view kNoneOnlineText = "No computer is online right now.";
inline constexpr std::string_view kEmptyToText =
    "Type a Computer Name or User Name in 'To', or select a user from the list.\n"
    "(To send to everyone, tick 'Send to All'.)";
std::string notFoundText(std::string_view query);
std::string searchingText(std::string_view query);

// The part of choosing recipients that needs no waiting.
struct Resolution {
    enum Kind { NoneOnline, EmptyQuery, Found, NeedLookup };
    Kind kind = EmptyQuery;
    std::vector<target> targets;  // Found: never empty
    bool everybody = false;       // the list came from "Send to All"
    std::string query;            // the To text, trimmed
};

using PeersFn = std::function<std::vector<Peer>()>;
using MatchFn = std::function<std::vector<Peer>(const std::string& query)>;

// With "Send to All" everybody in the table (the To box is not looked at);
// otherwise every peer the trimmed To text names, or a lookup when none does.
Resolution resolveNow(bool sendToAll, std::string_view toText, const PeersFn& peers, const MatchFn& match);

}  // namespace vlm
