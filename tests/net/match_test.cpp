// Finding peers by a typed text (Match over the table) and turning a name or
// address into one IPv4 address (Lookup). No name here ever leaves this
// computer: the resolver only sees numeric texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/net.h"

using namespace vlm;

namespace {

Pkt hello(const std::string& host, const std::string& user, const std::string& nick) {
    Pkt p;
    p.T = "hello";
    p.ID = "id-" + user + "-" + host;
    p.Host = host;
    p.User = user;
    p.Nick = nick;
    return p;
}

std::vector<std::string> ips(std::vector<Peer> ps) {
    std::vector<std::string> out;
    for (auto& p : ps) out.push_back(p.IP);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(Match, NamesAddressesAndKeysOfOnePeer) {
    Net n("me", "H", "U");
    n.touchPeer(hello("PC-7", "bob", "Bob Smith"), "192.168.1.5");
    n.touchPeer(hello("PC-8", "carol", "Carol"), "192.168.1.6");
    struct Case { const char* text; std::vector<std::string> want; } cases[] = {
        {"bob", {"192.168.1.5"}},
        {"BOB", {"192.168.1.5"}},
        {"pc-7", {"192.168.1.5"}},
        {"PC-7", {"192.168.1.5"}},
        {"Bob Smith", {"192.168.1.5"}},
        {"bob smith", {"192.168.1.5"}},
        {"192.168.1.5", {"192.168.1.5"}},
        {"bob@pc-7", {"192.168.1.5"}},
        {"BOB@PC-7", {"192.168.1.5"}},
        {"  bob  ", {"192.168.1.5"}},
        {"\tBob Smith\r\n", {"192.168.1.5"}},
        {" 192.168.1.5 ", {"192.168.1.5"}},
        {"\xE3\x80\x80" "bob@pc-7" "\xE3\x80\x80", {"192.168.1.5"}},  // ideographic spaces
        {"carol", {"192.168.1.6"}},
        // No prefixes, substrings or near misses.
        {"bo", {}},
        {"smith", {}},
        {"pc", {}},
        {"192.168.1", {}},
        {"bob@pc-", {}},
        {"Bob  Smith", {}},
        {"pc-7@bob", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ips(n.Match(c.text)), c.want) << "'" << c.text << "'";
}

TEST(Match, EveryPeerTheTextNamesOnce) {
    Net n("me", "H", "U");
    n.touchPeer(hello("ALICE", "bob", "Bob"), "10.0.0.1");     // computer named alice
    n.touchPeer(hello("PC-2", "alice", "Ally"), "10.0.0.2");    // user named alice
    n.touchPeer(hello("PC-3", "dave", "dave"), "10.0.0.3");     // display name equals user name
    n.touchPeer(hello("PC-4", "erin", "Dave"), "10.0.0.4");     // another Dave by display name
    n.touchPeer(hello("PC-5", "frank", "Frank"), "10.0.0.5");   // one computer heard on two addresses
    n.touchPeer(hello("PC-5", "frank", "Frank"), "10.0.0.6");
    n.touchPeer(hello("10.0.0.8", "?", ""), "10.0.0.8");        // defaults of an empty hello
    n.touchPeer(hello("Ünal-PC", "ÄNNE", "Änne"), "10.0.0.9");
    struct Case { const char* text; std::vector<std::string> want; } cases[] = {
        {"alice", {"10.0.0.1", "10.0.0.2"}},
        {"dave", {"10.0.0.3", "10.0.0.4"}},
        {"DAVE@PC-3", {"10.0.0.3"}},
        {"frank@pc-5", {"10.0.0.5", "10.0.0.6"}},
        {"pc-5", {"10.0.0.5", "10.0.0.6"}},
        {"10.0.0.6", {"10.0.0.6"}},
        {"?@10.0.0.8", {"10.0.0.8"}},
        {"10.0.0.8", {"10.0.0.8"}},
        {"änne@ünal-pc", {"10.0.0.9"}},  // Unicode lower case, not only ASCII
        {"ÄNNE", {"10.0.0.9"}},
        {"?", {"10.0.0.8"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ips(n.Match(c.text)), c.want) << c.text;
    // Copies: changing them does not touch the table.
    auto got = n.Match("dave");
    ASSERT_EQ(got.size(), 2u);
    got[0].Nick = "changed";
    for (auto& p : n.Peers()) EXPECT_NE(p.Nick, "changed");
}

TEST(Match, EmptyTableMatchesNothing) {
    Net n("me", "H", "U");
    EXPECT_TRUE(n.Match("bob").empty());
    EXPECT_TRUE(n.Match("").empty());
}

TEST(Lookup, AddressesAnswerWithoutTheResolver) {
    struct Case { const char* text; const char* want; } cases[] = {
        {"10.0.0.5", "10.0.0.5"},
        {"  10.0.0.5\t", "10.0.0.5"},
        {"::ffff:10.0.0.5", "10.0.0.5"},
        {"::FFFF:a00:5", "10.0.0.5"},
        {" ::ffff:192.168.1.5 ", "192.168.1.5"},
    };
    for (const auto& c : cases) {
        std::string ip = "stale";
        Error e = Lookup(c.text, ip);
        EXPECT_FALSE(e) << c.text << ": " << e.text();
        EXPECT_EQ(ip, c.want) << c.text;
    }
}

TEST(Lookup, IPv6OnlyAnswersAreNotFound) {
    // IPv6 texts go through the resolver, which answers them itself.
    for (const char* text : {"::1", "fe80::1", " 2001:db8::7 ", "::"}) {
        std::string ip = "stale";
        Error e = Lookup(text, ip);
        ASSERT_TRUE(e) << text;
        EXPECT_EQ(e.text(), "IPv4 address not found") << text;
        EXPECT_EQ(ip, "") << text;
    }
}

TEST(Lookup, ResolverErrorIsPassedOnUnchanged) {
    std::vector<std::string> addrs;
    Error direct = sock::resolveHost("", addrs);
    ASSERT_TRUE(direct);
    std::string ip = "stale";
    Error e = Lookup(" \t ", ip);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.text(), direct.text());
    EXPECT_EQ(ip, "");
}

TEST(Lookup, FirstIPv4OfTheResolversAnswer) {
    struct Case { std::vector<std::string> addrs; const char* want; } cases[] = {
        {{"::1", "10.0.0.5", "10.0.0.6"}, "10.0.0.5"},  // IPv6 first, then IPv4
        {{"10.0.0.7", "::1"}, "10.0.0.7"},
        {{"fe80::1", "::ffff:10.0.0.8"}, "10.0.0.8"},  // mapped counts as IPv4
        {{"::1", "fe80::1"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(firstIPv4(c.addrs), c.want);
}
