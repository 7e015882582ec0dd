// Discovery and the peer table. Pure decisions on plain data; the table rules
// through real datagrams over loopback: every copy and every stand-in peer
// sits on its own 127.0.0.x address with the same test port, the limited
// broadcast is replaced by a loopback address nobody listens on and the
// interface list by a fixed one, so nothing ever leaves this computer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "net/net.h"
#include "net/net_access.h"

using namespace vlm;
using namespace std::chrono_literals;

namespace {

// ---- helpers ----

struct Ports {
    int udp = 0;
    int tcp = 0;
};

// A UDP and a TCP port free on every address right now.
Ports freePorts() {
    Ports p;
    Error e;
    {
        sock::UdpSocket u = sock::UdpSocket::bind("", 0, e);
        EXPECT_FALSE(e) << e.text();
        p.udp = u.port();
    }
    {
        sock::TcpListener l = sock::TcpListener::listen("", 0, e);
        EXPECT_FALSE(e) << e.text();
        p.tcp = l.port();
    }
    return p;
}

// Native Linux and Windows let sockets on 127.0.0.1 and 127.0.0.2 share a UDP
// port; Wine binds every UDP socket to the wildcard address and cannot. The
// tests that place several computers on loopback addresses need it.
bool loopbackAddressesShareAPort() {
    static const bool ok = [] {
        Error e1, e2;
        sock::UdpSocket a = sock::UdpSocket::bind("127.0.0.1", 0, e1);
        if (e1) return false;
        sock::UdpSocket b = sock::UdpSocket::bind("127.0.0.2", a.port(), e2);
        return !e2;
    }();
    return ok;
}
#define NEEDS_LOOPBACK_ADDRESSES()                                                          \
    if (!loopbackAddressesShareAPort())                                                     \
    GTEST_SKIP() << "this system cannot bind one UDP port on two loopback addresses"

constexpr const char* kNobody = "127.0.0.250";  // stands in for 255.255.255.255

NetOptions loopOptions(const std::string& ip, Ports p) {
    NetOptions o;
    o.bindIP = ip;
    o.udpPort = p.udp;
    o.tcpPort = p.tcp;
    o.helloPause = 20ms;
    o.helloPauses = 1000;  // one announcement at start, the next only after 20 s
    o.limitedBroadcast = kNobody;
    o.interfaces = [] { return std::vector<sock::Interface>{}; };
    return o;
}

bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
    auto end = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::optional<Peer> peerAt(const Net& n, const std::string& ip) {
    for (auto& p : n.Peers())
        if (p.IP == ip) return p;
    return std::nullopt;
}

std::vector<std::string> tableIPs(const Net& n) {
    std::vector<std::string> ips;
    for (auto& p : n.Peers()) ips.push_back(p.IP);
    std::sort(ips.begin(), ips.end());
    return ips;
}

Pkt hello(const std::string& id, const std::string& host, const std::string& user, const std::string& nick,
          bool reply = false) {
    Pkt p;
    p.T = "hello";
    p.ID = id;
    p.Host = host;
    p.User = user;
    p.Nick = nick;
    p.Port = kTransferPort;
    p.Reply = reply;
    p.Ver = kProtoVersion;
    return p;
}

Pkt bye(const std::string& id) {
    Pkt p = hello(id, "h", "u", "n");
    p.T = "bye";
    return p;
}

// A stand-in for another computer: a bare UDP socket on its own loopback
// address and the test's discovery port.
class Fake {
public:
    Fake(std::string ip, int port) : ip_(std::move(ip)), port_(port) {
        Error e;
        s_ = sock::UdpSocket::bind(ip_, port_, e);
        EXPECT_FALSE(e) << ip_ << ": " << e.text();
    }
    const std::string& ip() const { return ip_; }
    void sendRaw(const std::string& payload, const std::string& to = "127.0.0.1") {
        EXPECT_FALSE(s_.sendTo(payload.data(), payload.size(), to, port_));
    }
    void send(const Pkt& p, const std::string& to = "127.0.0.1") { sendRaw(encodePkt(p), to); }
    // The next datagram within wait, decoded, with its sender.
    std::optional<Pkt> next(std::chrono::milliseconds wait, std::string* from = nullptr) {
        std::vector<char> buf(65535);
        size_t n = 0;
        std::string f;
        s_.setReadDeadline(Clock::now() + wait);
        if (s_.recvFrom(buf.data(), buf.size(), n, f)) return std::nullopt;
        Pkt p;
        Error e = decodePkt(std::string_view(buf.data(), n), p);
        EXPECT_FALSE(e) << "undecodable datagram from " << f;
        if (from) *from = f;
        return p;
    }
    // Everything that arrives until a bye has come (or nothing more for wait).
    std::vector<Pkt> untilBye(std::chrono::milliseconds wait = 5s) {
        std::vector<Pkt> got;
        while (auto p = next(wait)) {
            got.push_back(*p);
            if (p->T == "bye") break;
        }
        return got;
    }

private:
    std::string ip_;
    int port_;
    sock::UdpSocket s_;
};

// A started copy on 127.0.0.1 with a PeersChanged counter.
struct Started {
    explicit Started(Ports p) : Started(loopOptions("127.0.0.1", p)) {}
    explicit Started(const NetOptions& o) {
        net = std::make_unique<Net>("0123456789abcdef0123456789abcdef", "HOST-A", "alice", o);
        net->Nick = [] { return std::string("Alice"); };
        net->Ev.PeersChanged = [this] { ++changes; };
        Error e = net->Start();
        EXPECT_FALSE(e) << e.text();
    }
    std::unique_ptr<Net> net;
    std::atomic<int> changes{0};
};

sock::Interface itf(const std::string& name, bool up, bool loopback, std::vector<sock::IfAddr> addrs) {
    sock::Interface i;
    i.name = name;
    i.up = up;
    i.loopback = loopback;
    i.addrs = std::move(addrs);
    return i;
}

sock::IfAddr v4(std::vector<uint8_t> a, std::vector<uint8_t> m) { return {std::move(a), std::move(m)}; }

std::vector<uint8_t> mapped(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, a, b, c, d};
}

}  // namespace

// ---- pure decisions ----

TEST(NetTargets, DirectedBroadcast) {
    struct Case { sock::IfAddr a; const char* want; } cases[] = {
        {v4({192, 168, 1, 20}, {255, 255, 255, 0}), "192.168.1.255"},
        {v4({192, 168, 1, 20}, {255, 255, 255, 255}), "192.168.1.20"},   // /32 gives itself
        {v4({10, 1, 2, 3}, {255, 255, 0, 0}), "10.1.255.255"},
        {v4({172, 16, 5, 9}, {255, 255, 240, 0}), "172.16.15.255"},
        {v4({10, 0, 0, 1}, {0, 0, 0, 0}), "255.255.255.255"},
        {{mapped(192, 168, 7, 7), {255, 255, 255, 0}}, "192.168.7.255"},  // mapped address, 4-byte mask
        {{mapped(192, 168, 7, 7), std::vector<uint8_t>(16, 0xff)}, ""},   // mask not 4 bytes
        {v4({192, 168, 1, 20}, {}), ""},                                  // no mask
        {{{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, std::vector<uint8_t>(16, 0xff)}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(directedBroadcast(c.a), c.want) << sock::formatIP(c.a.addr);
}

TEST(NetTargets, InterfacesGiveBroadcastTargetsAndLocalAddresses) {
    const std::vector<uint8_t> v6(16, 0x20);
    std::vector<sock::Interface> ifs = {
        itf("lo", true, true, {v4({127, 0, 0, 1}, {255, 0, 0, 0})}),
        itf("eth0", true, false, {v4({192, 168, 1, 20}, {255, 255, 255, 0}), {v6, sock::prefixMask(64, 16)}}),
        itf("down0", false, false, {v4({10, 9, 9, 9}, {255, 0, 0, 0})}),
        itf("ppp0", true, false, {v4({10, 64, 0, 7}, {255, 255, 255, 255})}),  // point-to-point counts
        itf("wlan0", true, false, {v4({172, 16, 5, 9}, {255, 255, 240, 0}), v4({192, 168, 50, 1}, {})}),
    };
    EXPECT_EQ(broadcastTargets("255.255.255.255", ifs),
              (std::vector<std::string>{"255.255.255.255", "192.168.1.255", "10.64.0.7", "172.16.15.255"}));
    // Local addresses need a mask, but any mask.
    EXPECT_EQ(localIPv4s(ifs), (std::vector<std::string>{"192.168.1.20", "10.64.0.7", "172.16.5.9"}));
    // No interface at all: the limited broadcast still goes out.
    EXPECT_EQ(broadcastTargets("255.255.255.255", {}), std::vector<std::string>{"255.255.255.255"});
    EXPECT_TRUE(localIPv4s({}).empty());
}

// A copy greeted by address on another subnet hears us only through answers,
// so its hellos are answered every time; hellos from our own subnets only
// while the sender is new, and answers never.
TEST(NetTargets, HellosFromBeyondOurBroadcastsAreAlwaysAnswered) {
    std::vector<sock::Interface> ifs = {
        itf("lo", true, true, {v4({127, 0, 0, 1}, {255, 0, 0, 0})}),
        itf("eth0", true, false, {v4({192, 168, 1, 20}, {255, 255, 255, 0})}),
        itf("down0", false, false, {v4({10, 9, 9, 9}, {255, 0, 0, 0})}),
        itf("ppp0", true, false, {v4({10, 64, 0, 7}, {255, 255, 255, 255})}),
    };
    struct Case { const char* from; bool reached; } cases[] = {
        {"192.168.1.77", true},  {"192.168.1.255", true}, {"127.0.0.9", true},
        {"192.168.2.15", false}, {"10.9.9.1", false},      // the down interface's subnet is not reached
        {"10.64.0.8", false},    {"10.64.0.7", true},      // a /32 reaches only itself
        {"pc-7", true},                                    // not an address: the plain rule
    };
    for (const auto& c : cases) EXPECT_EQ(reachedByBroadcast(c.from, ifs), c.reached) << c.from;
    EXPECT_FALSE(reachedByBroadcast("192.168.1.77", {}));
    EXPECT_TRUE(reachedByBroadcast("127.0.0.2", {}));

    // isNew, isReply, beyond -> answered
    struct Rule { bool isNew, reply, beyond, answered; } rules[] = {
        {true, false, false, true},  {false, false, false, false}, {false, false, true, true},
        {true, true, false, false},  {false, true, true, false},   {true, false, true, true},
    };
    for (const auto& r : rules)
        EXPECT_EQ(answersHello(r.isNew, r.reply, r.beyond), r.answered) << r.isNew << r.reply << r.beyond;
}

TEST(NetTargets, AnnounceTargetsDropDuplicatesAndNonAddresses) {
    struct Case {
        std::vector<std::string> bcast, manual, want;
    } cases[] = {
        {{"255.255.255.255", "192.168.1.255"},
         {"10.0.0.5", "192.168.1.255", "10.0.0.5", "pc-7", "::1", "fe80::1", " 10.0.0.6", "", "10.0.0.7"},
         {"255.255.255.255", "192.168.1.255", "10.0.0.5", "10.0.0.7"}},
        {{"255.255.255.255"}, {}, {"255.255.255.255"}},
        {{"255.255.255.255", "255.255.255.255"}, {"255.255.255.255"}, {"255.255.255.255"}},
        // The mapped form names the same computer as the dotted one.
        {{"255.255.255.255"}, {"::ffff:10.0.0.5", "10.0.0.5"}, {"255.255.255.255", "10.0.0.5"}},
        {{"255.255.255.255"}, {"localhost", "010.0.0.1", "10.0.0.256"}, {"255.255.255.255"}},
    };
    for (const auto& c : cases) EXPECT_EQ(announceTargets(c.bcast, c.manual), c.want);
}

// ---- the table without sockets ----

TEST(NetTable, MeIsTheBasePacket) {
    Ports ports{40001, 40002};
    Net n("0123456789abcdef0123456789abcdef", "PC-7", "bob", loopOptions("127.0.0.1", ports));
    int nickCalls = 0;
    n.Nick = [&] {
        ++nickCalls;
        return std::string("Bob");
    };
    Pkt p = n.me("hello");
    EXPECT_EQ(nickCalls, 1);
    EXPECT_EQ(p.T, "hello");
    EXPECT_EQ(p.ID, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(p.Host, "PC-7");
    EXPECT_EQ(p.User, "bob");
    EXPECT_EQ(p.Nick, "Bob");
    EXPECT_EQ(p.Port, 40002);
    EXPECT_EQ(p.Ver, "1.0");
    EXPECT_FALSE(p.Reply);
    EXPECT_TRUE(p.Text.empty() && p.TS.empty() && p.Name.empty() && !p.BC && p.Size == 0);
    // The program's own copy announces the transfer port.
    Net real("id", "PC-7", "bob");
    EXPECT_EQ(real.me("bye").Port, 50511);
    EXPECT_EQ(real.me("bye").Nick, "");  // no Nick callback
    EXPECT_FALSE(real.isRunning());
}

TEST(NetTable, TouchPeerRaisesOnlyForVisibleChanges) {
    Net n("me", "H", "U");
    int changes = 0;
    n.Ev.PeersChanged = [&] { ++changes; };
    struct Step {
        const char* what;
        std::string host, user, nick, id;
        int32_t port;
        bool isNew, raises;
        int32_t storedPort;
    } steps[] = {
        {"first hello", "PC-7", "bob", "Bob", "id1", 50511, true, true, 50511},
        {"same again", "PC-7", "bob", "Bob", "id1", 50511, false, false, 50511},
        {"restarted: new id and port", "PC-7", "bob", "Bob", "id2", 6000, false, false, 6000},
        {"display name", "PC-7", "bob", "Bobby", "id2", 6000, false, true, 6000},
        {"user name", "PC-7", "rob", "Bobby", "id2", 6000, false, true, 6000},
        {"computer name", "PC-8", "rob", "Bobby", "id2", 6000, false, true, 6000},
        {"letter case only", "pc-8", "rob", "Bobby", "id2", 6000, false, true, 6000},
        {"no port", "pc-8", "rob", "Bobby", "id2", 0, false, false, 50511},
        {"empty display name", "pc-8", "rob", "", "id2", 0, false, true, 50511},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        int before = changes;
        Pkt p = hello(s.id, s.host, s.user, s.nick);
        p.Port = s.port;
        EXPECT_EQ(n.touchPeer(p, "192.168.1.5"), s.isNew);
        EXPECT_EQ(changes - before, s.raises ? 1 : 0);
        auto e = peerAt(n, "192.168.1.5");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->IP, "192.168.1.5");
        EXPECT_EQ(e->Host, s.host);
        EXPECT_EQ(e->User, s.user);
        EXPECT_EQ(e->Nick, s.nick);
        EXPECT_EQ(e->ID, s.id);
        EXPECT_EQ(e->Port, s.storedPort);
    }
    EXPECT_EQ(n.Peers().size(), 1u);
    // Every write renews the time, changed or not.
    auto old = Clock::now() - 30s;
    NetTestAccess::setLast(n, "192.168.1.5", old);
    n.touchPeer(hello("id2", "pc-8", "rob", ""), "192.168.1.5");
    EXPECT_GT(NetTestAccess::last(n, "192.168.1.5"), old);
}

TEST(NetTable, ExpiryRemovesSilentPeersWithOneChange) {
    Net n("me", "H", "U");  // the program's 40 s limit
    int changes = 0;
    n.Ev.PeersChanged = [&] { ++changes; };
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}) n.touchPeer(hello(ip, "h", "u", ""), ip);
    changes = 0;
    const auto t = Clock::now();
    NetTestAccess::setLast(n, "10.0.0.1", t - 50s);
    NetTestAccess::setLast(n, "10.0.0.2", t - 40s - 1ms);
    NetTestAccess::setLast(n, "10.0.0.3", t - 40s);  // exactly the limit: stays
    NetTestAccess::setLast(n, "10.0.0.4", t - 1s);
    NetTestAccess::expire(n, t);
    EXPECT_EQ(tableIPs(n), (std::vector<std::string>{"10.0.0.3", "10.0.0.4"}));
    EXPECT_EQ(changes, 1);  // one for both removed
    NetTestAccess::expire(n, t);
    EXPECT_EQ(changes, 1);  // nothing removed, nothing raised
    NetTestAccess::expire(n, t + 1ms);
    EXPECT_EQ(tableIPs(n), (std::vector<std::string>{"10.0.0.4"}));
    EXPECT_EQ(changes, 2);
}

TEST(NetTable, BadDatagramsChangeNothing) {
    Net n("me", "H", "U");
    int changes = 0;
    n.Ev.PeersChanged = [&] { ++changes; };
    const std::string deep(65535, '[');
    std::string deepObj;
    for (int i = 0; i < 65535; ++i) deepObj += "{\"a\":";
    const std::string cases[] = {
        "",
        std::string("\x00\xff\xfe garbage \x01", 14),
        deep,
        deepObj,
        "{\"t\":\"hello\",\"id\":\"x\",\"extra\":" + deep,
        "{\"t\":\"hello\",\"id\":\"x\",\"port\":\"50511\"}",
        "{\"t\":\"hello\",\"id\":\"x\",\"port\":5000000000}",
        "{\"t\":\"hello\",\"id\":\"x\",\"port\":1.5}",
        "{\"t\":\"hello\",\"id\":\"x\",\"reply\":\"yes\"}",
        "{\"t\":\"hello\",\"id\":7}",
        "{\"t\":[\"hello\"],\"id\":\"x\"}",
        "{\"t\":\"hello\",\"id\":\"x\"",
        "[\"hello\"]",
        "\"hello\"",
        "null",
        "{\"t\":\"msg\",\"id\":\"x\",\"text\":\"hi\"}",   // over UDP: ignored
        "{\"t\":\"file\",\"id\":\"x\",\"name\":\"a\",\"size\":3}",
        "{\"t\":\"ack\",\"id\":\"x\"}",
        "{\"t\":\"HELLO\",\"id\":\"x\"}",                   // kinds are exact
        "{\"t\":\"hello\"}",                                 // no id
        "{\"t\":\"hello\",\"id\":\"me\"}",                   // our own
    };
    for (const auto& c : cases) NetTestAccess::datagram(n, c, "10.0.0.9");
    EXPECT_TRUE(n.Peers().empty());
    EXPECT_EQ(changes, 0);
    // The same reader still takes a good one.
    NetTestAccess::datagram(n, "{\"t\":\"hello\",\"id\":\"x\"}", "10.0.0.9");
    EXPECT_EQ(tableIPs(n), std::vector<std::string>{"10.0.0.9"});
    // ... and a bad bye does not remove it.
    NetTestAccess::datagram(n, "{\"t\":\"bye\",\"id\":\"x\",\"port\":\"1\"}", "10.0.0.9");
    EXPECT_EQ(tableIPs(n), std::vector<std::string>{"10.0.0.9"});
}

// ---- the running copy over loopback ----

TEST(NetLoop, NewHelloIsAnsweredDirectlyOnlyOnce) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    Started a(ports);
    Fake f("127.0.0.2", ports.udp), g("127.0.0.3", ports.udp), s("127.0.0.4", ports.udp);

    f.send(hello("f-id", "PC-F", "fred", "Fred"));
    std::string from;
    auto answer = f.next(10s, &from);
    ASSERT_TRUE(answer);
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(answer->T, "hello");
    EXPECT_TRUE(answer->Reply);
    EXPECT_EQ(answer->ID, a.net->UID);
    EXPECT_EQ(answer->Host, "HOST-A");
    EXPECT_EQ(answer->User, "alice");
    EXPECT_EQ(answer->Nick, "Alice");
    EXPECT_EQ(answer->Port, ports.tcp);
    // Known already: no second answer. An answer from a newcomer: recorded, not answered.
    f.send(hello("f-id", "PC-F", "fred", "Fred"));
    g.send(hello("g-id", "PC-G", "gina", "Gina", true));
    // Datagrams are handled in order, so once s has its answer the others are done.
    s.send(hello("s-id", "PC-S", "sam", ""));
    ASSERT_TRUE(s.next(10s));
    EXPECT_FALSE(f.next(200ms));
    EXPECT_FALSE(g.next(200ms));
    EXPECT_EQ(tableIPs(*a.net), (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    EXPECT_EQ(a.changes, 3);
    auto gp = peerAt(*a.net, "127.0.0.3");
    ASSERT_TRUE(gp);
    EXPECT_EQ(gp->Host, "PC-G");
    EXPECT_EQ(gp->Nick, "Gina");
}

TEST(NetLoop, ByeRemovesAtOnceWithOneChange) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    Started a(ports);  // 40 s limit: only the bye can remove
    Fake f("127.0.0.2", ports.udp), s("127.0.0.3", ports.udp), u("127.0.0.4", ports.udp);
    f.send(hello("f-id", "PC-F", "fred", "Fred"));
    s.send(hello("s-id", "PC-S", "sam", ""));
    ASSERT_TRUE(waitUntil([&] { return a.net->Peers().size() == 2; }));
    EXPECT_EQ(a.changes, 2);

    f.send(bye("f-id"));
    ASSERT_TRUE(waitUntil([&] { return !peerAt(*a.net, "127.0.0.2"); }));
    EXPECT_EQ(a.changes, 3);
    // A bye from an address without an entry raises nothing.
    u.send(bye("u-id"));
    f.send(bye("f-id"));
    s.send(bye("s-id"));  // handled after the two above
    ASSERT_TRUE(waitUntil([&] { return a.net->Peers().empty(); }));
    EXPECT_EQ(a.changes, 4);
}

TEST(NetLoop, SilentPeerExpiresInTheHelloLoop) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    NetOptions o = loopOptions("127.0.0.1", ports);
    o.helloPause = 10ms;
    o.helloPauses = 3;
    o.peerTimeout = 300ms;
    Started a(o);
    Fake f("127.0.0.2", ports.udp), g("127.0.0.3", ports.udp);
    const auto sent = Clock::now();
    f.send(hello("f-id", "PC-F", "fred", "Fred"));
    g.send(hello("g-id", "PC-G", "gina", "Gina"));
    ASSERT_TRUE(waitUntil([&] { return a.net->Peers().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return a.net->Peers().empty(); }));
    // Never before the limit; one change for each arrival, one or two removals
    // (the two may fall into different passes).
    EXPECT_GE(Clock::now() - sent, 300ms);
    EXPECT_GE(a.changes, 3);
    EXPECT_LE(a.changes, 4);
}

TEST(NetLoop, MissingNamesAndPortGetDefaults) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    Started a(ports);
    Fake f("127.0.0.2", ports.udp), g("127.0.0.3", ports.udp);
    f.sendRaw("{\"t\":\"hello\",\"id\":\"0123\"}");
    g.sendRaw("{\"T\":\"hello\",\"ID\":\"0456\",\"HOST\":\"PC-9\",\"User\":\"gina\",\"PORT\":7000}");
    ASSERT_TRUE(f.next(10s));  // still a newcomer: answered
    ASSERT_TRUE(g.next(10s));
    auto p = peerAt(*a.net, "127.0.0.2");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Host, "127.0.0.2");
    EXPECT_EQ(p->User, "?");
    EXPECT_EQ(p->Nick, "");
    EXPECT_EQ(p->ID, "0123");
    EXPECT_EQ(p->Port, 50511);
    EXPECT_EQ(p->Key(), "?@127.0.0.2");
    auto q = peerAt(*a.net, "127.0.0.3");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Host, "PC-9");
    EXPECT_EQ(q->User, "gina");
    EXPECT_EQ(q->Port, 7000);
}

TEST(NetLoop, OwnAndIdlessDatagramsAreIgnored) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    Started a(ports);
    Fake f("127.0.0.2", ports.udp), g("127.0.0.3", ports.udp), s("127.0.0.4", ports.udp), t("127.0.0.5", ports.udp);
    f.send(hello(a.net->UID, "HOST-A", "alice", "Alice"));  // our own, come back
    g.send(hello("", "PC-G", "gina", ""));
    s.send(hello("s-id", "PC-S", "sam", ""));
    ASSERT_TRUE(s.next(10s));
    EXPECT_EQ(tableIPs(*a.net), std::vector<std::string>{"127.0.0.4"});
    EXPECT_FALSE(f.next(100ms));
    EXPECT_FALSE(g.next(100ms));
    // Our own bye does not remove anybody either.
    s.send(bye(a.net->UID));
    t.send(hello("t-id", "PC-T", "tom", ""));
    ASSERT_TRUE(t.next(10s));
    EXPECT_EQ(tableIPs(*a.net), (std::vector<std::string>{"127.0.0.4", "127.0.0.5"}));
    EXPECT_EQ(a.changes, 2);
}

TEST(NetLoop, BadDatagramsDoNotStallTheLoop) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    Started a(ports);
    Fake f("127.0.0.2", ports.udp), s("127.0.0.3", ports.udp);
    // The largest datagram IPv4 carries, all nesting; then the usual suspects.
    f.sendRaw(std::string(65507, '['));
    f.sendRaw("");
    f.sendRaw(std::string("\xff\xfe\x00\x01junk", 8));
    f.sendRaw("{\"t\":\"hello\",\"id\":\"x\",\"port\":\"50511\"}");
    f.sendRaw("{\"t\":\"hello\",\"id\":\"x\",\"nick\":false}");
    f.sendRaw("{\"t\":\"msg\",\"id\":\"x\",\"text\":\"over udp\"}");
    s.send(hello("s-id", "PC-S", "sam", ""));
    ASSERT_TRUE(s.next(10s));  // the loop went on
    EXPECT_EQ(tableIPs(*a.net), std::vector<std::string>{"127.0.0.3"});
    EXPECT_EQ(a.changes, 1);
    EXPECT_FALSE(f.next(100ms));
}

TEST(NetLoop, StopSendsOneByeToEveryTarget) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    Fake f("127.0.0.2", ports.udp), g("127.0.0.3", ports.udp);
    {
        Started a(ports);
        a.net->ManualIPs = [] { return std::vector<std::string>{"127.0.0.2", "127.0.0.3"}; };
        a.net->Refresh();
        std::vector<std::thread> stoppers;
        for (int i = 0; i < 4; ++i) stoppers.emplace_back([&] { a.net->Stop(); });
        for (auto& t : stoppers) t.join();
        EXPECT_FALSE(a.net->isRunning());
        a.net->Stop();
        a.net->Refresh();  // after Stop nothing goes out any more
        a.net->HelloTo("127.0.0.2");
    }  // the destructor stops too
    for (Fake* x : {&f, &g}) {
        SCOPED_TRACE(x->ip());
        std::vector<Pkt> got = x->untilBye();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().T, "bye");
        EXPECT_EQ(got.back().Nick, "Alice");
        for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].T, "hello");
        EXPECT_FALSE(x->next(300ms)) << "something after the bye";
    }
}

TEST(NetLoop, AnnouncementsReachEachTargetOnce) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    // Net on .4; the limited broadcast stands in as .3, an interface whose
    // directed broadcast is .2, and manual addresses that repeat them, name
    // this computer by name, or are IPv6.
    NetOptions o = loopOptions("127.0.0.4", ports);
    o.limitedBroadcast = "127.0.0.3";
    o.interfaces = [] {
        return std::vector<sock::Interface>{
            itf("lo", true, true, {v4({127, 0, 0, 1}, {255, 0, 0, 0})}),
            itf("eth0", true, false, {v4({127, 0, 0, 2}, {255, 255, 255, 255})}),
        };
    };
    Fake one("127.0.0.1", ports.udp), two("127.0.0.2", ports.udp), three("127.0.0.3", ports.udp);
    {
        Net n("0123456789abcdef0123456789abcdef", "HOST-A", "alice", o);
        n.ManualIPs = [] {
            return std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.2", "localhost", "::1",
                                            "::ffff:127.0.0.2", "not an address"};
        };
        EXPECT_EQ(n.broadcastAddrs(), (std::vector<std::string>{"127.0.0.3", "127.0.0.2"}));
        EXPECT_EQ(n.LocalIPs(), std::vector<std::string>{"127.0.0.2"});
        ASSERT_FALSE(n.Start());
        // Start's own announcement first.
        for (Fake* x : {&two, &three}) {
            auto p = x->next(10s);
            ASSERT_TRUE(p) << x->ip();
            EXPECT_EQ(p->T, "hello");
        }
        n.Refresh();
        n.Stop();
    }
    // Then the Refresh and the bye: one each, nothing more.
    for (Fake* x : {&two, &three}) {
        SCOPED_TRACE(x->ip());
        std::vector<Pkt> got = x->untilBye();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].T, "hello");
        EXPECT_EQ(got[1].T, "bye");
        EXPECT_FALSE(x->next(200ms));
    }
    EXPECT_FALSE(one.next(200ms)) << "a host name got a datagram";
}

TEST(NetLoop, HelloToGreetsOneAddress) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    Started a(ports);
    Fake f("127.0.0.2", ports.udp);
    a.net->HelloTo("pc-7");
    a.net->HelloTo("::1");
    a.net->HelloTo("127.0.0.2");
    std::string from;
    auto p = f.next(10s, &from);
    ASSERT_TRUE(p);
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(p->T, "hello");
    EXPECT_FALSE(p->Reply);
    EXPECT_EQ(p->User, "alice");
    EXPECT_FALSE(f.next(200ms));
}

TEST(NetLoop, TwoCopiesSeeEachOtherInOneExchange) {
    NEEDS_LOOPBACK_ADDRESSES();
    Ports ports = freePorts();
    // Each copy's "broadcast" reaches the other; the next periodic hello is
    // 20 s away, so what is seen sooner comes from the start exchange.
    NetOptions ob = loopOptions("127.0.0.2", ports);
    ob.limitedBroadcast = "127.0.0.1";
    NetOptions oa = loopOptions("127.0.0.1", ports);
    oa.limitedBroadcast = "127.0.0.2";
    std::atomic<int> bChanges{0};
    Net b("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "HOST-B", "bob", ob);
    b.Nick = [] { return std::string("Bob"); };
    b.Ev.PeersChanged = [&] { ++bChanges; };
    ASSERT_FALSE(b.Start());  // its first hello finds nobody
    Started a(oa);
    ASSERT_TRUE(waitUntil([&] { return peerAt(*a.net, "127.0.0.2") && peerAt(b, "127.0.0.1"); }, 15s));
    auto pb = peerAt(*a.net, "127.0.0.2");
    EXPECT_EQ(pb->Host, "HOST-B");
    EXPECT_EQ(pb->User, "bob");
    EXPECT_EQ(pb->Nick, "Bob");
    EXPECT_EQ(pb->ID, b.UID);
    EXPECT_EQ(pb->Port, ports.tcp);
    auto pa = peerAt(b, "127.0.0.1");
    EXPECT_EQ(pa->Key(), "alice@host-a");
    EXPECT_EQ(bChanges, 1);
    // A clean stop: the other copy drops the entry at once, long before 40 s.
    a.net->Stop();
    ASSERT_TRUE(waitUntil([&] { return b.Peers().empty(); }));
    EXPECT_EQ(bChanges, 2);
}

// Runs everywhere: the stand-in peer sends from its own port on 127.0.0.1, so
// answers are not seen, but everything the table does with datagrams is.
TEST(NetLoopOneAddress, TableRulesThroughTheSocket) {
    Ports ports = freePorts();
    Started a(ports);
    Error err;
    sock::UdpSocket f = sock::UdpSocket::bind("127.0.0.1", 0, err);
    ASSERT_FALSE(err) << err.text();
    auto send = [&](const std::string& d) { EXPECT_FALSE(f.sendTo(d.data(), d.size(), "127.0.0.1", ports.udp)); };
    send(std::string(65507, '['));
    send("");
    send(std::string("\xff\xfe\x00junk", 7));
    send(encodePkt(hello(a.net->UID, "X", "x", "x")));  // our own
    send("{\"t\":\"hello\",\"id\":\"f-id\"}");
    ASSERT_TRUE(waitUntil([&] { return peerAt(*a.net, "127.0.0.1").has_value(); }));
    auto p = peerAt(*a.net, "127.0.0.1");
    EXPECT_EQ(p->ID, "f-id");
    EXPECT_EQ(p->Host, "127.0.0.1");
    EXPECT_EQ(p->User, "?");
    EXPECT_EQ(p->Port, 50511);
    EXPECT_EQ(a.changes, 1);
    // Same names, new id: updated quietly; then a new display name is a change.
    send(encodePkt(hello("f-id2", "127.0.0.1", "?", "")));
    send(encodePkt(hello("f-id2", "127.0.0.1", "?", "Fred")));
    ASSERT_TRUE(waitUntil([&] { return peerAt(*a.net, "127.0.0.1")->Nick == "Fred"; }));
    EXPECT_EQ(peerAt(*a.net, "127.0.0.1")->ID, "f-id2");
    EXPECT_EQ(a.changes, 2);
    send(encodePkt(bye("f-id2")));
    ASSERT_TRUE(waitUntil([&] { return a.net->Peers().empty(); }));
    EXPECT_EQ(a.changes, 3);
}

TEST(NetStart, SecondStartOnTheSamePortsFails) {
    Ports ports = freePorts();
    Started a(ports);
    ASSERT_TRUE(a.net->isRunning());
    // What the system says about binding that port now.
    Error bindErr;
    sock::UdpSocket probe = sock::UdpSocket::bind("127.0.0.1", ports.udp, bindErr);
    ASSERT_TRUE(bindErr);

    Net second("ffffffffffffffffffffffffffffffff", "HOST-A", "alice", loopOptions("127.0.0.1", ports));
    Error e = second.Start();
    ASSERT_TRUE(e);
    const std::string prefix = "UDP port " + std::to_string(ports.udp) + ": ";
    EXPECT_EQ(e.text(), prefix + bindErr.text());
    EXPECT_GT(e.text().size(), prefix.size() + std::string("bind: ").size()) << e.text();
    EXPECT_FALSE(second.isRunning());
    second.Stop();  // not running: nothing to do, nothing sent
}

TEST(NetStart, TcpPortTakenClosesTheUdpPortAgain) {
    Ports ports = freePorts();
    Error err;
    sock::TcpListener holder = sock::TcpListener::listen("127.0.0.1", ports.tcp, err);
    ASSERT_FALSE(err) << err.text();
    {
        Net n("id", "H", "U", loopOptions("127.0.0.1", ports));
        Error e = n.Start();
        ASSERT_TRUE(e);
        const std::string prefix = "TCP port " + std::to_string(ports.tcp) + ": bind: ";
        EXPECT_EQ(e.text().compare(0, prefix.size(), prefix), 0) << e.text();
        EXPECT_FALSE(n.isRunning());
        // Nothing stays open: the UDP port is free again at once.
        sock::UdpSocket u = sock::UdpSocket::bind("127.0.0.1", ports.udp, err);
        EXPECT_FALSE(err) << err.text();
    }
}

TEST(NetStart, StopReleasesBothPorts) {
    Ports ports = freePorts();
    {
        Started a(ports);
        a.net->Stop();
        Error err;
        sock::UdpSocket u = sock::UdpSocket::bind("127.0.0.1", ports.udp, err);
        EXPECT_FALSE(err) << err.text();
        sock::TcpListener l = sock::TcpListener::listen("127.0.0.1", ports.tcp, err);
        EXPECT_FALSE(err) << err.text();
    }
}
