// The socket layer over loopback: address texts, TCP streams with deadlines,
// exclusive binds, waking blocked calls, UDP datagrams and interfaces.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/socket.h"

using namespace vlm;
using namespace vlm::sock;
using namespace std::chrono_literals;

namespace {

// compare over p.size() characters returns nonzero when s is shorter than p, so the result is
// false.
bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

struct TcpPair {
    TcpListener ln;
    TcpConn client, server;
};

// Listens on a system-chosen loopback port, dials it and accepts, giving both ends of one
// connection. The listener is kept in the pair, and each failing step fails the test but still
// returns.
TcpPair connectedPair() {
    TcpPair p;
    Error err;
    p.ln = TcpListener::listen("127.0.0.1", 0, err);
    EXPECT_FALSE(err) << err.text();
    p.client = TcpConn::dial("127.0.0.1", p.ln.port(), 5s, err);
    EXPECT_FALSE(err) << err.text();
    p.server = p.ln.accept(err);
    EXPECT_FALSE(err) << err.text();
    return p;
}

}  // namespace

TEST(SocketAddr, ParseIPv4) {
    // Accepts only four decimal parts without leading zeros, or IPv4-mapped IPv6 with a ::ffff
    // prefix in either case. For example, "::ffff:a00:5" has groups 0x0a00 and 0x0005, giving
    // 10.0.0.5.
    struct Case { const char* text; bool ok; uint32_t value; } cases[] = {
        {"10.0.0.5", true, 0x0A000005},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"0.0.0.0", true, 0},
        {"192.168.1.20", true, 0xC0A80114},
        {"::ffff:10.0.0.5", true, 0x0A000005},
        {"::FFFF:10.0.0.5", true, 0x0A000005},
        {"::ffff:a00:5", true, 0x0A000005},
        {"0:0:0:0:0:ffff:c0a8:0114", true, 0xC0A80114},
        {"256.0.0.1", false, 0},
        {"10.0.0", false, 0},
        {"10.0.0.5.6", false, 0},
        {"010.0.0.5", false, 0},   // leading zero: octal on some systems
        {"10.0.0.5 ", false, 0},
        {" 10.0.0.5", false, 0},
        {"10..0.5", false, 0},
        {"127.1", false, 0},
        {"", false, 0},
        {"pc-7", false, 0},
        {"::1", false, 0},          // IPv6, not mapped
        {"::10.0.0.5", false, 0},   // IPv4-compatible is not IPv4-mapped
        {"::ffff:10.0.0.256", false, 0},
        {"1000.0.0.1", false, 0},
    };
    for (const auto& c : cases) {
        // v is only compared on success; what a failed parse leaves in it is not tested.
        uint32_t v = 12345;
        EXPECT_EQ(parseIPv4(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(SocketAddr, IsIPAddress) {
    // Plain IPv4 or IPv6 text only. Zone suffixes, ports, names, a second "::", more than eight
    // groups and groups over four hex digits are rejected. A trailing dotted quad counts as two
    // groups, so six groups plus one is a full address.
    struct Case { const char* text; bool ip; } cases[] = {
        {"10.0.0.5", true},     {"::1", true},           {"fe80::1", true},
        {"2001:db8::8:800:200c:417a", true},             {"1:2:3:4:5:6:7:8", true},
        {"::", true},           {"1::", true},           {"::ffff:1.2.3.4", true},
        {"1:2:3:4:5:6:1.2.3.4", true},
        {"1:2:3:4:5:6:7:8:9", false},                    {"1::2::3", false},
        {":::", false},         {"1:", false},           {":1", false},
        {"12345::1", false},    {"fe80::1%eth0", false}, {"g::1", false},
        {"1:2:3:4:5:6:7", false},                        {"::1.2.3.4:1", false},
        {"localhost", false},   {"", false},             {"10.0.0.5:50510", false},
        {"1:2:3:4:5:6:7::8", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isIPAddress(c.text), c.ip) << c.text;
}

TEST(SocketAddr, FormatIP) {
    // IPv6 is shortened by writing the longest run of zero groups as "::". Among equal runs the
    // first wins, and a single zero group stays. For example, groups 2001,db8,0,1,0,0,0,1 give
    // "2001:db8:0:1::1", and a three-byte address gives empty text.
    struct Case { std::vector<uint8_t> addr; const char* text; } cases[] = {
        {{10, 0, 0, 5}, "10.0.0.5"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "::"},
        {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "fe80::1"},
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8:0:1::1"},  // longest run
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "2001:db8::1:0:0:1"},  // first of equals
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "2001:db8:0:1:1:1:1:1"},  // one zero stays
        {{1, 2, 3}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatIP(c.addr), c.text);
    // Every formatted IPv6 address parses back to itself.
    for (const auto& c : cases) {
        // Only the 16-byte cases go back through parseIPv6.
        if (c.addr.size() != 16) continue;
        uint8_t back[16];
        ASSERT_TRUE(parseIPv6(c.text, back)) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(back, back + 16), c.addr) << c.text;
    }
}

TEST(SocketAddr, ToIPv4AndPrefixMask) {
    uint8_t b[4];
    // Only a ::ffff-prefixed address unmaps to IPv4; ::1 and a two-byte input fail.
    EXPECT_TRUE(toIPv4({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 1, 20}, b));
    EXPECT_EQ(formatIP({b[0], b[1], b[2], b[3]}), "192.168.1.20");
    EXPECT_FALSE(toIPv4({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, b));
    EXPECT_FALSE(toIPv4({1, 2}, b));

    // bits leading one bits across len bytes. For example, 20 = 8 + 8 + 4, so the third byte keeps
    // its four high bits, 240.
    struct Case { int bits; size_t len; std::vector<uint8_t> mask; } cases[] = {
        {24, 4, {255, 255, 255, 0}}, {32, 4, {255, 255, 255, 255}}, {0, 4, {0, 0, 0, 0}},
        {20, 4, {255, 255, 240, 0}}, {1, 4, {128, 0, 0, 0}},        {64, 16, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(prefixMask(c.bits, c.len), c.mask) << c.bits;
}

TEST(SocketTcp, RoundTripAndRemoteAddress) {
    TcpPair p = connectedPair();
    const std::string msg = "hello over loopback\n";
    size_t wrote = 0;
    ASSERT_FALSE(p.client.write(msg.data(), msg.size(), wrote));
    EXPECT_EQ(wrote, msg.size());
    std::string got;
    char buf[64];
    p.server.setReadDeadline(Clock::now() + 5s);
    // TCP may split the message, so reads loop until all bytes arrive. Each successful read must
    // return at least one byte.
    while (got.size() < msg.size()) {
        size_t n = 0;
        Error e = p.server.read(buf, sizeof buf, n);
        ASSERT_FALSE(e) << e.text();
        ASSERT_GT(n, 0u);
        got.append(buf, n);
    }
    EXPECT_EQ(got, msg);
    EXPECT_EQ(p.server.remoteIP(), "127.0.0.1");
    EXPECT_EQ(p.client.remoteIP(), "127.0.0.1");
}

TEST(SocketTcp, LargeTransferArrivesWhole) {
    TcpPair p = connectedPair();
    // 3 MiB plus 17 bytes, filled with a pattern so a lost or reordered byte shows up in the
    // comparison.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 9));
    // The write runs on its own thread because data this large fills the socket buffers and blocks
    // until the server reads. Closing afterwards gives the reader its end of stream.
    std::thread writer([&] {
        size_t wrote = 0;
        p.client.setWriteDeadline(Clock::now() + 30s);
        Error e = p.client.write(data.data(), data.size(), wrote);
        EXPECT_FALSE(e) << e.text();
        EXPECT_EQ(wrote, data.size());
        p.client.close();
    });
    std::string got;
    std::vector<char> buf(65536);
    p.server.setReadDeadline(Clock::now() + 30s);
    Error e;
    for (;;) {
        size_t n = 0;
        e = p.server.read(buf.data(), buf.size(), n);
        if (e) break;
        got.append(buf.data(), n);
    }
    writer.join();
    // The read loop ends only on an error, and that error must be end of stream, not a timeout.
    EXPECT_EQ(e.text(), kEOFText);
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size();
}

TEST(SocketTcp, ReadDeadlineExpiresThenLaterDataIsRead) {
    TcpPair p = connectedPair();
    char buf[16];
    size_t n = 99;
    p.server.setReadDeadline(Clock::now() + 150ms);
    Error e = p.server.read(buf, sizeof buf, n);
    EXPECT_EQ(e.text(), kTimeoutText);
    // A timed-out read resets n from 99 to 0.
    EXPECT_EQ(n, 0u);
    // The connection stays usable with a new deadline.
    size_t w = 0;
    ASSERT_FALSE(p.client.write("x", 1, w));
    p.server.setReadDeadline(Clock::now() + 5s);
    e = p.server.read(buf, sizeof buf, n);
    ASSERT_FALSE(e) << e.text();
    EXPECT_EQ(std::string(buf, n), "x");
    // No deadline at all still returns data that is there.
    p.server.setReadDeadline({});
    ASSERT_FALSE(p.client.write("yz", 2, w));
    std::string got;
    while (got.size() < 2) {
        ASSERT_FALSE(p.server.read(buf, sizeof buf, n));
        got.append(buf, n);
    }
    EXPECT_EQ(got, "yz");
}

TEST(SocketTcp, WriteDeadlineExpiresWhenPeerDoesNotRead) {
    TcpPair p = connectedPair();
    std::string big(64 * 1024 * 1024, 'a');  // far beyond both socket buffers
    size_t wrote = 0;
    // With the server never reading, the buffers fill, and the write must stop at the deadline
    // after sending only part.
    p.client.setWriteDeadline(Clock::now() + 300ms);
    Error e = p.client.write(big.data(), big.size(), wrote);
    EXPECT_EQ(e.text(), kTimeoutText);
    EXPECT_LT(wrote, big.size());
}

TEST(SocketTcp, EndOfStreamAfterDataIsEOF) {
    TcpPair p = connectedPair();
    size_t w = 0;
    ASSERT_FALSE(p.client.write("abc", 3, w));
    p.client.close();
    p.server.setReadDeadline(Clock::now() + 5s);
    std::string got;
    char buf[8];
    Error e;
    for (;;) {
        size_t n = 0;
        e = p.server.read(buf, sizeof buf, n);
        // The read that reports the error returns no bytes, so data and end of stream never come
        // from the same call.
        if (e) {
            EXPECT_EQ(n, 0u);
            break;
        }
        EXPECT_GT(n, 0u);
        got.append(buf, n);
    }
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(e.text(), kEOFText);
    // A closed connection reports itself as such.
    p.client.close();
    EXPECT_EQ(p.client.read(buf, sizeof buf, w).text(), kClosedText);
}

TEST(SocketTcp, DialRefusedAndBadAddress) {
    Error err;
    int port;
    {
        TcpListener l = TcpListener::listen("127.0.0.1", 0, err);
        ASSERT_FALSE(err) << err.text();
        port = l.port();
    }  // closed: nothing listens there now
    TcpConn c = TcpConn::dial("127.0.0.1", port, 5s, err);
    ASSERT_TRUE(err);
    EXPECT_FALSE(c);
    // The error text names the address and the step, followed by the system's reason.
    const std::string prefix = "dial tcp 127.0.0.1:" + std::to_string(port) + ": connect: ";
    EXPECT_TRUE(startsWith(err.text(), prefix)) << err.text();
    EXPECT_GT(err.text().size(), prefix.size()) << "no system reason in: " << err.text();

    // Host names, IPv6 text and empty text are all refused by dial.
    for (const char* bad : {"pc-7", "::1", ""}) {
        c = TcpConn::dial(bad, 50511, 1s, err);
        EXPECT_TRUE(err) << bad;
        EXPECT_FALSE(c) << bad;
    }
}

TEST(SocketBind, ExclusiveBindRefusesSecondSocket) {
    // first address, second address: the second bind of the same port must fail.
    struct Case { const char* first; const char* second; } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"", "127.0.0.1"},
        {"127.0.0.1", ""},
        {"", ""},
    };
    // Every pairing of an empty address and loopback, in both orders, must refuse a second socket
    // on the same port. This holds for UDP and TCP alike, with an error starting "bind: ".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("first '") + c.first + "', second '" + c.second + "'");
        Error err;
        UdpSocket u1 = UdpSocket::bind(c.first, 0, err);
        ASSERT_FALSE(err) << err.text();
        UdpSocket u2 = UdpSocket::bind(c.second, u1.port(), err);
        EXPECT_TRUE(err);
        EXPECT_FALSE(u2);
        EXPECT_TRUE(startsWith(err.text(), "bind: ")) << err.text();

        TcpListener l1 = TcpListener::listen(c.first, 0, err);
        ASSERT_FALSE(err) << err.text();
        TcpListener l2 = TcpListener::listen(c.second, l1.port(), err);
        EXPECT_TRUE(err);
        EXPECT_FALSE(l2);
        EXPECT_TRUE(startsWith(err.text(), "bind: ")) << err.text();
    }
}

// After close, the same port can be bound again at once, for UDP and for a TCP listener.
TEST(SocketBind, PortIsFreeAgainAfterClose) {
    Error err;
    UdpSocket u = UdpSocket::bind("127.0.0.1", 0, err);
    ASSERT_FALSE(err);
    int port = u.port();
    u.close();
    UdpSocket again = UdpSocket::bind("127.0.0.1", port, err);
    EXPECT_FALSE(err) << err.text();
    EXPECT_TRUE(again);

    TcpListener l = TcpListener::listen("127.0.0.1", 0, err);
    ASSERT_FALSE(err);
    port = l.port();
    l.close();
    TcpListener l2 = TcpListener::listen("127.0.0.1", port, err);
    EXPECT_FALSE(err) << err.text();
}

TEST(SocketWake, CloseWakesBlockedAccept) {
    Error err;
    TcpListener l = TcpListener::listen("127.0.0.1", 0, err);
    ASSERT_FALSE(err);
    std::atomic<bool> entered{false};
    Error acceptErr;
    TcpConn got;
    // entered only shows that the thread started; the 100 ms sleep is what lets it reach accept
    // before close.
    std::thread t([&] {
        entered = true;
        got = l.accept(acceptErr);
    });
    while (!entered) std::this_thread::yield();
    std::this_thread::sleep_for(100ms);  // let it block inside accept
    l.close();
    t.join();  // a hang here is the failure (the test's time limit ends it)
    // Close turns a blocked accept into kClosedText and leaves the listener false.
    EXPECT_EQ(acceptErr.text(), kClosedText);
    EXPECT_FALSE(got);
    EXPECT_FALSE(l);
}

TEST(SocketWake, CloseWakesBlockedReceive) {
    Error err;
    UdpSocket u = UdpSocket::bind("127.0.0.1", 0, err);
    ASSERT_FALSE(err);
    std::atomic<bool> entered{false};
    Error recvErr;
    std::thread t([&] {
        entered = true;
        char buf[64];
        size_t n = 0;
        std::string from;
        recvErr = u.recvFrom(buf, sizeof buf, n, from);
    });
    while (!entered) std::this_thread::yield();
    std::this_thread::sleep_for(100ms);
    u.close();
    t.join();
    EXPECT_EQ(recvErr.text(), kClosedText);
}

// wake ends a blocked recvFrom and accept with an error, and each later call on the same object
// fails at once instead of blocking, which is why both threads can be joined.
TEST(SocketWake, WakeEndsBlockedCallsAndTheyStayEnded) {
    Error err;
    UdpSocket u = UdpSocket::bind("127.0.0.1", 0, err);
    ASSERT_FALSE(err);
    TcpListener l = TcpListener::listen("127.0.0.1", 0, err);
    ASSERT_FALSE(err);
    const int udpPort = u.port(), tcpPort = l.port();
    Error recvErr, acceptErr, laterRecv, laterAccept;
    std::thread r([&] {
        char buf[16];
        size_t n = 0;
        std::string from;
        recvErr = u.recvFrom(buf, sizeof buf, n, from);
        laterRecv = u.recvFrom(buf, sizeof buf, n, from);  // must not block again
    });
    std::thread a([&] {
        (void)l.accept(acceptErr);
        (void)l.accept(laterAccept);
    });
    std::this_thread::sleep_for(100ms);
    u.wake();
    l.wake();
    r.join();
    a.join();
    EXPECT_TRUE(recvErr);
    EXPECT_TRUE(laterRecv);
    EXPECT_TRUE(acceptErr);
    EXPECT_TRUE(laterAccept);
    u.close();
    l.close();
    // With every thread out, closing gives the ports back at once.
    UdpSocket u2 = UdpSocket::bind("127.0.0.1", udpPort, err);
    EXPECT_FALSE(err) << err.text();
    TcpListener l2 = TcpListener::listen("127.0.0.1", tcpPort, err);
    EXPECT_FALSE(err) << err.text();
}

TEST(SocketWake, CloseWakesReadWithoutDeadline) {
    TcpPair p = connectedPair();
    std::atomic<bool> entered{false};
    Error readErr;
    std::thread t([&] {
        entered = true;
        char buf[8];
        size_t n = 0;
        readErr = p.server.read(buf, sizeof buf, n);
    });
    while (!entered) std::this_thread::yield();
    std::this_thread::sleep_for(100ms);
    p.client.close();  // the peer going away ends the wait
    t.join();
    EXPECT_TRUE(readErr);
}

TEST(SocketUdp, DatagramsKeepBoundariesAndSender) {
    Error err;
    UdpSocket a = UdpSocket::bind("127.0.0.1", 0, err);
    ASSERT_FALSE(err);
    UdpSocket b = UdpSocket::bind("127.0.0.1", 0, err);
    ASSERT_FALSE(err);
    EXPECT_TRUE(a.sendTo("one", 3, "pc-7", b.port()));        // not an address: nothing sent
    EXPECT_TRUE(a.sendTo("two", 3, "::1", b.port()));         // IPv6: nothing sent
    EXPECT_FALSE(a.sendTo("", 0, "127.0.0.1", b.port()));     // empty datagram
    std::string big(60000, 'q');
    // A 60000-byte datagram sent to an IPv4-mapped address arrives whole in one recvFrom.
    EXPECT_FALSE(a.sendTo(big.data(), big.size(), "::ffff:127.0.0.1", b.port()));
    EXPECT_FALSE(a.sendTo("end", 3, "127.0.0.1", b.port()));

    std::vector<char> buf(65535);
    std::vector<std::string> got;
    // Exactly three datagrams arrive, in send order (empty, big, "end"), each from the sender's
    // IPv4 text.
    for (int i = 0; i < 3; ++i) {
        size_t n = 0;
        std::string from;
        Error e = b.recvFrom(buf.data(), buf.size(), n, from);
        ASSERT_FALSE(e) << e.text();
        EXPECT_EQ(from, "127.0.0.1");
        got.emplace_back(buf.data(), n);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "");
    EXPECT_EQ(got[1], big);
    EXPECT_EQ(got[2], "end");
    // The two texts that are not IPv4 addresses sent nothing: the queue is empty.
    b.setReadDeadline(Clock::now() + 200ms);
    size_t n = 7;
    std::string from = "unchanged";
    // On timeout n becomes 0, but from keeps its old text.
    EXPECT_EQ(b.recvFrom(buf.data(), buf.size(), n, from).text(), kTimeoutText);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(from, "unchanged");
}

TEST(SocketSystem, LoopbackInterfaceIsListed) {
    bool found = false;
    for (const auto& itf : listInterfaces()) {
        for (const auto& a : itf.addrs) {
            if (a.addr == std::vector<uint8_t>{127, 0, 0, 1}) {
                found = true;
                EXPECT_TRUE(itf.loopback) << itf.name;
                EXPECT_TRUE(itf.up) << itf.name;
                EXPECT_EQ(a.mask, (std::vector<uint8_t>{255, 0, 0, 0})) << itf.name;
            }
            EXPECT_TRUE(a.addr.size() == 4 || a.addr.size() == 16);
            EXPECT_TRUE(a.mask.empty() || a.mask.size() == a.addr.size());
        }
    }
    EXPECT_TRUE(found);
}

TEST(SocketSystem, ResolveNumericAddressesWithoutNetwork) {
    std::vector<std::string> addrs;
    // Numeric addresses resolve to themselves, so no network is needed.
    Error e = resolveHost("::1", addrs);
    ASSERT_FALSE(e) << e.text();
    EXPECT_EQ(addrs, std::vector<std::string>{"::1"});
    e = resolveHost("127.0.0.1", addrs);
    ASSERT_FALSE(e) << e.text();
    EXPECT_EQ(addrs, std::vector<std::string>{"127.0.0.1"});
    e = resolveHost("", addrs);  // no name, no answer (Windows would list its own addresses)
    EXPECT_TRUE(e);
    EXPECT_TRUE(addrs.empty());
}
