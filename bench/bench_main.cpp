// Transfer benchmarks. Each role runs in its own process so that its peak
// resident memory is its own:
//   velmora-bench receive PORT DIR COUNT   a Net that takes COUNT files
//   velmora-bench send PORT FILE           SendFile to 127.0.0.1:PORT
//   velmora-bench rawreceive PORT DIR      a plain socket copy to DIR/raw.bin
//   velmora-bench rawsend PORT FILE        the same file through a plain socket
//   velmora-bench text N                   SendText round trips beside a raw loop
// Every role prints one line "key=value ..." for bench/run.sh.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/net.h"
#include "net/transfer.h"
#include "platform/os.h"
#include "platform/socket.h"

using namespace vlm;
using Clock = std::chrono::steady_clock;

namespace {

// Reports the high-water mark of this process's resident memory, which is why each role runs in
// its own process; for example, 204800 divided by 1024 prints as 200.0.
double peakMiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;  // KiB on Linux
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

NetOptions loopback(int tcpPort) {
    NetOptions o;
    o.bindIP = "127.0.0.1";
    o.udpPort = 0;
    o.tcpPort = tcpPort;
    o.helloPauses = 1000000;
    o.limitedBroadcast = "127.0.0.254";
    o.interfaces = [] { return std::vector<sock::Interface>{}; };
    return o;
}

int receive(int port, const std::string& dir, int count) {
    // The fixed 32-character ids ('a' here, 'b' for the sender) give the two processes different
    // identities.
    Net net(std::string(32, 'a'), "BENCH-RX", "rx", loopback(port));
    net.Nick = [] { return std::string("rx"); };
    net.RecvDir = [dir] { return dir; };
    std::mutex mu;
    std::condition_variable cv;
    int done = 0, failed = 0;
    // Counts every finished transfer, failed or not, under mu, so a failed file still brings done
    // up to count and ends the wait; failed records how many went wrong.
    net.Ev.FileDone = [&](const Pkt&, const std::string&, const std::string&, const Error& e) {
        std::lock_guard<std::mutex> lk(mu);
        ++done;
        if (e) ++failed;
        cv.notify_all();
    };
    if (Error e = net.Start()) {
        std::fprintf(stderr, "receive: %s\n", e.text().c_str());
        return 1;
    }
    // Flushed before waiting, so run.sh sees that the port is listening before it starts the
    // sender.
    std::printf("ready=1\n");
    std::fflush(stdout);
    std::unique_lock<std::mutex> lk(mu);
    // The predicate handles spurious wakeups and also any FileDone that ran before the wait began.
    cv.wait(lk, [&] { return done >= count; });
    // Unlocked before Stop, so a FileDone still running during shutdown can take mu instead of
    // blocking on it.
    lk.unlock();
    net.Stop();
    std::printf("role=receive files=%d failed=%d peak_rss_mib=%.1f\n", done, failed, peakMiB());
    return failed ? 1 : 0;
}

int send(int port, const std::string& path) {
    // Port 0, and Start is never called: this Net only dials out through SendFile.
    Net net(std::string(32, 'b'), "BENCH-TX", "tx", loopback(0));
    net.Nick = [] { return std::string("tx"); };
    // The time covers the whole SendFile call, including connecting.
    auto t0 = Clock::now();
    Error e = net.SendFile("127.0.0.1", port, path, "ts", false, nullptr);
    double s = secondsSince(t0);
    if (e) {
        std::fprintf(stderr, "send: %s\n", e.text().c_str());
        return 1;
    }
    os::FileInfo info;
    (void)os::statPath(path, info);
    // Rate is bytes / 1048576 / seconds; for example, 1 GiB sent in 4 s prints 256.0.
    std::printf("role=send seconds=%.3f mib_per_s=%.1f peak_rss_mib=%.1f\n", s,
                static_cast<double>(info.size) / 1048576.0 / s, peakMiB());
    return 0;
}

// The plain copy: 8-byte length, the bytes, a one-byte reply; the same
// buffer sizes as the transfer (64 KiB reading, 256 KiB sending).
int rawReceive(int port, const std::string& dir) {
    Error e;
    sock::TcpListener ln = sock::TcpListener::listen("127.0.0.1", port, e);
    if (e) {
        std::fprintf(stderr, "rawreceive: %s\n", e.text().c_str());
        return 1;
    }
    std::printf("ready=1\n");
    std::fflush(stdout);
    sock::TcpConn c = ln.accept(e);
    if (e) return 1;
    std::string path = os::joinPath(dir, "raw.bin");
    os::File f = os::File::open(path, os::OpenMode::CreateExclusive, e);
    if (e) return 1;
    std::vector<char> buf(65536);
    unsigned char lenBytes[8];
    size_t have = 0;
    // One read may return fewer than 8 bytes, so reads repeat until all eight arrive.
    while (have < 8) {
        size_t got = 0;
        if (c.read(lenBytes + have, 8 - have, got)) return 1;
        have += got;
    }
    int64_t left = 0;
    // Big-endian: the first byte is the most significant, matching rawSend's shifts from 56 down
    // to 0.
    for (int i = 0; i < 8; ++i) left = (left << 8) | lenBytes[i];
    while (left > 0) {
        size_t got = 0;
        // Reads at most 32768 bytes and never past the announced length, so nothing beyond the
        // file is consumed.
        if (c.read(buf.data(), static_cast<size_t>(std::min<int64_t>(left, 32768)), got)) return 1;
        size_t wrote = 0;
        if (f.write(buf.data(), got, wrote)) return 1;
        left -= static_cast<int64_t>(got);
    }
    (void)f.close();
    size_t w = 0;
    (void)c.write("k", 1, w);
    std::printf("role=rawreceive peak_rss_mib=%.1f\n", peakMiB());
    return 0;
}

int rawSend(int port, const std::string& path) {
    // The clock starts before the file is opened and the connection is dialled, as send times its
    // whole SendFile.
    auto t0 = Clock::now();
    Error e;
    os::File f = os::File::open(path, os::OpenMode::Read, e);
    if (e) return 1;
    int64_t size = 0;
    (void)f.size(size);
    sock::TcpConn c = sock::TcpConn::dial("127.0.0.1", port, std::chrono::milliseconds(5000), e);
    if (e) return 1;
    unsigned char lenBytes[8];
    // For example, a 5 GiB file (0x140000000) is sent as the bytes 00 00 00 01 40 00 00 00.
    for (int i = 0; i < 8; ++i) lenBytes[i] = static_cast<unsigned char>(size >> (56 - 8 * i));
    size_t w = 0;
    if (c.write(lenBytes, 8, w)) return 1;
    std::vector<char> buf(262144);
    for (;;) {
        size_t got = 0;
        if (f.read(buf.data(), buf.size(), got)) return 1;
        // A read of zero bytes marks end of file.
        if (got == 0) break;
        if (c.write(buf.data(), got, w)) return 1;
    }
    char k;
    size_t got = 0;
    // Waiting for the receiver's byte makes the time cover the copy to disk, not only the hand-off
    // to the socket.
    if (c.read(&k, 1, got)) return 1;
    double s = secondsSince(t0);
    std::printf("role=rawsend seconds=%.3f mib_per_s=%.1f peak_rss_mib=%.1f\n", s,
                static_cast<double>(size) / 1048576.0 / s, peakMiB());
    return 0;
}

// n round trips, split over `threads` senders; returns round trips per second.
double textRate(Net& tx, int port, int n, int threads, std::atomic<int>& failures) {
    auto t0 = Clock::now();
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&, t] {
            // Thread t takes i = t, t+threads, and so on; with n=10 and 8 threads, threads 0 and 1
            // do two each and the rest one, so every i runs exactly once.
            for (int i = t; i < n; i += threads)
                if (tx.SendText("127.0.0.1", port, "benchmark message", "ts", false)) ++failures;
        });
    for (auto& t : ts) t.join();
    // The rate divides n by wall time including thread start and join; failed sends still count in
    // n.
    return n / secondsSince(t0);
}

// The same exchange without the protocol: connect, one line, one reply line.
double rawRate(int n, int threads) {
    Error e;
    // Port 0 lets the system choose a port, which ln.port() then reports.
    sock::TcpListener ln = sock::TcpListener::listen("127.0.0.1", 0, e);
    int port = ln.port();
    std::atomic<bool> stop{false};
    std::thread server([&] {
        // stop is checked only between accepts; after the clients finish, it is set and the
        // listener closed so this loop can end.
        while (!stop) {
            Error ae;
            sock::TcpConn c = ln.accept(ae);
            if (ae) continue;
            // Each connection is served on its own detached thread, which holds it through the
            // shared pointer.
            std::thread([c = std::make_shared<sock::TcpConn>(std::move(c))] {
                // The 5-second deadline keeps a client that never sends a newline from holding its
                // thread for ever.
                c->setDeadline(sock::Clock::now() + std::chrono::seconds(5));
                char buf[4096];
                std::string line;
                while (line.find('\n') == std::string::npos) {
                    size_t got = 0;
                    if (c->read(buf, sizeof buf, got)) return;
                    line.append(buf, got);
                }
                size_t w = 0;
                (void)c->write("{\"t\":\"ack\"}\n", 12, w);
            }).detach();
        }
    });
    const std::string msg = "{\"t\":\"msg\",\"text\":\"benchmark message\"}\n";
    auto t0 = Clock::now();
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&, t] {
            for (int i = t; i < n; i += threads) {
                Error de;
                sock::TcpConn c = sock::TcpConn::dial("127.0.0.1", port, std::chrono::milliseconds(5000), de);
                // A failed dial is skipped but still counted in n.
                if (de) continue;
                size_t w = 0;
                (void)c.write(msg.data(), msg.size(), w);
                char buf[64];
                std::string reply;
                while (reply.find('\n') == std::string::npos) {
                    size_t got = 0;
                    if (c.read(buf, sizeof buf, got)) break;
                    reply.append(buf, got);
                }
            }
        });
    for (auto& t : ts) t.join();
    double rate = n / secondsSince(t0);
    // Set only after every client has joined, so the server keeps accepting until the last round
    // trip is done.
    stop = true;
    ln.close();
    server.join();
    return rate;
}

int text(int n) {
    Error e;
    int port = 0;
    {
        // The probe borrows a free port from the system and releases it at the end of this scope,
        // so rx can bind the same port.
        sock::TcpListener probe = sock::TcpListener::listen("127.0.0.1", 0, e);
        port = probe.port();
    }
    Net rx(std::string(32, 'c'), "BENCH-RX", "rx", loopback(port));
    rx.Nick = [] { return std::string("rx"); };
    std::atomic<int> received{0};
    // Counts messages that arrive at rx; this count is printed as acked.
    rx.Ev.Message = [&](const Pkt&, const std::string&) { ++received; };
    if (Error se = rx.Start()) {
        std::fprintf(stderr, "text: %s\n", se.text().c_str());
        return 1;
    }
    Net tx(std::string(32, 'd'), "BENCH-TX", "tx", loopback(0));
    tx.Nick = [] { return std::string("tx"); };
    std::atomic<int> failures{0};
    // Both protocol runs share tx and one failures counter, so the printed failures are the sum of
    // both runs.
    double seq = textRate(tx, port, n, 1, failures);
    double conc = textRate(tx, port, n, 8, failures);
    double rawSeq = rawRate(n, 1);
    double rawConc = rawRate(n, 8);
    rx.Stop();
    std::printf("role=text n=%d failures=%d acked=%d seq_per_s=%.0f raw_seq_per_s=%.0f conc8_per_s=%.0f "
                "raw_conc8_per_s=%.0f\n",
                n, failures.load(), received.load(), seq, rawSeq, conc, rawConc);
    // The exit status reflects only SendText failures; the raw loops do not affect it.
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    sock::startup();
    // Each role needs an exact argument count; anything else falls through to the usage text.
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 4 && a[0] == "receive") return receive(std::stoi(a[1]), a[2], std::stoi(a[3]));
    if (a.size() == 3 && a[0] == "send") return send(std::stoi(a[1]), a[2]);
    if (a.size() == 3 && a[0] == "rawreceive") return rawReceive(std::stoi(a[1]), a[2]);
    if (a.size() == 3 && a[0] == "rawsend") return rawSend(std::stoi(a[1]), a[2]);
    if (a.size() == 2 && a[0] == "text") return text(std::stoi(a[1]));
    std::fprintf(stderr, "usage: velmora-bench receive PORT DIR COUNT | send PORT FILE | rawreceive PORT DIR |"
                         " rawsend PORT FILE | text N\n");
    // 64 is the conventional exit status for a usage error.
    return 64;
}
