// Shared by the receiver and sender tests: a receiving Net on loopback with
// short deadlines that records every event, and a raw client that writes any
// bytes and collects the reply.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/net.h"
#include "net/pkt.h"
#include "net/transfer.h"
#include "platform/os.h"
#include "platform/scratch.h"
#include "platform/socket.h"

namespace vlm::test {

using namespace std::chrono_literals;

// Asks the system for a free loopback TCP port by listening on port 0 and reading back the number
// it chose. The port is free only at that moment, since nothing holds it for the later bind. An
// error fails the current test, but the function still returns whatever port() gives.
inline int freeTcpPort() {
    Error e;
    sock::TcpListener l = sock::TcpListener::listen("127.0.0.1", 0, e);
    EXPECT_FALSE(e) << e.text();
    return l.port();
}

// The UDP counterpart of freeTcpPort, used here for the announcement port.
inline int freeUdpPort() {
    Error e;
    sock::UdpSocket u = sock::UdpSocket::bind("127.0.0.1", 0, e);
    EXPECT_FALSE(e) << e.text();
    return u.port();
}

// Deadlines short enough for tests, long enough for a loaded machine.
inline NetOptions quickOptions() {
    NetOptions o;
    o.bindIP = "127.0.0.1";
    // Each call asks for fresh free ports rather than fixed numbers.
    o.udpPort = freeUdpPort();
    o.tcpPort = freeTcpPort();
    o.helloPause = 20ms;
    o.helloPauses = 100000;  // one announcement at start, no more
    o.limitedBroadcast = "127.0.0.251";  // nobody listens there
    // The interface lister is replaced by one that reports none, so the Net does not depend on the
    // machine's real network interfaces.
    o.interfaces = [] { return std::vector<sock::Interface>{}; };
    o.headerDeadline = 3000ms;
    o.bodyDeadline = 3000ms;
    o.dialTimeout = 2000ms;
    o.writeDeadline = 3000ms;
    o.chunkDeadline = 3000ms;
    o.ackDeadline = 5000ms;
    return o;
}

// One recorded FileDone event. err holds the error's text, or stays empty when the event carried
// no error.
struct Done {
    Pkt header;
    std::string from, path, err;
};
// One recorded FileProgress report: bytes done so far out of total for the file called name.
struct Progress {
    std::string name;
    int64_t done = 0, total = 0;
};

// A started Net whose receive folder is a scratch folder and whose events are
// recorded in the order they came.
class Receiver {
public:
    // Wires every event of a new Net to the recording vectors and the log, then starts it. The
    // callbacks are assigned before Start(), so events raised from the start onward are recorded.
    explicit Receiver(NetOptions o = quickOptions(), std::string uid = "ffffffffffffffffffffffffffffffff")
        : port_(o.tcpPort) {
        // recv_ must be set before the Net is built, because the RecvDir callback reads it through
        // recvDir().
        recv_ = dir_ / "recv";
        net_ = std::make_unique<Net>(uid, "RX-HOST", "rx", o);
        net_->Nick = [] { return std::string("Receiver"); };
        // RecvDir copies recv_ under mu_ on each call, so setRecvDir can redirect later files
        // while the Net runs.
        net_->RecvDir = [this] { return recvDir(); };
        net_->Ev.PeersChanged = [this] { add("peers"); };
        // onMessage runs before mu_ is taken. This lets a hook call recvDir or setRecvDir, which
        // lock the same non-recursive mutex, without deadlocking.
        net_->Ev.Message = [this](const Pkt& h, const std::string& from) {
            if (onMessage) onMessage(h);
            std::lock_guard<std::mutex> lk(mu_);
            messages.push_back(h);
            froms.push_back(from);
            log_.push_back("message");
            cv_.notify_all();
        };
        // The sender argument of FileStart is ignored; only the hook and a "start" log entry
        // follow.
        net_->Ev.FileStart = [this](const Pkt& h, const std::string&) {
            if (onFileStart) onFileStart(h);
            add("start");
        };
        // Progress reports do not notify cv_, because neither wait checks the progress vector.
        net_->Ev.FileProgress = [this](const std::string& name, int64_t done, int64_t total) {
            std::lock_guard<std::mutex> lk(mu_);
            progress.push_back({name, done, total});
            log_.push_back("progress");
        };
        // An Error that tests true is stored as its text. An empty err therefore means the
        // transfer reported no error.
        net_->Ev.FileDone = [this](const Pkt& h, const std::string& from, const std::string& path, const Error& e) {
            std::lock_guard<std::mutex> lk(mu_);
            done.push_back({h, from, path, e ? e.text() : std::string()});
            log_.push_back("done");
            cv_.notify_all();
        };
        // A failed Start fails the test but leaves the object whole, so stop() and the destructor
        // still run.
        Error e = net_->Start();
        EXPECT_FALSE(e) << e.text();
    }
    ~Receiver() { stop(); }

    // Can be called more than once. The first call stops and destroys the Net, and later calls,
    // including the one from the destructor, return at once because net_ is then null.
    void stop() {
        if (!net_) return;
        net_->Stop();
        net_.reset();  // waits for every handler
    }

    // Dereferences net_, so it must not be used after stop().
    Net& net() { return *net_; }
    int port() const { return port_; }
    // Returns recv_ by reference without locking. recvDir() instead copies it under mu_ for
    // callers on the Net's threads.
    const std::string& folder() const { return recv_; }
    std::string recvDir() {
        std::lock_guard<std::mutex> lk(mu_);
        return recv_;
    }
    void setRecvDir(const std::string& d) {
        std::lock_guard<std::mutex> lk(mu_);
        recv_ = d;
    }

    // Waits until n messages or n finished files have been reported.
    bool waitMessages(size_t n, std::chrono::milliseconds limit = 10s) {
        // cv_ is notified by message, done and add, and wait_for rechecks the predicate on each
        // wake. Returns false if the count is still short when limit passes.
        std::unique_lock<std::mutex> lk(mu_);
        return cv_.wait_for(lk, limit, [&] { return messages.size() >= n; });
    }
    bool waitDone(size_t n, std::chrono::milliseconds limit = 10s) {
        std::unique_lock<std::mutex> lk(mu_);
        return cv_.wait_for(lk, limit, [&] { return done.size() >= n; });
    }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lk(mu_);
        return log_;
    }
    // Names in the receive folder, sorted.
    std::vector<std::string> files() {
        std::vector<std::string> out;
        std::error_code ec;
        // Because ec is passed, a missing folder ends the loop with an empty list instead of
        // throwing. Names go through utf8Of so they compare as UTF-8 text.
        for (auto& e : std::filesystem::directory_iterator(fsPath(recv_), ec)) out.push_back(utf8Of(e.path().filename()));
        std::sort(out.begin(), out.end());
        return out;
    }

    std::function<void(const Pkt&)> onMessage;    // runs inside the event
    std::function<void(const Pkt&)> onFileStart;  // runs inside the event
    // Filled under mu_ by the event callbacks. messages and froms grow together, one entry each
    // per Message event.
    std::vector<Pkt> messages;
    std::vector<std::string> froms;
    std::vector<Progress> progress;
    std::vector<Done> done;

private:
    // Records a plain event, used for "peers" and "start", and wakes any waiter.
    void add(const char* what) {
        std::lock_guard<std::mutex> lk(mu_);
        log_.push_back(what);
        cv_.notify_all();
    }
    // Declared before net_, so when members are destroyed the Net goes first and the scratch
    // folder is removed last.
    Scratch dir_;
    std::string recv_;
    int port_;
    std::unique_ptr<Net> net_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> log_;
};

// A raw TCP client on loopback.
class Client {
public:
    // Dials with a three-second timeout. A failure fails the test and leaves c_ unconnected.
    explicit Client(int port) {
        Error e;
        c_ = sock::TcpConn::dial("127.0.0.1", port, 3000ms, e);
        EXPECT_FALSE(e) << e.text();
    }
    // Writes all bytes under a ten-second deadline and returns true when write reported no error.
    bool send(const std::string& bytes) {
        size_t wrote = 0;
        c_.setWriteDeadline(sock::Clock::now() + 10s);
        Error e = c_.write(bytes.data(), bytes.size(), wrote);
        return !e;
    }
    // Everything until the receiver closes (or limit passes).
    std::string reply(std::chrono::milliseconds limit = 10s) {
        // Reads until any error: end of stream, timeout or close. The bytes of that last read are
        // appended before the check, and the error's text is kept in lastError so a test can tell
        // what ended the reply.
        std::string out;
        c_.setReadDeadline(sock::Clock::now() + limit);
        char buf[4096];
        for (;;) {
            size_t got = 0;
            Error e = c_.read(buf, sizeof buf, got);
            out.append(buf, got);
            if (e) {
                lastError = e.text();
                return out;
            }
        }
    }
    // Exactly n bytes of reply (or fewer when the stream ends).
    std::string replyBytes(size_t n, std::chrono::milliseconds limit = 10s) {
        std::string out;
        // The deadline is set once, so limit covers the whole reply, not each read.
        c_.setReadDeadline(sock::Clock::now() + limit);
        char buf[64];
        while (out.size() < n) {
            size_t got = 0;
            // Asks for at most what is still missing, so bytes beyond n stay in the socket. For
            // example, n = 100 reads 64 bytes and then 36.
            Error e = c_.read(buf, std::min(sizeof buf, n - out.size()), got);
            out.append(buf, got);
            if (e) break;
        }
        return out;
    }
    void close() { c_.close(); }
    std::string lastError;

private:
    sock::TcpConn c_;
};

// A sender header with fixed identity fields, the transfer port and the protocol version; tests
// change the fields they need.
inline Pkt header(const std::string& kind) {
    Pkt p;
    p.T = kind;
    p.ID = "0123456789abcdef0123456789abcdef";
    p.Host = "TX-HOST";
    p.User = "tx";
    p.Nick = "Sender";
    p.Port = kTransferPort;
    p.Ver = kProtoVersion;
    return p;
}

inline Pkt fileHeader(const std::string& name, int64_t size) {
    Pkt p = header("file");
    p.Name = name;
    p.Size = size;
    return p;
}

// Frames a packet as one text line: the encoded packet followed by a newline.
inline std::string line(const Pkt& p) { return encodePkt(p) + "\n"; }

// Deterministic bytes that differ per seed.
inline std::string bytesOf(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    // The "+ 1" makes seed 0 start from state 1 rather than 0, where a xorshift would stay at zero
    // and give only zero bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        // A 13/17/5 xorshift step on 32 bits; the low byte of the new state becomes the output
        // byte.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

// An unreadable file fails the current test, and the returned text is whatever readFile left in s.
inline std::string readAll(const std::string& path) {
    std::string s;
    Error e = os::readFile(path, s);
    EXPECT_FALSE(e) << e.text();
    return s;
}

}  // namespace vlm::test
