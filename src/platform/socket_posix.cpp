// POSIX half of the socket layer (Linux): BSD sockets, poll for deadlines,
// getifaddrs for interfaces, getaddrinfo for names.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/os.h"
#include "platform/socket.h"

namespace vlm::sock {

namespace {

// Formats "op: message" from an explicit code, used both with errno and with a code read from
// SO_ERROR.
std::string errText(const char* op, int code) { return std::string(op) + ": " + os::systemMessage(code); }

// Builds an IPv4 socket address in network byte order; an empty ip means INADDR_ANY, which callers
// that need a real destination reject themselves.
bool makeAddr(const std::string& ip, int port, sockaddr_in& sa) {
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (ip.empty()) {
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    uint32_t a;
    if (!parseIPv4(ip, a)) return false;
    sa.sin_addr.s_addr = htonl(a);
    return true;
}

std::string addrText(const sockaddr_in& sa) { return formatIPv4(ntohl(sa.sin_addr.s_addr)); }

// Waits until fd is ready for events or the deadline passes. Returns 1 when
// ready, 0 on expiry, -1 on error (errno set).
int waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // -1 makes poll wait without limit when no deadline is set.
        int ms = -1;
        if (deadline != Clock::time_point{}) {
            auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return 0;
            // Round up so we never spin on a sub-millisecond remainder.
            auto m = std::chrono::ceil<Millis>(left).count();
            // A very distant deadline is clamped to INT_MAX ms; the loop then waits again with
            // whatever time is left.
            ms = m > INT_MAX ? INT_MAX : static_cast<int>(m);
        }
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, ms);
        if (r > 0) return 1;  // readiness, or an error/hangup the next call reports
        if (r == 0) {
            // poll may return 0 before the clock reaches the deadline; only a passed deadline
            // counts as expiry, otherwise the wait is repeated.
            if (deadline != Clock::time_point{} && Clock::now() >= deadline) return 0;
            continue;
        }
        // A signal interrupting poll restarts the wait, with the remaining time computed afresh.
        if (errno == EINTR) continue;
        return -1;
    }
}

// kInvalid (-1) maps to fd -1; the loops below test fd < 0 to report kClosedText.
int fdOf(const Handle& h) { return static_cast<int>(h.get()); }

}  // namespace

// POSIX sockets need no start-up.
void startup() {}

std::string lastErrorText(const char* op) { return errText(op, errno); }

// The exchange swaps in the new value atomically; only the thread that takes the old descriptor
// out closes it.
void Handle::reset(std::intptr_t s) {
    std::intptr_t old = s_.exchange(s);
    if (old != kInvalid) ::close(static_cast<int>(old));
}

void Handle::shutdownAndClose() {
    // Taking the value out first means a second call, or a racing reset, finds kInvalid and does
    // nothing.
    std::intptr_t old = s_.exchange(kInvalid);
    if (old == kInvalid) return;
    // close() alone does not wake a thread blocked in accept or recvfrom on
    // Linux; shutdown does (also on an unconnected UDP socket).
    ::shutdown(static_cast<int>(old), SHUT_RDWR);
    ::close(static_cast<int>(old));
}

void Handle::wake() {
    // Only shuts the socket down: the descriptor stays open and held, so its number cannot go to a
    // new socket while blocked threads still use it. reset or shutdownAndClose closes it later.
    std::intptr_t s = get();
    if (s != kInvalid) ::shutdown(static_cast<int>(s), SHUT_RDWR);
}

// ---- TCP ----

TcpConn TcpConn::dial(const std::string& ip, int port, Millis timeout, Error& err) {
    const std::string what = "dial tcp " + ip + ":" + std::to_string(port) + ": ";
    sockaddr_in sa;
    // makeAddr reads an empty ip as INADDR_ANY, which is no place to dial, so an empty ip is
    // refused as well.
    if (!makeAddr(ip, port, sa) || ip.empty()) {
        err = Error(what + "not an IPv4 address");
        return {};
    }
    // Non-blocking from the start, so connect returns at once and poll keeps the time limit; the
    // connection stays non-blocking for the read and write loops.
    Handle h(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!h) {
        err = Error(what + lastErrorText("socket"));
        return {};
    }
    if (::connect(fdOf(h), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // EINPROGRESS, or an interrupted connect that carries on in the background, means the
        // attempt is under way; any other error failed at once.
        if (errno != EINPROGRESS && errno != EINTR) {
            err = Error(what + lastErrorText("connect"));
            return {};
        }
        // Writability marks the end of the attempt, whether it succeeded or not. A zero timeout
        // yields kTimeoutText without waiting.
        int r = waitFor(fdOf(h), POLLOUT, Clock::now() + timeout);
        if (r == 0) {
            err = Error(what + kTimeoutText);
            return {};
        }
        if (r < 0) {
            err = Error(what + lastErrorText("connect"));
            return {};
        }
        int soErr = 0;
        socklen_t len = sizeof soErr;
        // SO_ERROR holds the outcome of the finished attempt; if even that query fails, its own
        // errno is reported.
        if (::getsockopt(fdOf(h), SOL_SOCKET, SO_ERROR, &soErr, &len) != 0) soErr = errno;
        if (soErr != 0) {
            err = Error(what + errText("connect", soErr));
            return {};
        }
    }
    // A connect that succeeds at once skips the wait. On each failure path above, h's destructor
    // closes the socket.
    err = Error();
    return TcpConn(std::move(h));
}

Error TcpConn::read(void* buf, size_t len, size_t& got) {
    got = 0;
    for (;;) {
        int fd = fdOf(h_);
        // The handle is read again on every pass, so a close from another thread ends the loop
        // with kClosedText.
        if (fd < 0) return Error(kClosedText);
        ssize_t n = ::recv(fd, buf, len, 0);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return {};
        }
        // recv returns 0 both for a zero-length request and for the peer's orderly close; only the
        // close is kEOFText.
        if (n == 0) return len == 0 ? Error() : Error(kEOFText);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Error(lastErrorText("read"));
        // Nothing to read yet: waits for input up to readDeadline_ (forever when unset), then
        // tries recv again.
        int r = waitFor(fd, POLLIN, readDeadline_);
        if (r == 0) return Error(kTimeoutText);
        if (r < 0) return Error(lastErrorText("read"));
    }
}

Error TcpConn::write(const void* buf, size_t len, size_t& wrote) {
    wrote = 0;
    const char* p = static_cast<const char*>(buf);
    while (wrote < len) {
        int fd = fdOf(h_);
        if (fd < 0) return Error(kClosedText);
        // MSG_NOSIGNAL: a peer that went away is an error here, not SIGPIPE.
        ssize_t n = ::send(fd, p + wrote, len - wrote, MSG_NOSIGNAL);
        // Partial sends are normal on a non-blocking socket; the loop carries on from wrote until
        // all len bytes are out.
        if (n >= 0) {
            wrote += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Error(lastErrorText("write"));
        // The send buffer is full: waits up to writeDeadline_ for room. On timeout or error, wrote
        // already counts the bytes that went.
        int r = waitFor(fd, POLLOUT, writeDeadline_);
        if (r == 0) return Error(kTimeoutText);
        if (r < 0) return Error(lastErrorText("write"));
    }
    return {};
}

std::string TcpConn::remoteIP() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Also empty for a closed handle, where getpeername fails, or for a non-IPv4 peer.
    if (::getpeername(fdOf(h_), reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return {};
    return addrText(sa);
}

TcpListener TcpListener::listen(const std::string& ip, int port, Error& err) {
    TcpListener l;
    sockaddr_in sa;
    if (!makeAddr(ip, port, sa)) {
        err = Error("listen: not an IPv4 address: " + ip);
        return l;
    }
    // The listening socket stays blocking, so accept waits in the kernel until a connection
    // arrives or another thread shuts the socket down.
    Handle h(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!h) {
        err = Error(lastErrorText("socket"));
        return l;
    }
    // SO_REUSEADDR (never SO_REUSEPORT): on Linux it still refuses a second
    // listener on the port, but lets a restarted copy bind while connections
    // it served linger in TIME_WAIT, which would otherwise keep the port
    // closed for a minute after the last received message.
    int one = 1;
    ::setsockopt(fdOf(h), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fdOf(h), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        err = Error(lastErrorText("bind"));
        return l;
    }
    // SOMAXCONN asks for the system's largest backlog.
    if (::listen(fdOf(h), SOMAXCONN) != 0) {
        err = Error(lastErrorText("listen"));
        return l;
    }
    err = Error();
    l.h_ = std::move(h);
    return l;
}

TcpConn TcpListener::accept(Error& err) {
    for (;;) {
        int fd = fdOf(h_);
        if (fd < 0) {
            err = Error(kClosedText);
            return {};
        }
        // The accepted socket is made close-on-exec and non-blocking in the same call, as
        // TcpConn::read and write expect.
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c >= 0) {
            err = Error();
            return TcpConn(Handle(c));
        }
        if (errno == EINTR) continue;
        // A failure after close() from another thread finds the handle invalid and is reported as
        // kClosedText; any other failure gives the system's text.
        err = Error(h_ ? lastErrorText("accept") : std::string(kClosedText));
        return {};
    }
}

// Asks the system for the bound port, which is how a listen on port 0 learns the port it got; 0
// when the query fails.
int TcpListener::port() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fdOf(h_), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

// ---- UDP ----

UdpSocket UdpSocket::bind(const std::string& ip, int port, Error& err) {
    UdpSocket u;
    sockaddr_in sa;
    if (!makeAddr(ip, port, sa)) {
        err = Error("bind: not an IPv4 address: " + ip);
        return u;
    }
    Handle h(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!h) {
        err = Error(lastErrorText("socket"));
        return u;
    }
    int one = 1;
    // Broadcast is enabled before bind, and failing to set it fails the whole bind.
    if (::setsockopt(fdOf(h), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        err = Error(lastErrorText("setsockopt"));
        return u;
    }
    if (::bind(fdOf(h), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        err = Error(lastErrorText("bind"));
        return u;
    }
    err = Error();
    u.h_ = std::move(h);
    return u;
}

Error UdpSocket::sendTo(const void* buf, size_t len, const std::string& ip, int port) {
    sockaddr_in sa;
    // Unlike bind, an empty ip is refused, because there is no all-addresses destination.
    if (ip.empty() || !makeAddr(ip, port, sa)) return Error("sendto: not an IPv4 address: " + ip);
    for (;;) {
        int fd = fdOf(h_);
        if (fd < 0) return Error(kClosedText);
        // The socket is blocking, so sendto waits for buffer room instead of failing with EAGAIN;
        // MSG_NOSIGNAL works as in TcpConn::write.
        ssize_t n = ::sendto(fd, buf, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (n >= 0) return {};
        if (errno == EINTR) continue;
        return Error(lastErrorText("sendto"));
    }
}

Error UdpSocket::recvFrom(void* buf, size_t cap, size_t& got, std::string& fromIp) {
    got = 0;
    for (;;) {
        int fd = fdOf(h_);
        if (fd < 0) return Error(kClosedText);
        // With a deadline, poll runs first, so recvfrom below starts only once data or a shutdown
        // is there. Without one, recvfrom blocks directly.
        if (readDeadline_ != Clock::time_point{}) {
            int r = waitFor(fd, POLLIN, readDeadline_);
            // A close() from another thread during the wait is reported as kClosedText before the
            // poll result is looked at.
            if (!h_) return Error(kClosedText);
            if (r == 0) return Error(kTimeoutText);
            if (r < 0) return Error(lastErrorText("recvfrom"));
        }
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ssize_t n = ::recvfrom(fd, buf, cap, 0, reinterpret_cast<sockaddr*>(&sa), &len);
        // A shutdown from another thread (close or wake) ends the wait with
        // 0 bytes and no sender; a real (even empty) datagram always has one.
        if (!h_) return Error(kClosedText);
        if (n >= 0) {
            if (len == 0 || sa.sin_family != AF_INET) return Error(kClosedText);
            got = static_cast<size_t>(n);
            fromIp = addrText(sa);
            return {};
        }
        if (errno == EINTR) continue;
        return Error(lastErrorText("recvfrom"));
    }
}

// Bound UDP port, or 0 when the query fails.
int UdpSocket::port() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fdOf(h_), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

// ---- interfaces and names ----

std::vector<Interface> listInterfaces() {
    std::vector<Interface> out;
    ifaddrs* list = nullptr;
    // On failure there is nothing to free, and the list is empty.
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_name) continue;
        Interface* itf = nullptr;
        // getifaddrs gives one entry per address, so entries are merged by name into one
        // Interface, in order of first appearance.
        for (auto& o : out)
            if (o.name == i->ifa_name) itf = &o;
        if (!itf) {
            out.push_back({});
            itf = &out.back();
            itf->name = i->ifa_name;
        }
        // The flags are taken from every entry of the interface; the last one seen wins.
        itf->up = (i->ifa_flags & IFF_UP) != 0;
        itf->loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        // An entry without an address still creates or updates the interface, but adds no IfAddr.
        if (!i->ifa_addr) continue;
        IfAddr a;
        // The bytes are copied straight from the address structure, so they stay in network order,
        // the order formatIP reads.
        if (i->ifa_addr->sa_family == AF_INET) {
            const auto* p = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
            a.addr.assign(p, p + 4);
            if (i->ifa_netmask) {
                const auto* m =
                    reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr);
                a.mask.assign(m, m + 4);
            }
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            const auto* p =
                reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr);
            a.addr.assign(p, p + 16);
            if (i->ifa_netmask) {
                const auto* m =
                    reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(i->ifa_netmask)->sin6_addr);
                a.mask.assign(m, m + 16);
            }
        } else {
            continue;  // link-layer entries only announce the interface
        }
        itf->addrs.push_back(std::move(a));
    }
    ::freeifaddrs(list);
    return out;
}

Error resolveHost(const std::string& name, std::vector<std::string>& addrs) {
    // The list is cleared first, so a failed lookup leaves it empty.
    addrs.clear();
    // Windows reads an empty name as "this computer"; no name is no answer on both.
    if (name.empty()) return Error("lookup: no host name");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
    if (rc != 0) {
        // EAI_SYSTEM means the detail is in errno; other codes get their own text from
        // gai_strerror.
        std::string why = rc == EAI_SYSTEM ? os::systemMessage(errno) : std::string(::gai_strerror(rc));
        return Error("lookup " + name + ": " + why);
    }
    // Only IPv4 and IPv6 results are kept, each formatted by formatIP, in the resolver's order.
    for (addrinfo* r = res; r; r = r->ai_next) {
        if (r->ai_family == AF_INET) {
            const auto* p = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr);
            addrs.push_back(formatIP({p, p + 4}));
        } else if (r->ai_family == AF_INET6) {
            const auto* p =
                reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(r->ai_addr)->sin6_addr);
            addrs.push_back(formatIP({p, p + 16}));
        }
    }
    ::freeaddrinfo(res);
    return {};
}

}  // namespace vlm::sock
