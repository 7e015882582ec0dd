// Recipients: "Send to All", names in the To box, and the result of a lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/targets.h"
#include "net/pkt.h"

using namespace vlm;

namespace {

Peer peer(std::string ip, std::string user, std::string host, int port = 50511, std::string nick = "") {
    Peer p;
    p.IP = std::move(ip);
    p.User = std::move(user);
    p.Host = std::move(host);
    p.Nick = std::move(nick);
    p.Port = port;
    return p;
}

std::string show(const std::vector<target>& ts) {
    std::string s;
    for (const auto& t : ts) s += t.ip + "|" + t.key + "|" + std::to_string(t.port) + ";";
    return s;
}

struct Calls {
    int peers = 0;
    std::vector<std::string> queries;
};

}  // namespace

TEST(Targets, FromPeersKeepOrderKeyAndAnnouncedPort) {
    std::vector<Peer> ps = {peer("10.0.0.3", "Ana", "PC-3", 50511), peer("10.0.0.1", "bob", "Pc-7", 6000),
                            peer("10.0.0.2", "ÉVA", "KONTOR", 50511)};
    EXPECT_EQ(show(targetsOf(ps)), "10.0.0.3|ana@pc-3|50511;10.0.0.1|bob@pc-7|6000;10.0.0.2|éva@kontor|50511;");
}

TEST(Targets, ResolveTable) {
    const std::vector<Peer> table = {peer("10.0.0.1", "bob", "PC-7", 50511), peer("10.0.0.2", "bob", "PC-8", 7000),
                                     peer("10.0.0.3", "ana", "PC-3", 50511)};
    struct Case {
        bool all;
        const char* to;
        std::vector<Peer> peers;
        Resolution::Kind kind;
        bool everybody;
        const char* targets;
        const char* query;   // what reached Match, if anything
    } cases[] = {
        // "Send to All" ignores the To box, whatever it holds.
        {true, "", table, Resolution::Found, true,
         "10.0.0.1|bob@pc-7|50511;10.0.0.2|bob@pc-8|7000;10.0.0.3|ana@pc-3|50511;", nullptr},
        {true, "ana", table, Resolution::Found, true,
         "10.0.0.1|bob@pc-7|50511;10.0.0.2|bob@pc-8|7000;10.0.0.3|ana@pc-3|50511;", nullptr},
        {true, "ana", {}, Resolution::NoneOnline, false, "", nullptr},
        // Empty or blank To box: nobody asked.
        {false, "", table, Resolution::EmptyQuery, false, "", nullptr},
        {false, " \t\r\n ", table, Resolution::EmptyQuery, false, "", nullptr},
        // A user name shared by two computers: both, not everybody.
        {false, "  bob  ", table, Resolution::Found, false, "10.0.0.1|bob@pc-7|50511;10.0.0.2|bob@pc-8|7000;", "bob"},
        // Nobody in the table by that name: a lookup of the trimmed text.
        {false, " Server.Corp.Example ", table, Resolution::NeedLookup, false, "", "Server.Corp.Example"},
    };
    for (const auto& c : cases) {
        Calls calls;
        PeersFn peers = [&] {
            ++calls.peers;
            return c.peers;
        };
        MatchFn match = [&](const std::string& q) {
            calls.queries.push_back(q);
            std::vector<Peer> out;
            for (const Peer& p : c.peers)
                if (p.User == q) out.push_back(p);
            return out;
        };
        Resolution r = resolveNow(c.all, c.to, peers, match);
        std::string what = std::string(c.all ? "all " : "") + "'" + c.to + "'";
        EXPECT_EQ(r.kind, c.kind) << what;
        EXPECT_EQ(r.everybody, c.everybody) << what;
        EXPECT_EQ(show(r.targets), c.targets) << what;
        if (c.query) {
            ASSERT_EQ(calls.queries.size(), 1u) << what;
            EXPECT_EQ(calls.queries[0], c.query) << what;
            EXPECT_EQ(r.query, c.query) << what;
        } else {
            EXPECT_TRUE(calls.queries.empty()) << what;
        }
        EXPECT_EQ(calls.peers, c.all ? 1 : 0) << what;
    }
}

TEST(Targets, AfterLookupTable) {
    const std::vector<Peer> table = {peer("192.168.1.5", "bob", "PC-7", 6000), peer("192.168.1.9", "ana", "PC-3"),
                                     peer("192.168.1.5", "carol", "PC-7B")};
    struct Case {
        const char* query;
        const char* ip;
        const char* want;
    } cases[] = {
        // An address nobody in the table has: the typed text, lower-cased, on the transfer port.
        {"10.1.2.3", "10.1.2.3", "10.1.2.3|10.1.2.3|50511;"},
        // A name known to the resolver only.
        {"FileServer.Corp", "10.9.9.9", "10.9.9.9|fileserver.corp|50511;"},
        {"ÅRHUS-PC", "10.9.9.8", "10.9.9.8|århus-pc|50511;"},
        // The full name of a listed computer: that computer's conversation; the
        // last of two entries at the address wins; the port is always 50511.
        {"pc-3.corp.example", "192.168.1.9", "192.168.1.9|ana@pc-3|50511;"},
        {"PC-7.corp.example", "192.168.1.5", "192.168.1.5|carol@pc-7b|50511;"},
        // Exact address match only.
        {"x", "192.168.1.50", "192.168.1.50|x|50511;"},
    };
    for (const auto& c : cases) EXPECT_EQ(show({lookupTarget(c.query, c.ip, table)}), c.want) << c.query;
}
