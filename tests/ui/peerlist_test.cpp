// The peer list as data: order, filter, signature, row texts, To-box names, labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/pkt.h"
#include "ui/peerlist.h"

using namespace vlm;

namespace {

// Builds a peer with a fixed port and leaves Last at its default, which the signature test later
// changes.
Peer peer(std::string ip, std::string user, std::string host, std::string nick) {
    Peer p;
    p.IP = std::move(ip);
    p.User = std::move(user);
    p.Host = std::move(host);
    p.Nick = std::move(nick);
    p.Port = 50511;
    return p;
}

// Reduces a view to its row addresses in order, which is all the order and filter tests compare.
std::vector<std::string> ips(const PeerListView& v) {
    std::vector<std::string> out;
    for (const auto& r : v.rows) out.push_back(r.ip);
    return out;
}

// Five computers, given in no particular order, as the peer table copy is.
std::vector<Peer> five() {
    // One peer has an empty display name, and one has a display name equal to its user name; the
    // ordering and filter cases rely on both.
    return {
        peer("192.168.1.20", "carol", "PC-20", "Carol"),
        peer("192.168.1.7", "bob", "PC-7", "Bob"),
        peer("10.0.0.9", "dave", "HR-9", ""),
        peer("192.168.1.3", "ana", "PC-3", "ana"),
        peer("10.0.0.10", "erin", "HR-10", "Erin"),
    };
}

}  // namespace

// Rows are ordered by display name joined to user name and lower-cased, then by address text. For
// five(), the keys are anaana, bobbob, carolcarol, dave and erinerin, which gives the first
// expected order.
TEST(PeerList, OrderByNameThenAddressText) {
    struct Case { const char* what; std::vector<Peer> in; std::vector<std::string> want; } cases[] = {
        {"display name + user, lower-cased", five(),
         {"192.168.1.3", "192.168.1.7", "192.168.1.20", "10.0.0.9", "10.0.0.10"}},
        // Equal name and user: address text decides, so 10.0.0.10 comes before 10.0.0.9.
        {"ties by address text",
         {peer("10.0.0.9", "bob", "A", "Bob"), peer("10.0.0.10", "bob", "B", "Bob"), peer("10.0.0.100", "bob", "C", "Bob")},
         {"10.0.0.10", "10.0.0.100", "10.0.0.9"}},
        // Nick and user are joined without a separator: "al"+"ice" = "a"+"lice".
        {"joined without separator",
         {peer("10.0.0.2", "lice", "A", "A"), peer("10.0.0.1", "ice", "B", "al")},
         {"10.0.0.1", "10.0.0.2"}},
        {"letter case does not count",
         {peer("10.0.0.1", "zed", "A", "ZED"), peer("10.0.0.2", "amy", "B", "amy"), peer("10.0.0.3", "Bo", "C", "")},
         {"10.0.0.2", "10.0.0.3", "10.0.0.1"}},
        {"empty display name sorts by user", {peer("10.0.0.1", "zoe", "A", ""), peer("10.0.0.2", "al", "B", "")},
         {"10.0.0.2", "10.0.0.1"}},
        {"none", {}, {}},
    };
    // Each call uses an empty unread map and an empty filter, so order is the only thing tested.
    for (const auto& c : cases) EXPECT_EQ(ips(buildPeerList(c.in, {}, "")), c.want) << c.what;
}

// The filter narrows the rows only. The online count stays 5, and the To box keeps all 10 distinct
// names (5 users and 5 computers) for every filter.
TEST(PeerList, FilterKeepsTheCountAndTheToBoxWhole) {
    struct Case { const char* filter; std::vector<std::string> want; } cases[] = {
        {"", {"192.168.1.3", "192.168.1.7", "192.168.1.20", "10.0.0.9", "10.0.0.10"}},
        {"192.168.1", {"192.168.1.3", "192.168.1.7", "192.168.1.20"}},  // address prefix
        {"10.0.0", {"10.0.0.9", "10.0.0.10"}},
        {"BOB", {"192.168.1.7"}},                                        // letter case
        {"  pc-2 \t", {"192.168.1.20"}},                                 // blanks around
        {"hr-", {"10.0.0.9", "10.0.0.10"}},                              // computer name
        {"dave", {"10.0.0.9"}},                                          // user, empty display name
        {"carol pc", {"192.168.1.20"}},                                  // across fields, as joined
        {"ol pc-20 192.168.1.20", {"192.168.1.20"}},
        {"bob  pc", {}},                                                 // two blanks are not one
        {"nobody", {}},
    };
    // Blanks around the filter are dropped but blanks inside it are kept. A filter such as "carol
    // pc" therefore matches the peer's fields joined by single blanks, while "bob  pc", with two
    // blanks, matches nothing.
    for (const auto& c : cases) {
        PeerListView v = buildPeerList(five(), {}, c.filter);
        EXPECT_EQ(ips(v), c.want) << c.filter;
        EXPECT_EQ(v.online, 5) << c.filter;
        EXPECT_EQ(onlineText(v.online), "Online: 5");
        EXPECT_EQ(v.toNames.size(), 10u) << c.filter;
    }
}

// The key is user and computer name joined by '@' and lower-cased, so a mixed-case user and
// computer give an all-lower-case key. The row texts themselves keep their case.
TEST(PeerList, RowsCarryThePeersTexts) {
    PeerListView v = buildPeerList({peer("10.0.0.7", "Bob", "PC-7", "Bobby")}, {}, "");
    ASSERT_EQ(v.rows.size(), 1u);
    const row& r = v.rows[0];
    EXPECT_EQ(r.key, "bob@pc-7");
    EXPECT_EQ(r.ip, "10.0.0.7");
    EXPECT_EQ(r.user, "Bob");
    EXPECT_EQ(r.host, "PC-7");
    EXPECT_EQ(r.nick, "Bobby");
}

// rowName adds the star and the count only when unread is above zero; zero or a negative count
// shows the plain name. An empty display name falls back to the user name.
TEST(PeerList, NameColumn) {
    struct Case { row r; int unread; std::string want; } cases[] = {
        {{"bob@pc-7", "10.0.0.7", "bob", "PC-7", "Bob"}, 3, "* Bob  (3 new)"},
        {{"bob@pc-7", "10.0.0.7", "bob", "PC-7", "Bob"}, 0, "Bob"},
        {{"bob@pc-7", "10.0.0.7", "bob", "PC-7", ""}, 0, "bob"},             // user stands in
        {{"bob@pc-7", "10.0.0.7", "bob", "PC-7", ""}, 12, "* bob  (12 new)"},
        {{"bob@pc-7", "10.0.0.7", "bob", "PC-7", "Bob"}, -1, "Bob"},
    };
    for (const auto& c : cases) EXPECT_EQ(rowName(c.r, c.unread), c.want);
}

// The signature has one entry per shown row, written as key, address, display name and unread
// count joined by '|' and ended by ';'. A list is rebuilt only when this text changes.
TEST(PeerList, SignatureChangesOnlyWithWhatIsShown) {
    const UnreadMap none;
    const std::string base = buildPeerList(five(), none, "").sig;
    EXPECT_EQ(buildPeerList({peer("10.0.0.7", "Bob", "PC-7", "Bobby")}, {{"bob@pc-7", 2}}, "").sig,
              "bob@pc-7|10.0.0.7|Bobby|2;");

    // The same table in another order, or with newer last-seen times: same signature.
    std::vector<Peer> again = five();
    std::reverse(again.begin(), again.end());
    // Last-seen times and input order are not part of the signature, so a reversed table with
    // fresh times must give the same text.
    for (auto& p : again) p.Last = Clock::now();
    EXPECT_EQ(buildPeerList(again, none, "").sig, base);
    // Unread counts for keys with no row are ignored.
    EXPECT_EQ(buildPeerList(five(), {{"nobody@x", 4}}, "").sig, base);  // unread of a peer not listed

    struct Change { const char* what; std::vector<Peer> peers; UnreadMap unread; std::string filter; } changes[] = {
        {"display name", [] { auto v = five(); v[1].Nick = "Robert"; return v; }(), none, ""},
        {"address", [] { auto v = five(); v[1].IP = "192.168.1.8"; return v; }(), none, ""},
        {"unread", five(), {{"bob@pc-7", 1}}, ""},
        {"a peer gone", [] { auto v = five(); v.pop_back(); return v; }(), none, ""},
        {"filter", five(), none, "bob"},
    };
    // Each change alters something shown (a name, an address, a count, a row, or the filtered
    // set), so each must change the signature.
    for (const auto& c : changes) EXPECT_NE(buildPeerList(c.peers, c.unread, c.filter).sig, base) << c.what;
}

// To-box names are the distinct user and computer names, sorted without regard to case. Duplicates
// are removed only on an exact match, so names differing only in case are both kept. comboSig
// joins the names with '|'.
TEST(PeerList, ToBoxNames) {
    struct Case { const char* what; std::vector<Peer> in; std::vector<std::string> want; std::string sig; } cases[] = {
        {"none", {}, {}, ""},
        {"hosts and users, sorted without regard to case",
         {peer("10.0.0.1", "bob", "PC-7", "Bob"), peer("10.0.0.2", "Ana", "hr-1", "")},
         {"Ana", "bob", "hr-1", "PC-7"}, "Ana|bob|hr-1|PC-7"},
        // A computer named like another one's user: offered once.
        {"shared name once", {peer("10.0.0.1", "frontdesk", "PC-1", ""), peer("10.0.0.2", "ana", "frontdesk", "")},
         {"ana", "frontdesk", "PC-1"}, "ana|frontdesk|PC-1"},
        {"one computer on two addresses", {peer("10.0.0.1", "bob", "PC-7", ""), peer("10.0.0.2", "bob", "PC-7", "")},
         {"bob", "PC-7"}, "bob|PC-7"},
        {"kept as sent", {peer("10.0.0.1", "Bob", "pc-7", ""), peer("10.0.0.2", "bob", "PC-8", "")},
         {"Bob", "bob", "pc-7", "PC-8"}, "Bob|bob|pc-7|PC-8"},
    };
    for (const auto& c : cases) {
        PeerListView v = buildPeerList(c.in, {}, "");
        EXPECT_EQ(v.toNames, c.want) << c.what;
        EXPECT_EQ(v.comboSig, c.sig) << c.what;
    }
}

// Even with a filter, an empty table gives no rows, an empty signature, a count of 0 and no To-box
// names.
TEST(PeerList, EmptyTable) {
    PeerListView v = buildPeerList({}, {}, "anything");
    EXPECT_TRUE(v.rows.empty());
    EXPECT_EQ(v.sig, "");
    EXPECT_EQ(onlineText(v.online), "Online: 0");
    EXPECT_TRUE(v.toNames.empty());
}

// labelOf returns the label of the first peer whose key equals the given key, and the key itself
// when none does. The lookup is exact, so a mixed-case key never matches the lower-case keys.
TEST(PeerList, LabelOf) {
    const std::vector<Peer> peers = {
        peer("10.0.0.7", "Bob", "PC-7", "Bobby"),
        peer("10.0.0.8", "ana", "PC-3", ""),
        peer("10.0.0.9", "Bob", "PC-7", "Second"),  // same person heard on a second address
    };
    struct Case { std::string key, want; } cases[] = {
        {"bob@pc-7", "Bobby   (User: Bob  |  Computer: PC-7  |  10.0.0.7)"},  // the first match
        {"ana@pc-3", "ana   (User: ana  |  Computer: PC-3  |  10.0.0.8)"},
        {"carol@pc-9", "carol@pc-9"},                                     // offline: the key itself
        {"Bob@PC-7", "Bob@PC-7"},                                         // keys are lower case
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(labelOf(peers, c.key), c.want) << c.key;
}
