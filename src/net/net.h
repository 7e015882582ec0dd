// The network object: discovery and the peer table (net.cpp), finding peers
// (match.cpp), the transfer receiver (receiver.cpp) and sender (sender.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/pkt.h"
#include "platform/error.h"
#include "platform/socket.h"

namespace vlm {

// The five reports of the network to the application; each may be empty and
// is called on a background task.
struct Events {
    std::function<void()> PeersChanged;
    std::function<void(const Pkt& header, const std::string& from)> Message;
    std::function<void(const Pkt& header, const std::string& from)> FileStart;
    std::function<void(const std::string& name, int64_t done, int64_t total)> FileProgress;
    std::function<void(const Pkt& header, const std::string& from, const std::string& path, const Error& err)> FileDone;
};

using ProgressFn = std::function<void(const std::string& name, int64_t done, int64_t total)>;

// Ports, periods and limits. The program uses the defaults; tests shorten
// periods and pick other ports so they run fast and side by side.
struct NetOptions {
    std::string bindIP;  // "" = all IPv4 addresses
    int udpPort = kDiscoveryPort;
    int tcpPort = kTransferPort;
    std::chrono::milliseconds helloPause{500};
    int helloPauses = 20;                            // 20 x 500 ms = 10 s
    std::chrono::milliseconds peerTimeout{40000};    // silence before removal
    std::chrono::milliseconds recvRetryPause{50};
    std::chrono::milliseconds headerDeadline{30000}; // receiver, from accept
    std::chrono::milliseconds bodyDeadline{60000};   // receiver, after each chunk
    std::chrono::milliseconds dialTimeout{5000};     // sender
    std::chrono::milliseconds writeDeadline{15000};  // sender, header
    std::chrono::milliseconds chunkDeadline{60000};  // sender, after each chunk
    std::chrono::milliseconds ackDeadline{60000};    // sender, waiting for the reply
    // Where announcements go besides the manual addresses: the limited
    // broadcast and the directed broadcast of each interface. Tests replace
    // both so that nothing leaves the loopback interface.
    std::string limitedBroadcast = "255.255.255.255";
    std::function<std::vector<sock::Interface>()> interfaces;  // empty: the system's list
};

// Pure decisions of discovery, kept apart so they can be tested on plain data.
// Directed broadcast (address OR NOT mask) of an IPv4 address with a 4-byte
// mask, as dotted text; "" when the address has none.
std::string directedBroadcast(const sock::IfAddr& a);
// The limited broadcast, then the directed broadcast of every address of
// every interface that is up and not loopback, in the system's order.
std::vector<std::string> broadcastTargets(const std::string& limited, const std::vector<sock::Interface>& ifs);
// This computer's IPv4 addresses (up, not loopback) as dotted texts.
std::vector<std::string> localIPv4s(const std::vector<sock::Interface>& ifs);
// The addresses one announcement goes to: broadcast targets, then manual
// addresses; texts that are not IPv4 addresses dropped, each address once.
std::vector<std::string> announceTargets(const std::vector<std::string>& bcast,
                                         const std::vector<std::string>& manual);
// True when our broadcasts reach addr: a loopback address, or one inside the
// subnet of an interface that is up and not loopback.
bool reachedByBroadcast(const std::string& addr, const std::vector<sock::Interface>& ifs);
// Whether a hello is answered directly: a newcomer's, or one from beyond our
// broadcasts (greeted by address), never an answer itself.
bool answersHello(bool isNew, bool isReply, bool fromBeyondBroadcast);
// The first IPv4 address (dotted) of a resolver's answer; "" when none is.
std::string firstIPv4(const std::vector<std::string>& addrs);

class Net {
public:
    Net(std::string uid, std::string host, std::string user, NetOptions opts = {});
    ~Net();
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    const std::string UID;
    const std::string Host;
    const std::string User;
    std::function<std::string()> Nick;
    std::function<std::vector<std::string>()> ManualIPs;
    std::function<std::string()> RecvDir;
    Events Ev;

    // Discovery (net.cpp).
    Error Start();
    void Stop();
    void Refresh();
    void HelloTo(const std::string& addr);
    std::vector<Peer> Peers() const;
    bool touchPeer(const Pkt& p, const std::string& addr);
    std::vector<std::string> LocalIPs() const;
    std::vector<std::string> broadcastAddrs() const;
    void broadcast(const Pkt& p);
    void sendUDP(const Pkt& p, const std::string& addr);
    Pkt me(const std::string& kind) const;
    bool isRunning() const { return running.load(); }
    const NetOptions& options() const { return opts_; }

    // Finding peers (match.cpp).
    std::vector<Peer> Match(const std::string& text) const;

    // Sending (sender.cpp). port 0 means the transfer port.
    Error SendText(const std::string& ip, int port, const std::string& text, const std::string& ts, bool bc);
    Error SendFile(const std::string& ip, int port, const std::string& path, const std::string& ts, bool bc,
                   ProgressFn progress);

private:
    void udpLoop();
    void helloLoop();
    void onDatagram(std::string_view data, const std::string& from);
    // One expiry pass: removes entries last written before now - peerTimeout.
    void expire(Clock::time_point now);
    void peersChanged() const;
    void joinLoops();
    std::vector<sock::Interface> interfaces() const;
    void tcpLoop();                     // receiver.cpp
    void handle(sock::TcpConn conn);    // receiver.cpp

    const NetOptions opts_;
    mutable std::mutex mu;              // guards peers only
    std::map<std::string, Peer> peers;
    sock::UdpSocket udp;
    sock::TcpListener ln;
    std::atomic<bool> running{false};
    std::atomic<bool> stopped_{false};
    std::vector<std::thread> loops_;
    // Lets Stop cut the hello loop's pauses short.
    std::mutex wakeMu_;
    std::condition_variable wakeCv_;

    // Connection handlers run detached; the destructor waits for them: the
    // accept loop raises handlers_ under handlersMu_ before it starts one, the
    // handler lowers it and notifies handlersCv_ as its very last step.
    std::mutex handlersMu_;
    std::condition_variable handlersCv_;
    int handlers_ = 0;
    friend struct NetTestAccess;
};

std::unique_ptr<Net> NewNet(const std::string& uid, const std::string& host, const std::string& user);

// Turns a name or address into one IPv4 address (match.cpp).
Error Lookup(const std::string& text, std::string& ip);

}  // namespace vlm
