// A small RAII socket layer over POSIX sockets and Winsock2 (IPv4 only).
// Blocking calls take deadlines; errors carry the system's own message text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace vlm::sock {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Starts Winsock once (no-op on POSIX); safe to call from anywhere.
void startup();

// Dotted-decimal IPv4 parsing; also accepts the IPv4-mapped IPv6 form
// ("::ffff:10.0.0.5"), giving the dotted form in out.
bool parseIPv4(const std::string& text, uint32_t& hostOrder);
std::string formatIPv4(uint32_t hostOrder);
// True for any IP address text, v4 or v6.
bool isIPAddress(const std::string& text);

// Text of the last error with an operation prefix, e.g. "bind: Address already in use".
std::string lastErrorText(const char* op);
// The text every deadline expiry carries.
inline constexpr const char* kTimeoutText = "i/o timeout";
inline constexpr const char* kEOFText = "EOF";

class Handle {
public:
    Handle() = default;
    explicit Handle(std::intptr_t s) : s_(s) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : s_(o.release()) {}
    Handle& operator=(Handle&& o) noexcept { if (this != &o) reset(o.release()); return *this; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    std::intptr_t get() const { return s_; }
    std::intptr_t release() { std::intptr_t s = s_; s_ = kInvalid; return s; }
    void reset(std::intptr_t s = kInvalid);
    // Wakes any thread blocked on this socket, then closes it.
    void shutdownAndClose();
    explicit operator bool() const { return s_ != kInvalid; }

    static constexpr std::intptr_t kInvalid = -1;

private:
    std::intptr_t s_ = kInvalid;
};

class TcpConn {
public:
    TcpConn() = default;
    explicit TcpConn(Handle h) : h_(std::move(h)) {}

    // Connects with a time limit.
    static TcpConn dial(const std::string& ip, int port, Millis timeout, Error& err);

    // Deadlines for later reads and writes; Clock::time_point{} means none.
    void setReadDeadline(Clock::time_point t) { readDeadline_ = t; }
    void setWriteDeadline(Clock::time_point t) { writeDeadline_ = t; }
    void setDeadline(Clock::time_point t) { readDeadline_ = writeDeadline_ = t; }

    // Reads what is there (at most len); got == 0 never comes with no error:
    // the end of the stream is the error kEOFText.
    Error read(void* buf, size_t len, size_t& got);
    // Writes all bytes; wrote tells how many went before an error.
    Error write(const void* buf, size_t len, size_t& wrote);

    std::string remoteIP() const;
    void close() { h_.reset(); }
    explicit operator bool() const { return static_cast<bool>(h_); }

private:
    Handle h_;
    Clock::time_point readDeadline_{};
    Clock::time_point writeDeadline_{};
};

class TcpListener {
public:
    // Exclusive bind (no address sharing) on ip:port; ip "" means all.
    static TcpListener listen(const std::string& ip, int port, Error& err);
    // Blocks until a connection arrives or the listener is closed.
    TcpConn accept(Error& err);
    int port() const;
    // Wakes a blocked accept and closes.
    void close() { h_.shutdownAndClose(); }
    explicit operator bool() const { return static_cast<bool>(h_); }

private:
    Handle h_;
};

class UdpSocket {
public:
    // Exclusive bind on ip:port (ip "" means all), broadcast allowed.
    static UdpSocket bind(const std::string& ip, int port, Error& err);
    Error sendTo(const void* buf, size_t len, const std::string& ip, int port);
    // Blocks for one datagram; fromIp is the sender's dotted address.
    Error recvFrom(void* buf, size_t cap, size_t& got, std::string& fromIp);
    int port() const;
    void close() { h_.shutdownAndClose(); }
    explicit operator bool() const { return static_cast<bool>(h_); }

private:
    Handle h_;
};

// One network interface as the system lists it.
struct IfAddr {
    std::vector<uint8_t> addr;  // 4 bytes (IPv4) or 16 (IPv6)
    std::vector<uint8_t> mask;  // empty when the system gave none
};
struct Interface {
    std::string name;
    bool up = false;
    bool loopback = false;
    std::vector<IfAddr> addrs;
};
// All interfaces in the system's order; an error only shortens the list.
std::vector<Interface> listInterfaces();

// The system resolver: every address of a host name, as texts, in its order.
Error resolveHost(const std::string& name, std::vector<std::string>& addrs);

}  // namespace vlm::sock
