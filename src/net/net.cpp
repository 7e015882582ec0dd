// Discovery: the two ports, hello and bye datagrams, the peer table and its
// expiry. The accept loop and the connection handler live in receiver.cpp.
#include <exception>
#include <set>
#include <system_error>

#include "net/net.h"

namespace vlm {

// ---- pure decisions ----

std::string directedBroadcast(const sock::IfAddr& a) {
    uint8_t v4[4];
    if (a.mask.size() != 4 || !sock::toIPv4(a.addr, v4)) return {};
    std::vector<uint8_t> b(4);
    for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v4[i] | static_cast<uint8_t>(~a.mask[i]));
    return sock::formatIP(b);
}

bool reachedByBroadcast(const std::string& addr, const std::vector<sock::Interface>& ifs) {
    uint32_t ip = 0;
    if (!sock::parseIPv4(addr, ip)) return true;  // not ours to judge: keep the plain rule
    if ((ip >> 24) == 127) return true;
    for (const auto& itf : ifs) {
        if (!itf.up || itf.loopback) continue;
        for (const auto& a : itf.addrs) {
            uint8_t v4[4];
            if (a.mask.size() != 4 || !sock::toIPv4(a.addr, v4)) continue;
            const uint32_t own = (uint32_t(v4[0]) << 24) | (uint32_t(v4[1]) << 16) | (uint32_t(v4[2]) << 8) | v4[3];
            const uint32_t mask = (uint32_t(a.mask[0]) << 24) | (uint32_t(a.mask[1]) << 16) |
                                  (uint32_t(a.mask[2]) << 8) | a.mask[3];
            if ((own & mask) == (ip & mask)) return true;
        }
    }
    return false;
}

bool answersHello(bool isNew, bool isReply, bool fromBeyondBroadcast) {
    if (isReply) return false;  // answering an answer would ping-pong
    // A copy beyond our broadcasts hears us only through these answers: were
    // it answered only while new, its entry for us would expire 40 s after it
    // greeted us and never come back, since it keeps greeting us (so stays
    // known here) while our periodic hellos never reach it.
    return isNew || fromBeyondBroadcast;
}

std::vector<std::string> broadcastTargets(const std::string& limited, const std::vector<sock::Interface>& ifs) {
    std::vector<std::string> out{limited};
    for (const auto& itf : ifs) {
        // Point-to-point and every other kind count; only down and loopback don't.
        if (!itf.up || itf.loopback) continue;
        for (const auto& a : itf.addrs) {
            std::string b = directedBroadcast(a);
            if (!b.empty()) out.push_back(std::move(b));
        }
    }
    return out;
}

std::vector<std::string> localIPv4s(const std::vector<sock::Interface>& ifs) {
    std::vector<std::string> out;
    for (const auto& itf : ifs) {
        if (!itf.up || itf.loopback) continue;
        for (const auto& a : itf.addrs) {
            uint8_t v4[4];
            if (a.mask.empty() || !sock::toIPv4(a.addr, v4)) continue;
            out.push_back(sock::formatIP({v4[0], v4[1], v4[2], v4[3]}));
        }
    }
    return out;
}

std::vector<std::string> announceTargets(const std::vector<std::string>& bcast,
                                         const std::vector<std::string>& manual) {
    std::vector<std::string> out;
    std::set<uint32_t> seen;
    auto add = [&](const std::string& t) {
        // Host names, typing errors and IPv6 texts get no datagram. An address
        // written twice (or once mapped, once dotted) gets one.
        uint32_t a;
        if (!sock::parseIPv4(t, a) || !seen.insert(a).second) return;
        out.push_back(sock::formatIPv4(a));
    };
    for (const auto& t : bcast) add(t);
    for (const auto& t : manual) add(t);
    return out;
}

std::string firstIPv4(const std::vector<std::string>& addrs) {
    for (const auto& a : addrs) {
        uint32_t v;
        if (sock::parseIPv4(a, v)) return sock::formatIPv4(v);
    }
    return {};
}

// ---- Net ----

Net::Net(std::string uid, std::string host, std::string user, NetOptions opts)
    : UID(std::move(uid)), Host(std::move(host)), User(std::move(user)), opts_(std::move(opts)) {}

Net::~Net() {
    Stop();
    joinLoops();
    std::unique_lock<std::mutex> lk(handlersMu_);
    handlersCv_.wait(lk, [&] { return handlers_ == 0; });
}

std::unique_ptr<Net> NewNet(const std::string& uid, const std::string& host, const std::string& user) {
    return std::make_unique<Net>(uid, host, user);
}

Error Net::Start() {
    if (running.load() || stopped_.load() || !loops_.empty()) return Error("network already started");
    Error err;
    udp = sock::UdpSocket::bind(opts_.bindIP, opts_.udpPort, err);
    if (err) return Error("UDP port " + std::to_string(opts_.udpPort) + ": " + err.text());
    ln = sock::TcpListener::listen(opts_.bindIP, opts_.tcpPort, err);
    if (err) {
        udp.close();
        return Error("TCP port " + std::to_string(opts_.tcpPort) + ": " + err.text());
    }
    running = true;
    try {
        loops_.emplace_back([this] { udpLoop(); });
        loops_.emplace_back([this] { tcpLoop(); });
        loops_.emplace_back([this] { helloLoop(); });
    } catch (const std::system_error& e) {
        // No thread for a loop: undo everything, quietly (no bye for a start
        // that never happened).
        running = false;
        {
            std::lock_guard<std::mutex> lk(wakeMu_);
        }
        wakeCv_.notify_all();
        udp.close();
        ln.close();
        for (auto& t : loops_) t.join();
        loops_.clear();
        return Error(std::string("network tasks: ") + e.what());
    }
    return {};
}

void Net::Stop() {
    if (!running.load() || stopped_.exchange(true)) return;
    broadcast(me("bye"));
    running = false;
    {
        // Taking the lock orders this wake-up after the hello loop's check.
        std::lock_guard<std::mutex> lk(wakeMu_);
    }
    wakeCv_.notify_all();
    // Wake the blocked receive and accept, let their loops end, and only then
    // give the sockets back: a socket is released (and its port free) once no
    // thread is inside a call on it, and its number must not be reused under
    // a loop that is about to call again.
    udp.wake();
    ln.wake();
    joinLoops();
    udp.close();
    ln.close();
}

void Net::joinLoops() {
    for (auto& t : loops_)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

Pkt Net::me(const std::string& kind) const {
    Pkt p;
    p.T = kind;
    p.ID = UID;
    p.Host = Host;
    p.User = User;
    p.Nick = Nick ? Nick() : std::string();
    p.Port = opts_.tcpPort;
    p.Ver = kProtoVersion;
    return p;
}

void Net::peersChanged() const {
    if (Ev.PeersChanged) Ev.PeersChanged();
}

std::vector<sock::Interface> Net::interfaces() const {
    return opts_.interfaces ? opts_.interfaces() : sock::listInterfaces();
}

std::vector<std::string> Net::broadcastAddrs() const { return broadcastTargets(opts_.limitedBroadcast, interfaces()); }

std::vector<std::string> Net::LocalIPs() const { return localIPv4s(interfaces()); }

void Net::sendUDP(const Pkt& p, const std::string& addr) {
    const std::string data = encodePkt(p);
    // Failures (no route, network down, not an IPv4 address) are dropped:
    // the next announcement tries again.
    (void)udp.sendTo(data.data(), data.size(), addr, opts_.udpPort);
}

void Net::broadcast(const Pkt& p) {
    std::vector<std::string> manual;
    if (ManualIPs) manual = ManualIPs();
    for (const auto& t : announceTargets(broadcastAddrs(), manual)) sendUDP(p, t);
}

void Net::Refresh() { broadcast(me("hello")); }

void Net::HelloTo(const std::string& addr) { sendUDP(me("hello"), addr); }

std::vector<Peer> Net::Peers() const {
    std::lock_guard<std::mutex> lk(mu);
    std::vector<Peer> out;
    out.reserve(peers.size());
    for (const auto& kv : peers) out.push_back(kv.second);
    return out;
}

bool Net::touchPeer(const Pkt& p, const std::string& addr) {
    bool isNew, changed;
    {
        std::lock_guard<std::mutex> lk(mu);
        auto it = peers.find(addr);
        isNew = it == peers.end();
        // A new id or port alone (the other copy restarted) is not a visible change.
        changed = isNew || it->second.Nick != p.Nick || it->second.User != p.User || it->second.Host != p.Host;
        Peer e;
        e.IP = addr;
        e.Host = p.Host;
        e.User = p.User;
        e.Nick = p.Nick;
        e.ID = p.ID;
        e.Port = p.Port != 0 ? p.Port : kTransferPort;
        e.Last = Clock::now();
        peers[addr] = std::move(e);
    }
    if (changed) peersChanged();
    return isNew;
}

void Net::expire(Clock::time_point now) {
    const auto cutoff = now - opts_.peerTimeout;
    size_t removed = 0;
    {
        std::lock_guard<std::mutex> lk(mu);
        for (auto it = peers.begin(); it != peers.end();) {
            if (it->second.Last < cutoff) {
                it = peers.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
    }
    if (removed > 0) peersChanged();
}

void Net::onDatagram(std::string_view data, const std::string& from) {
    Pkt p;
    if (decodePkt(data, p)) return;
    // Our own broadcasts come back to us.
    if (p.ID.empty() || p.ID == UID) return;
    if (p.T == "bye") {
        bool had;
        {
            std::lock_guard<std::mutex> lk(mu);
            had = peers.erase(from) > 0;
        }
        if (had) peersChanged();
    } else if (p.T == "hello") {
        if (p.Host.empty()) p.Host = from;
        if (p.User.empty()) p.User = "?";
        bool isNew = touchPeer(p, from);
        // Answer directly: a newcomer, or a copy our broadcasts cannot reach.
        if (!p.Reply && answersHello(isNew, false, !isNew && !reachedByBroadcast(from, interfaces()))) {
            Pkt a = me("hello");
            a.Reply = true;
            sendUDP(a, from);
        }
    }
}

void Net::udpLoop() {
    std::vector<char> buf(65535);  // made once, reused for every datagram
    while (running.load()) {
        size_t got = 0;
        std::string from;
        Error e = udp.recvFrom(buf.data(), buf.size(), got, from);
        if (!running.load()) return;
        if (e) {
            std::this_thread::sleep_for(opts_.recvRetryPause);
            continue;
        }
        try {
            onDatagram(std::string_view(buf.data(), got), from);
        } catch (const std::exception&) {
            // Out of memory or a failing callback: drop this datagram, keep listening.
        }
    }
}

void Net::helloLoop() {
    while (running.load()) {
        try {
            Refresh();
            expire(Clock::now());
        } catch (const std::exception&) {
            // Same as a failed send: the next round tries again.
        }
        for (int i = 0; i < opts_.helloPauses; ++i) {
            std::unique_lock<std::mutex> lk(wakeMu_);
            if (wakeCv_.wait_for(lk, opts_.helloPause, [&] { return !running.load(); })) return;
        }
    }
}

}  // namespace vlm
