// A small RAII socket layer over POSIX sockets and Winsock2 (IPv4 only).
// Blocking calls take deadlines; errors carry the system's own message text.
#pragma once

#include <atomic>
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

// ---- address texts (portable, socket.cpp) ----

// Strict dotted-decimal IPv4 ("10.0.0.5"; no leading zeros, no short forms);
// also accepts the IPv4-mapped IPv6 form ("::ffff:10.0.0.5", "::ffff:a00:5").
bool parseIPv4(const std::string& text, uint32_t& hostOrder);
std::string formatIPv4(uint32_t hostOrder);
// Any IPv6 text (no zone) as 16 bytes.
bool parseIPv6(const std::string& text, uint8_t out[16]);
// True for any IP address text, v4 or v6.
bool isIPAddress(const std::string& text);
// Text of a 4-byte (dotted) or 16-byte (RFC 5952 compressed) address; "" otherwise.
std::string formatIP(const std::vector<uint8_t>& addr);
// The 4 IPv4 bytes of a 4-byte address or of a 16-byte IPv4-mapped one.
bool toIPv4(const std::vector<uint8_t>& addr, uint8_t out[4]);
// A network mask of len bytes with the first bits set (Windows lists prefix lengths).
std::vector<uint8_t> prefixMask(int bits, size_t len);

// ---- errors ----

// Text of the last socket error with an operation prefix, e.g. "bind: Address already in use".
std::string lastErrorText(const char* op);
// Deadline expiry on read/write is exactly this text; a dial that runs out of
// time ends with it ("dial tcp 10.0.0.5:50511: i/o timeout").
inline constexpr const char* kTimeoutText = "i/o timeout";
// The peer closed the stream: read returns exactly this text.
inline constexpr const char* kEOFText = "EOF";
// An operation on a socket closed by close() (possibly from another thread).
inline constexpr const char* kClosedText = "use of closed network connection";

// One socket handle. The value is atomic so that another thread may close it
// (to wake a blocked accept or receive) while a call is under way.
class Handle {
public:
    Handle() = default;
    explicit Handle(std::intptr_t s) : s_(s) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : s_(o.release()) {}
    Handle& operator=(Handle&& o) noexcept { if (this != &o) reset(o.release()); return *this; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    std::intptr_t get() const { return s_.load(); }
    std::intptr_t release() { return s_.exchange(kInvalid); }
    // Closes the held socket (if any) and holds s instead.
    void reset(std::intptr_t s = kInvalid);
    // Wakes any thread blocked on this socket, then closes it.
    void shutdownAndClose();
    // Wakes threads blocked on this socket (and makes later calls fail at
    // once) without giving the handle back, so no other socket can reuse it
    // while those threads still hold the value. Winsock wakes a blocked call
    // only by closing, so there this closes.
    void wake();
    explicit operator bool() const { return get() != kInvalid; }

    static constexpr std::intptr_t kInvalid = -1;

private:
    std::atomic<std::intptr_t> s_{kInvalid};
};

// A connected TCP stream. Reads and writes never block past their deadline.
// Not for use by two threads at once, except close() from another thread.
class TcpConn {
public:
    TcpConn() = default;
    explicit TcpConn(Handle h) : h_(std::move(h)) {}
    TcpConn(TcpConn&&) noexcept = default;
    TcpConn& operator=(TcpConn&&) noexcept = default;

    // Connects to ip:port (dotted IPv4) with a time limit.
    static TcpConn dial(const std::string& ip, int port, Millis timeout, Error& err);

    // Deadlines for later reads and writes; Clock::time_point{} means none.
    void setReadDeadline(Clock::time_point t) { readDeadline_ = t; }
    void setWriteDeadline(Clock::time_point t) { writeDeadline_ = t; }
    void setDeadline(Clock::time_point t) { readDeadline_ = writeDeadline_ = t; }

    // Reads what is there (at most len); got == 0 never comes with no error:
    // the end of the stream is the error kEOFText, an expired deadline kTimeoutText.
    Error read(void* buf, size_t len, size_t& got);
    // Writes all bytes; wrote tells how many went before an error.
    Error write(const void* buf, size_t len, size_t& wrote);

    // Dotted address of the other end; "" when unknown.
    std::string remoteIP() const;
    // Closes; wakes a read or write waiting in another thread.
    void close() { h_.shutdownAndClose(); }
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
    // Blocks until a connection arrives or the listener is closed (then the
    // error is kClosedText).
    TcpConn accept(Error& err);
    int port() const;
    // Wakes a blocked accept and closes.
    void close() { h_.shutdownAndClose(); }
    // Wakes a blocked accept; close() once the accepting thread is gone.
    void wake() { h_.wake(); }
    explicit operator bool() const { return static_cast<bool>(h_); }

private:
    Handle h_;
};

class UdpSocket {
public:
    // Exclusive bind on ip:port (ip "" means all), broadcast allowed.
    static UdpSocket bind(const std::string& ip, int port, Error& err);
    // One datagram to a dotted IPv4 address; any other text sends nothing.
    Error sendTo(const void* buf, size_t len, const std::string& ip, int port);
    // Blocks for one datagram; fromIp is the sender's dotted address. After
    // close() (from any thread) the error is kClosedText; past the read
    // deadline it is kTimeoutText.
    Error recvFrom(void* buf, size_t cap, size_t& got, std::string& fromIp);
    // Deadline for later receives; Clock::time_point{} (the default) means none.
    void setReadDeadline(Clock::time_point t) { readDeadline_ = t; }
    int port() const;
    void close() { h_.shutdownAndClose(); }
    // Wakes a blocked receive; close() once the receiving thread is gone.
    void wake() { h_.wake(); }
    explicit operator bool() const { return static_cast<bool>(h_); }

private:
    Handle h_;
    Clock::time_point readDeadline_{};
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
// On failure the error is the resolver's own text.
Error resolveHost(const std::string& name, std::vector<std::string>& addrs);

}  // namespace vlm::sock
