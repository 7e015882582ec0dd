// The sender against the real receiver and against scripted stand-ins that
// refuse, stay silent, answer with the error line or close mid-line.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "net/xfer_fixture.h"

using namespace vlm;
using namespace vlm::test;

namespace {

// A stand-in receiver: accepts one connection, reads the header line and
// bodyBytes more, then answers with reply (or nothing) and closes, or stays
// silent for hold first.
class Scripted {
public:
    Scripted(std::string reply, int64_t bodyBytes = 0, std::chrono::milliseconds hold = 0ms) {
        Error e;
        ln_ = sock::TcpListener::listen("127.0.0.1", 0, e);
        EXPECT_FALSE(e) << e.text();
        port_ = ln_.port();
        // The task records what it saw in the public fields. An error on accept, on the header or
        // on the body returns early and leaves those fields at their defaults, so a test that
        // reads headerSeen after wait() finds an empty Pkt if the sender never got that far.
        done_ = std::async(std::launch::async, [this, reply, bodyBytes, hold] {
            Error err;
            sock::TcpConn c = ln_.accept(err);
            if (err) return;
            accepted = true;
            // The 10 s read deadline bounds how long a sender that stops mid-header can hold this
            // task, and with it wait() and the destructor.
            c.setReadDeadline(sock::Clock::now() + 10s);
            SocketStream s(c);
            BufReader br(s, kRecvBufferSize);
            Pkt p;
            if (readHeader(br, p)) return;
            headerSeen = p;
            BufferStream sink("");
            // Only bodyBytes are copied, in steps of up to 32768 bytes. With bodyBytes 0 nothing
            // is read past the header line, so body stays "".
            if (bodyBytes > 0 && copyExactly(br, sink, bodyBytes, 32768)) return;
            body = sink.written();
            // The reply goes out only after hold. RefusedAndSilentReceivers holds for 1000 ms
            // against a 400 ms ackDeadline, so the sender has already given up by then.
            std::this_thread::sleep_for(hold);
            size_t wrote = 0;
            // An empty reply writes nothing, so the sender sees the connection end with no reply
            // line at all.
            if (!reply.empty()) (void)c.write(reply.data(), reply.size(), wrote);
        });
    }
    ~Scripted() {
        // The listener is closed before waiting on the task, so an accept still pending when no
        // sender connected does not leave the destructor waiting on it.
        ln_.close();
        done_.wait();
    }
    int port() const { return port_; }
    void wait() { done_.wait(); }

    // accepted is atomic because the accepting thread sets it while the test thread may read it.
    // headerSeen and body are plain fields and are read only after wait() has returned.
    std::atomic<bool> accepted{false};
    Pkt headerSeen;
    std::string body;

private:
    sock::TcpListener ln_;
    int port_ = 0;
    std::future<void> done_;
};

// A sender that is never started: its announced port is the usual one.
std::unique_ptr<Net> sender(NetOptions o = quickOptions()) {
    // With tcpPort fixed, every header this sender writes announces port 50511, though it never
    // listens there.
    o.tcpPort = kTransferPort;
    auto n = std::make_unique<Net>("0123456789abcdef0123456789abcdef", "TX-HOST", "tx", o);
    n->Nick = [] { return std::string("Tx <Nick>"); };
    return n;
}

}  // namespace

TEST(Sender, TextHeaderAndAcknowledgement) {
    Receiver rx;
    auto tx = sender();
    // The same text goes out twice, first with broadcast off and then on, so messages[0] and
    // messages[1] differ only in BC.
    for (bool bc : {false, true}) {
        Error e = tx->SendText("127.0.0.1", rx.port(), "line one\nline <two> & more", "05-03-2024 09:07 PM", bc);
        ASSERT_FALSE(e) << e.text();
    }
    ASSERT_TRUE(rx.waitMessages(2));
    const Pkt& m = rx.messages[0];
    EXPECT_EQ(m.T, "msg");
    EXPECT_EQ(m.ID, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(m.Host, "TX-HOST");
    EXPECT_EQ(m.User, "tx");
    EXPECT_EQ(m.Nick, "Tx <Nick>");
    EXPECT_EQ(m.Port, 50511);
    EXPECT_EQ(m.Ver, "1.0");
    EXPECT_EQ(m.Text, "line one\nline <two> & more");
    EXPECT_EQ(m.TS, "05-03-2024 09:07 PM");
    EXPECT_FALSE(m.BC);
    EXPECT_TRUE(rx.messages[1].BC);
}

TEST(Sender, WireFormOfTheHeaders) {
    auto tx = sender();
    {
        Scripted s("{\"t\":\"ack\"}\n");
        ASSERT_FALSE(tx->SendText("127.0.0.1", s.port(), "hi", "TS", false));
        s.wait();
        // The text header has no bc, name or size keys. The file header below, sent with broadcast
        // on, carries "bc":true, name and size in that order.
        EXPECT_EQ(encodePkt(s.headerSeen),
                  "{\"t\":\"msg\",\"id\":\"0123456789abcdef0123456789abcdef\",\"host\":\"TX-HOST\",\"user\":\"tx\","
                  "\"nick\":\"Tx \\u003cNick\\u003e\",\"port\":50511,\"ver\":\"1.0\",\"text\":\"hi\",\"ts\":\"TS\"}");
    }
    Scratch dir;
    std::string path = dir / "notes.txt";
    ASSERT_FALSE(os::writeFile(path, "12345"));
    {
        Scripted s("{\"t\":\"ack\"}\n", 5);
        ASSERT_FALSE(tx->SendFile("127.0.0.1", s.port(), path, "TS", true, nullptr));
        s.wait();
        EXPECT_EQ(encodePkt(s.headerSeen),
                  "{\"t\":\"file\",\"id\":\"0123456789abcdef0123456789abcdef\",\"host\":\"TX-HOST\",\"user\":\"tx\","
                  "\"nick\":\"Tx \\u003cNick\\u003e\",\"port\":50511,\"ver\":\"1.0\",\"ts\":\"TS\",\"bc\":true,"
                  "\"name\":\"notes.txt\",\"size\":5}");
        EXPECT_EQ(s.body, "12345");
    }
}

TEST(Sender, Replies) {
    // Only a full line counts as a reply. Case by case: an ack line ends the send without error,
    // an err line gives "receiver could not save", and an ack with no line feed before the close
    // is treated the same as no reply, the EOF error.
    struct Case { std::string reply; std::string err; } cases[] = {
        {"{\"t\":\"ack\"}\n", ""},
        {"{\"t\":\"err\"}\n", "receiver could not save"},
        {"{\"t\":\"ack\"}", sock::kEOFText},  // no line feed, then closed
        {"", sock::kEOFText},                 // closed without a reply
    };
    auto tx = sender();
    for (const auto& c : cases) {
        Scripted s(c.reply);
        Error e = tx->SendText("127.0.0.1", s.port(), "x", "ts", false);
        if (c.err.empty()) EXPECT_FALSE(e) << c.reply << ": " << e.text();
        else {
            ASSERT_TRUE(e) << c.reply;
            EXPECT_EQ(e.text(), c.err) << c.reply;
        }
    }
}

TEST(Sender, RefusedAndSilentReceivers) {
    NetOptions o = quickOptions();
    o.ackDeadline = 400ms;
    auto tx = sender(o);
    // Nothing listens: refused at once.
    int port = freeTcpPort();
    auto t0 = sock::Clock::now();
    // With nothing listening on the port, the connect fails at once. The 2 s bound shows that no
    // reply deadline was waited out.
    Error e = tx->SendText("127.0.0.1", port, "x", "ts", false);
    ASSERT_TRUE(e);
    EXPECT_NE(e.text(), "");
    EXPECT_LT(sock::Clock::now() - t0, 2s);
    // Accepts and never answers: the reply deadline ends it.
    Scripted silent("", 0, 1000ms);
    t0 = sock::Clock::now();
    e = tx->SendText("127.0.0.1", silent.port(), "x", "ts", false);
    auto took = sock::Clock::now() - t0;
    ASSERT_TRUE(e);
    EXPECT_EQ(e.text(), sock::kTimeoutText);
    EXPECT_GE(took, 350ms);
}

TEST(Sender, FolderAndMissingFileOpenNoConnection) {
    Scratch dir;
    auto tx = sender();
    Scripted s("{\"t\":\"ack\"}\n");
    // A folder is refused with a fixed message, and a missing file with an error that names it.
    // The next lines check that neither case connected.
    Error e = tx->SendFile("127.0.0.1", s.port(), dir.path(), "ts", false, nullptr);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.text(), "folder can not be sent - please zip it first");
    e = tx->SendFile("127.0.0.1", s.port(), dir / "missing.txt", "ts", false, nullptr);
    ASSERT_TRUE(e);
    EXPECT_NE(e.text().find("missing.txt"), std::string::npos) << e.text();
    // The stand-in has seen no connection: the first one it gets is this one.
    Client probe(s.port());
    ASSERT_TRUE(probe.send("{\"t\":\"msg\",\"text\":\"probe\"}\n"));
    s.wait();
    EXPECT_EQ(s.headerSeen.Text, "probe");
}

TEST(Sender, EmptyFileSendsNoSizeAndNoProgress) {
    Receiver rx;
    Scratch dir;
    std::string path = dir / "empty.txt";
    ASSERT_FALSE(os::writeFile(path, ""));
    auto tx = sender();
    int calls = 0;
    Error e = tx->SendFile("127.0.0.1", rx.port(), path, "ts", false,
                           [&](const std::string&, int64_t, int64_t) { ++calls; });
    ASSERT_FALSE(e) << e.text();
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(rx.waitDone(1));
    EXPECT_EQ(rx.done[0].header.Size, 0);
    EXPECT_EQ(readAll(rx.done[0].path), "");
}

TEST(Sender, FileArrivesWholeWithProgress) {
    Receiver rx;
    Scratch dir;
    std::string path = dir / "big file.bin";
    // 3 MiB plus 17 bytes leaves a short final chunk after the full ones.
    const std::string data = bytesOf(3 * 1024 * 1024 + 17, 5);
    ASSERT_FALSE(os::writeFile(path, data));
    auto tx = sender();
    std::vector<Progress> seen;
    Error e = tx->SendFile("127.0.0.1", rx.port(), path, "ts", false,
                           [&](const std::string& n, int64_t d, int64_t t) { seen.push_back({n, d, t}); });
    ASSERT_FALSE(e) << e.text();
    ASSERT_TRUE(rx.waitDone(1));
    EXPECT_EQ(readAll(rx.done[0].path), data);
    EXPECT_EQ(rx.done[0].header.Name, "big file.bin");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].name, "big file.bin");
    // The first report arrives after one chunk of 262144 bytes, and every report carries the full
    // file size as total.
    EXPECT_EQ(seen[0].done, 262144);  // the first chunk reports
    for (const auto& p : seen) EXPECT_EQ(p.total, int64_t(data.size()));
}

TEST(Sender, FileThatShrinksFailsAndLeavesNothing) {
    NetOptions ro = quickOptions();
    ro.bodyDeadline = 300ms;
    Receiver rx(ro);
    Scratch dir;
    std::string path = dir / "shrinks.bin";
    ASSERT_FALSE(os::writeFile(path, bytesOf(2 * 1024 * 1024, 6)));
    auto tx = sender();
    bool cut = false;
    // On the first progress report the size has already gone out as 2 MiB. Cutting the file to
    // 300000 bytes then leaves the sender short, so the send fails. The receiver waits out its 300
    // ms bodyDeadline, reports the timeout error and keeps no file.
    Error e = tx->SendFile("127.0.0.1", rx.port(), path, "ts", false, [&](const std::string&, int64_t, int64_t) {
        if (!cut) EXPECT_FALSE(os::writeFile(path, bytesOf(300000, 6)));  // after the size was read
        cut = true;
    });
    ASSERT_TRUE(e);
    EXPECT_TRUE(cut);
    ASSERT_TRUE(rx.waitDone(1));
    EXPECT_EQ(rx.done[0].path, "");
    EXPECT_EQ(rx.done[0].err, sock::kTimeoutText);
    EXPECT_TRUE(rx.files().empty());
}

TEST(Sender, FileThatGrowsSendsTheAnnouncedBytesAndSucceeds) {
    Receiver rx;
    Scratch dir;
    std::string path = dir / "grows.log";
    const std::string data = bytesOf(1024 * 1024, 8);
    ASSERT_FALSE(os::writeFile(path, data));
    auto tx = sender();
    bool grown = false;
    Error e = tx->SendFile("127.0.0.1", rx.port(), path, "ts", false, [&](const std::string&, int64_t, int64_t) {
        // On the first report, 16 MiB are appended after the announced 1 MiB. The sender still
        // stops at the announced size, so the received file equals the original data and the send
        // succeeds.
        if (!grown) EXPECT_FALSE(os::appendFile(path, std::string(16 << 20, 'G')));
        grown = true;
    });
    EXPECT_FALSE(e) << e.text();
    ASSERT_TRUE(rx.waitDone(1));
    EXPECT_EQ(readAll(rx.done[0].path), data);
}

TEST(Sender, PortZeroMeansTheTransferPort) {
    Error le;
    // The test binds the fixed transfer port itself to act as receiver, and skips when another
    // process already holds it.
    sock::TcpListener l = sock::TcpListener::listen("127.0.0.1", kTransferPort, le);
    if (le) GTEST_SKIP() << "port 50511 is in use here: " << le.text();
    std::promise<std::string> first;
    std::thread acceptor([&] {
        Error e;
        sock::TcpConn c = l.accept(e);
        if (e) {
            // The promise carries either the accept error, the header error, or the received text
            // back to the test thread. Exactly one set_value runs on each path.
            first.set_value("accept: " + e.text());
            return;
        }
        SocketStream s(c);
        BufReader br(s, 4096);
        Pkt p;
        Error he = readHeader(br, p);
        size_t w = 0;
        (void)c.write("{\"t\":\"ack\"}\n", 12, w);
        first.set_value(he ? he.text() : p.Text);
    });
    auto tx = sender();
    // Port 0 in SendText means the default transfer port, which is where the acceptor above is
    // listening.
    Error e = tx->SendText("127.0.0.1", 0, "to the default port", "ts", false);
    acceptor.join();
    EXPECT_FALSE(e) << e.text();
    EXPECT_EQ(first.get_future().get(), "to the default port");
}
