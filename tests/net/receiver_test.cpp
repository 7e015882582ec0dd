// The receiver over loopback: header limits and defaults, kinds, file names,
// free names under concurrency, cut and stalled bodies, idle connections.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>

#include "net/xfer_fixture.h"

using namespace vlm;
using namespace vlm::test;

namespace {

// The two replies the receiver writes, each a one-line JSON object: kAck when a message or file is
// taken, kErr when it cannot be.
const std::string kAck = "{\"t\":\"ack\"}\n";
const std::string kErr = "{\"t\":\"err\"}\n";

// A msg header line of exactly n bytes before its line end.
std::string msgLineOfSize(size_t n) {
    // Measures the encoded line with a one-byte text, then pads the text so the line totals
    // exactly n. Example: a 150-byte base and n of 300 give a text of 151 'x', adding 150 bytes;
    // 'x' needs no escaping, so each adds exactly one byte.
    Pkt p = header("msg");
    p.Text = "x";
    std::string base = encodePkt(p);
    p.Text = std::string(n - base.size() + 1, 'x');
    std::string out = encodePkt(p);
    EXPECT_EQ(out.size(), n);
    return out;
}

}  // namespace

TEST(Receiver, HeaderLengthLimitAndLineEnds) {
    Receiver rx;
    // 262144 bytes, 256 KiB, is the longest header accepted, not counting the line end; one byte
    // more and the receiver closes with no reply, whether the line ends in LF or CRLF.
    struct Case { size_t len; const char* end; bool ok; } cases[] = {
        {262144, "\n", true},
        {262144, "\r\n", true},
        {262145, "\n", false},
        {262145, "\r\n", false},
        {300, "\r\n", true},
    };
    // want counts accepted messages, so each waitMessages waits for the next one.
    size_t want = 0;
    for (const auto& c : cases) {
        Client cl(rx.port());
        ASSERT_TRUE(cl.send(msgLineOfSize(c.len) + c.end));
        std::string r = cl.reply();
        if (c.ok) {
            EXPECT_EQ(r, kAck) << c.len << " " << c.end;
            ASSERT_TRUE(rx.waitMessages(++want));
            // Re-encoding the received packet gives the same length, so no byte of the header was
            // lost.
            EXPECT_EQ(encodePkt(rx.messages.back()).size(), c.len);
        } else {
            EXPECT_EQ(r, "") << c.len;
            // The refused client sees the end of the stream, not an error line.
            EXPECT_EQ(cl.lastError, sock::kEOFText);
        }
    }
    rx.stop();
    EXPECT_EQ(rx.messages.size(), want);
}

TEST(Receiver, MissingUserAndHostGetDefaultsAndAnUnknownSenderIsEntered) {
    Receiver rx;
    // Both senders omit user and host and get "?" and their own address; only the sender that
    // gives an id is entered in the peer table.
    struct Case { std::string id; bool entered; } cases[] = {{"", false}, {"abcdef0123456789abcdef0123456789", true}};
    size_t n = 0;
    for (const auto& c : cases) {
        Client cl(rx.port());
        std::string wire = c.id.empty() ? "{\"t\":\"msg\",\"text\":\"hi\"}\n"
                                        : "{\"t\":\"msg\",\"id\":\"" + c.id + "\",\"text\":\"hi\"}\n";
        ASSERT_TRUE(cl.send(wire));
        EXPECT_EQ(cl.reply(), kAck);
        ASSERT_TRUE(rx.waitMessages(++n));
        const Pkt& m = rx.messages.back();
        EXPECT_EQ(m.User, "?");
        EXPECT_EQ(m.Host, "127.0.0.1");
        EXPECT_EQ(rx.froms.back(), "127.0.0.1");
        auto peers = rx.net().Peers();
        EXPECT_EQ(peers.size(), c.entered ? 1u : 0u) << c.id;
        if (c.entered) {
            ASSERT_EQ(peers.size(), 1u);
            EXPECT_EQ(peers[0].IP, "127.0.0.1");
            EXPECT_EQ(peers[0].User, "?");
            EXPECT_EQ(peers[0].Host, "127.0.0.1");
            EXPECT_EQ(peers[0].ID, c.id);
        }
    }
    // The table change came before the message.
    auto log = rx.log();
    // The first message logs no "peers"; exactly one "message" from the first "peers" onward means
    // the second message's event followed its table change.
    auto peersAt = std::find(log.begin(), log.end(), "peers");
    ASSERT_NE(peersAt, log.end());
    EXPECT_EQ(std::count(peersAt, log.end(), "message"), 1);
}

TEST(Receiver, AcknowledgementIsOnTheWireBeforeTheMessageEvent) {
    Receiver rx;
    // The promise is set only after the client has read the ack, and the handler waits up to 5s
    // for it, so sawAckFirst is true only if the ack was written before the message event ran.
    std::promise<void> clientHasAck;
    std::shared_future<void> ackSeen = clientHasAck.get_future().share();
    std::atomic<bool> sawAckFirst{false};
    rx.onMessage = [&](const Pkt&) { sawAckFirst = ackSeen.wait_for(5s) == std::future_status::ready; };
    Client cl(rx.port());
    Pkt p = header("msg");
    p.Text = "a < b & c";
    ASSERT_TRUE(cl.send(line(p)));
    EXPECT_EQ(cl.replyBytes(kAck.size()), kAck);
    clientHasAck.set_value();
    ASSERT_TRUE(rx.waitMessages(1));
    EXPECT_TRUE(sawAckFirst);
    EXPECT_EQ(rx.messages[0].Text, "a < b & c");
    EXPECT_EQ(rx.messages[0].Nick, "Sender");
}

TEST(Receiver, OtherKindsAndBadHeadersGetNoReplyAndNoEvent) {
    Receiver rx;
    // A negative size is among the refused headers.
    Pkt neg = fileHeader("neg.bin", -5);
    // Refused in turn: kinds other than msg and file, with "MSG" showing kinds match
    // case-sensitively, a size sent as a string, a port beyond 32 bits, text that is not JSON, a
    // negative size, and a connection that sends nothing.
    std::string wires[] = {
        line(header("hello")),
        line(header("bye")),
        line(header("MSG")),
        line(header("ack")),
        line(header("")),
        "{\"t\":\"file\",\"name\":\"a\",\"size\":\"3\"}\nabc",
        "{\"t\":\"msg\",\"port\":99999999999}\n",
        "not json at all\n",
        line(neg) + "abcde",
        "",
    };
    for (const auto& w : wires) {
        Client cl(rx.port());
        // The empty case connects and closes, so a bare connection must raise no event either.
        if (!w.empty()) ASSERT_TRUE(cl.send(w));
        else cl.close();
        if (!w.empty()) EXPECT_EQ(cl.reply(), "") << w;
    }
    // A message after all of them is the only thing that happened.
    Client ok(rx.port());
    ASSERT_TRUE(ok.send(line(header("msg"))));
    EXPECT_EQ(ok.reply(), kAck);
    ASSERT_TRUE(rx.waitMessages(1));
    rx.stop();
    std::vector<std::string> log = rx.log();
    // "peers" entries are dropped, since senders may be entered in the table; only the one message
    // may remain, and no file may exist.
    log.erase(std::remove(log.begin(), log.end(), "peers"), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"message"}));
    EXPECT_TRUE(rx.files().empty());
}

TEST(Receiver, NamesAreMadeSafe) {
    Receiver rx;
    // Path parts of either separator are cut to the last one, reserved characters become '_',
    // outer spaces and dots are trimmed, control characters go, and device names get a leading
    // '_'. An all-dot name becomes "file", so the empty name, arriving later, gets "file (1)".
    struct Case { std::string sent, saved; } cases[] = {
        {"..\\..\\evil.txt", "evil.txt"},
        {"../../evil2.txt", "evil2.txt"},
        {"C:report.txt", "C_report.txt"},
        {"what?.txt", "what_.txt"},
        {"1<2|3.txt", "1_2_3.txt"},
        {" .hidden. ", "hidden"},
        {"...", "file"},
        {"", "file (1)"},
        {"tab\there.txt", "tabhere.txt"},
        {"nul.txt", "_nul.txt"},
        {"COM1", "_COM1"},
        {"con.air.nfo", "_con.air.nfo"},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        // Each body is built from a different seed, so readAll shows which receipt was saved under
        // which name.
        std::string body = bytesOf(1000, static_cast<uint32_t>(n));
        Client cl(rx.port());
        ASSERT_TRUE(cl.send(line(fileHeader(c.sent, 1000)) + body));
        EXPECT_EQ(cl.reply(), kAck) << c.sent;
        ASSERT_TRUE(rx.waitDone(++n));
        const Done& d = rx.done.back();
        EXPECT_EQ(d.err, "") << c.sent;
        EXPECT_EQ(d.path, os::joinPath(rx.folder(), c.saved)) << c.sent;
        EXPECT_EQ(d.header.Name, c.sent);
        EXPECT_EQ(readAll(d.path), body) << c.sent;
        // Progress carries the name as sent, not as saved.
        ASSERT_FALSE(rx.progress.empty());
        EXPECT_EQ(rx.progress.back().name, c.sent);
    }
    rx.stop();
    std::vector<std::string> want;
    for (const auto& c : cases) want.push_back(c.saved);
    std::sort(want.begin(), want.end());
    // Compared with the sorted list of saved names, so any extra entry in the folder fails the
    // test.
    EXPECT_EQ(rx.files(), want);  // nothing else, no ".part" left, nothing outside
}

TEST(Receiver, RepeatedNamesGetNumbers) {
    Receiver rx;
    // A file named report.pdf is made in advance, so even the first receipt of that name must take
    // a number.
    ASSERT_FALSE(os::makeDirs(rx.folder()));
    ASSERT_FALSE(os::writeFile(os::joinPath(rx.folder(), "report.pdf"), "old"));
    // The number goes before the last extension only, so "archive.tar.gz" becomes "archive.tar
    // (1).gz"; a name with no dot gets it at the end.
    struct Case { std::string name; std::string saved; } cases[] = {
        {"report.pdf", "report (1).pdf"},
        {"report.pdf", "report (2).pdf"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"archive.tar.gz", "archive.tar (1).gz"},
        {"README", "README"},
        {"README", "README (1)"},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        Client cl(rx.port());
        ASSERT_TRUE(cl.send(line(fileHeader(c.name, 3)) + "abc"));
        EXPECT_EQ(cl.reply(), kAck);
        ASSERT_TRUE(rx.waitDone(++n));
        EXPECT_EQ(rx.done.back().path, os::joinPath(rx.folder(), c.saved));
    }
    EXPECT_EQ(readAll(os::joinPath(rx.folder(), "report.pdf")), "old");
}

TEST(Receiver, EmptyFileAndBytesAfterTheBody) {
    Receiver rx;
    {
        Pkt p = fileHeader("empty.txt", 0);  // no "size" key on the wire
        ASSERT_EQ(encodePkt(p).find("size"), std::string::npos);
        Client cl(rx.port());
        ASSERT_TRUE(cl.send(line(p)));
        EXPECT_EQ(cl.reply(), kAck);
        ASSERT_TRUE(rx.waitDone(1));
        EXPECT_EQ(rx.done[0].err, "");
        EXPECT_EQ(readAll(rx.done[0].path), "");
        // No progress event appears, since no body byte ever arrives.
        EXPECT_EQ(rx.log(), (std::vector<std::string>{"peers", "start", "done"}));
    }
    {
        Client cl(rx.port());
        // Bytes after the declared five are not written; the file holds exactly the body.
        ASSERT_TRUE(cl.send(line(fileHeader("five.txt", 5)) + "12345" + "EXTRA BYTES THAT ARE NOT THE FILE"));
        // Only the ack's length is read, since the connection still has the extra bytes in flight.
        EXPECT_EQ(cl.replyBytes(kAck.size()), kAck);
        ASSERT_TRUE(rx.waitDone(2));
        EXPECT_EQ(readAll(rx.done[1].path), "12345");
    }
}

TEST(Receiver, FirstChunkAlwaysReportsAndAQuickBodyReportsOnce) {
    Receiver rx;
    // 200000 bytes sent in one burst must give exactly one progress report, with done between 1
    // and 32768 and total 200000: the first chunk always reports and the rest arrive too quickly
    // for another.
    std::string body = bytesOf(200000, 9);
    Client cl(rx.port());
    ASSERT_TRUE(cl.send(line(fileHeader("quick.bin", 200000)) + body));
    EXPECT_EQ(cl.reply(), kAck);
    ASSERT_TRUE(rx.waitDone(1));
    ASSERT_EQ(rx.progress.size(), 1u);
    EXPECT_EQ(rx.progress[0].name, "quick.bin");
    EXPECT_GT(rx.progress[0].done, 0);
    EXPECT_LE(rx.progress[0].done, 32768);
    EXPECT_EQ(rx.progress[0].total, 200000);
    EXPECT_EQ(readAll(rx.done[0].path), body);
}

TEST(Receiver, CutOrStalledBodyLeavesNoFile) {
    NetOptions o = quickOptions();
    // Short deadlines keep the stalled cases below within a second.
    o.bodyDeadline = 300ms;
    o.headerDeadline = 300ms;
    Receiver rx(o);
    // Cut: the sender closes after half the body.
    {
        Client cl(rx.port());
        ASSERT_TRUE(cl.send(line(fileHeader("cut.bin", 100000)) + bytesOf(50000, 1)));
        cl.close();
        ASSERT_TRUE(rx.waitDone(1));
        EXPECT_EQ(rx.done[0].err, sock::kEOFText);
    }
    // Stalled: half the body, then silence past the deadline.
    {
        Client cl(rx.port());
        ASSERT_TRUE(cl.send(line(fileHeader("stall.bin", 100000)) + bytesOf(50000, 2)));
        // Waits up to 5s; an empty reply means the receiver closed the connection without writing
        // anything.
        EXPECT_EQ(cl.reply(5s), "");  // closed by the receiver without a reply
        ASSERT_TRUE(rx.waitDone(2));
        EXPECT_EQ(rx.done[1].err, sock::kTimeoutText);
    }
    // Stalled before the first body byte: the header's deadline applies.
    {
        Client cl(rx.port());
        ASSERT_TRUE(cl.send(line(fileHeader("silent.bin", 10))));
        EXPECT_EQ(cl.reply(5s), "");
        ASSERT_TRUE(rx.waitDone(3));
        EXPECT_EQ(rx.done[2].err, sock::kTimeoutText);
    }
    // All three receipts end with no path and an error, and files() being empty shows no partial
    // file was left behind.
    for (const Done& d : rx.done) {
        EXPECT_EQ(d.path, "");
        EXPECT_NE(d.err, "");
    }
    EXPECT_TRUE(rx.files().empty());
}

TEST(Receiver, PartialFileThatCannotBeCreatedGetsTheErrorLine) {
    Receiver rx;
    // The receive folder's place is taken by a file, so nothing can be made there.
    std::string blocker = rx.folder() + "-file";
    ASSERT_FALSE(os::writeFile(blocker, "x"));
    rx.setRecvDir(os::joinPath(blocker, "recv"));
    Client cl(rx.port());
    ASSERT_TRUE(cl.send(line(fileHeader("a.txt", 3)) + "abc"));
    EXPECT_EQ(cl.reply(), kErr);
    ASSERT_TRUE(rx.waitDone(1));
    EXPECT_EQ(rx.done[0].path, "");
    EXPECT_NE(rx.done[0].err, "");
    auto log = rx.log();
    // The sender gets the error line, and no start event is ever logged.
    EXPECT_EQ(std::count(log.begin(), log.end(), "start"), 0);
}

TEST(Receiver, NameTakenWhileTheBodyArrivesGetsTheNextName) {
    Receiver rx;
    std::string existing = os::joinPath(rx.folder(), "late.txt");
    // The handler creates a file with the chosen name while the body is on its way; the receipt
    // then moves to the next free name and leaves that file untouched.
    rx.onFileStart = [&](const Pkt&) { EXPECT_FALSE(os::writeFile(existing, "someone else's")); };
    Client cl(rx.port());
    ASSERT_TRUE(cl.send(line(fileHeader("late.txt", 4)) + "mine"));
    EXPECT_EQ(cl.reply(), kAck);
    ASSERT_TRUE(rx.waitDone(1));
    EXPECT_EQ(rx.done[0].path, os::joinPath(rx.folder(), "late (1).txt"));
    EXPECT_EQ(readAll(rx.done[0].path), "mine");
    EXPECT_EQ(readAll(existing), "someone else's");
}

TEST(Receiver, TwentyConcurrentReceiptsOfOneName) {
    Receiver rx;
    constexpr int kN = 20;
    const size_t size = 300000;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kN; ++i) clients.push_back(std::make_unique<Client>(rx.port()));
    // All headers first, so every receipt has chosen its name before any ends.
    for (int i = 0; i < kN; ++i) ASSERT_TRUE(clients[i]->send(line(fileHeader("same.dat", size))));
    // Bodies go in parallel, one thread per client; each thread counts an ack only if its whole
    // body was sent and acknowledged.
    std::vector<std::thread> bodies;
    std::atomic<int> acks{0};
    for (int i = 0; i < kN; ++i)
        bodies.emplace_back([&, i] {
            if (clients[i]->send(bytesOf(size, 100 + i)) && clients[i]->reply() == kAck) ++acks;
        });
    for (auto& t : bodies) t.join();
    EXPECT_EQ(acks.load(), kN);
    ASSERT_TRUE(rx.waitDone(kN));
    std::set<std::string> paths, contents;
    std::set<std::string> expected;
    for (int i = 0; i < kN; ++i) expected.insert(bytesOf(size, 100 + i));
    for (const Done& d : rx.done) {
        EXPECT_EQ(d.err, "");
        paths.insert(d.path);
        contents.insert(readAll(d.path));
    }
    // Twenty distinct paths and twenty distinct contents, matching the twenty seeds exactly.
    EXPECT_EQ(paths.size(), size_t(kN));
    EXPECT_EQ(contents, expected);  // every file intact, none shared
    EXPECT_EQ(rx.files().size(), size_t(kN));
}

TEST(Receiver, ThousandIdleConnectionsAndAMessageMeanwhile) {
    NetOptions o = quickOptions();
    o.headerDeadline = 120000ms;  // they stay idle for the whole test
    Receiver rx(o);
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 1000; ++i) {
        idle.push_back(std::make_unique<Client>(rx.port()));
        // Every hundredth connection sends half a header and then stays silent.
        if (i % 100 == 99) ASSERT_TRUE(idle.back()->send("{\"t\":"));  // some with half a header
    }
    Client real(rx.port());
    Pkt p = header("msg");
    p.Text = "still here";
    ASSERT_TRUE(real.send(line(p)));
    EXPECT_EQ(real.reply(), kAck);
    ASSERT_TRUE(rx.waitMessages(1));
    EXPECT_EQ(rx.messages[0].Text, "still here");
    // A message through the sender as well.
    Net tx("11111111111111111111111111111111", "TX", "tx", quickOptions());
    tx.Nick = [] { return std::string("T"); };
    Error e = tx.SendText("127.0.0.1", rx.port(), "and again", "ts", false);
    EXPECT_FALSE(e) << e.text();
    ASSERT_TRUE(rx.waitMessages(2));
    idle.clear();  // the handlers see the end of their streams and finish
    rx.stop();
}

TEST(Receiver, DestructionWaitsForARunningHandler) {
    NetOptions o = quickOptions();
    o.headerDeadline = 500ms;
    o.bodyDeadline = 500ms;
    // Header and body deadlines of 500ms; the header declares 1000 bytes but only three follow.
    auto rx = std::make_unique<Receiver>(o);
    Client cl(rx->port());
    ASSERT_TRUE(cl.send(line(fileHeader("slow.bin", 1000)) + "abc"));
    // The handler is in the middle of the body when the network goes away.
    std::this_thread::sleep_for(100ms);
    auto t0 = sock::Clock::now();
    rx->stop();
    // About 400ms of the body deadline remain after the 100ms pause, so a stop taking at least
    // 200ms shows it waited for the handler to finish.
    EXPECT_GE(sock::Clock::now() - t0, 200ms);
    // Its last event came before the object was gone, and left no file.
    ASSERT_EQ(rx->done.size(), 1u);
    EXPECT_EQ(rx->done[0].path, "");
    EXPECT_TRUE(rx->files().empty());
}
