// Win32 half of the socket layer: Winsock2 (started once), select for
// deadlines, GetAdaptersAddresses for interfaces, GetAddrInfoW for names.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mswsock.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/socket.h"
#include "platform/wide.h"

namespace vlm::sock {

namespace {

// Formats "op: message" from a Winsock or system error code.
std::string errText(const char* op, int code) { return std::string(op) + ": " + os::systemMessage(code); }

// Converts the stored intptr_t back to SOCKET; kInvalid (-1) becomes INVALID_SOCKET, the value the
// checks below compare against.
SOCKET S(std::intptr_t h) { return static_cast<SOCKET>(h); }
SOCKET sockOf(const Handle& h) { return S(h.get()); }

// Works as on POSIX: network byte order, an empty ip as INADDR_ANY, and mapped IPv6 text accepted
// through parseIPv4.
bool makeAddr(const std::string& ip, int port, sockaddr_in& sa) {
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<u_short>(port));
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

// A new socket that child processes do not inherit (the firewall helper is
// started through the shell; an inherited socket would keep our port busy).
Handle newSocket(int type, int proto) {
    // Each socket made here first makes sure Winsock is started, and its handle then has the
    // inherit flag cleared.
    startup();
    SOCKET s = ::socket(AF_INET, type, proto);
    if (s == INVALID_SOCKET) return Handle();
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return Handle(static_cast<std::intptr_t>(s));
}

// FIONBIO with 1 switches the socket to non-blocking mode; returns false on any Winsock error.
bool setNonBlocking(SOCKET s) {
    u_long one = 1;
    return ::ioctlsocket(s, FIONBIO, &one) == 0;
}

// Waits with select until s is ready or the deadline passes. forWrite also
// watches the exception set, where a failed non-blocking connect shows up.
// Returns 1 when ready, 0 on expiry, -1 on error (WSAGetLastError set).
int waitFor(SOCKET s, bool forWrite, Clock::time_point deadline) {
    for (;;) {
        timeval tv{};
        timeval* ptv = nullptr;
        // With no deadline ptv stays null, so select waits without limit.
        if (deadline != Clock::time_point{}) {
            auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return 0;
            // Rounded up as in the POSIX wait, so a sub-microsecond remainder does not become a
            // zero timeout and a busy loop.
            auto us = std::chrono::ceil<std::chrono::microseconds>(left).count();
            // Wait in slices of at most a day; the loop checks the clock again.
            if (us > 86400LL * 1000000) us = 86400LL * 1000000;
            tv.tv_sec = static_cast<long>(us / 1000000);
            tv.tv_usec = static_cast<long>(us % 1000000);
            ptv = &tv;
        }
        fd_set rs, ws, es;
        FD_ZERO(&rs);
        FD_ZERO(&ws);
        FD_ZERO(&es);
        // A finished non-blocking connect shows as writable on success and in the exception set on
        // failure; either one ends the wait, and the caller reads SO_ERROR.
        if (forWrite) {
            FD_SET(s, &ws);
            FD_SET(s, &es);
        } else {
            FD_SET(s, &rs);
        }
        // Winsock ignores the first argument; the sets carry the socket.
        int r = ::select(0, &rs, &ws, &es, ptv);
        if (r > 0) return 1;
        if (r == 0) {
            // select may return 0 slightly before the deadline or at the end of a one-day slice;
            // only a passed deadline is expiry.
            if (deadline != Clock::time_point{} && Clock::now() >= deadline) return 0;
            continue;
        }
        // SOCKET_ERROR; the caller reads the code through WSAGetLastError.
        return -1;
    }
}

}  // namespace

// call_once runs WSAStartup, asking for version 2.2, exactly once across all threads; later calls
// return at once.
void startup() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA d;
        ::WSAStartup(MAKEWORD(2, 2), &d);
    });
}

// Winsock errors come from WSAGetLastError, not errno.
std::string lastErrorText(const char* op) { return errText(op, ::WSAGetLastError()); }

// As on POSIX, only the thread that exchanges the old value out closes it.
void Handle::reset(std::intptr_t s) {
    std::intptr_t old = s_.exchange(s);
    if (old != kInvalid) ::closesocket(S(old));
}

void Handle::shutdownAndClose() {
    // closesocket wakes a thread blocked in accept or recvfrom on Winsock;
    // shutdown first lets a connected peer see an orderly end.
    std::intptr_t old = s_.exchange(kInvalid);
    if (old == kInvalid) return;
    ::shutdown(S(old), SD_BOTH);
    ::closesocket(S(old));
}

// Winsock wakes a blocked call only by closing, so wake is a full close; the handle is invalid
// afterwards, and a later close() does nothing.
void Handle::wake() { shutdownAndClose(); }

// ---- TCP ----

TcpConn TcpConn::dial(const std::string& ip, int port, Millis timeout, Error& err) {
    const std::string what = "dial tcp " + ip + ":" + std::to_string(port) + ": ";
    sockaddr_in sa;
    // makeAddr would turn an empty ip into INADDR_ANY, which is not a destination.
    if (ip.empty() || !makeAddr(ip, port, sa)) {
        err = Error(what + "not an IPv4 address");
        return {};
    }
    Handle h = newSocket(SOCK_STREAM, IPPROTO_TCP);
    if (!h) {
        err = Error(what + lastErrorText("socket"));
        return {};
    }
    // Non-blocking before connect, so the attempt returns WSAEWOULDBLOCK at once and select keeps
    // the time limit; the read and write loops rely on this as well.
    if (!setNonBlocking(sockOf(h))) {
        err = Error(what + lastErrorText("ioctlsocket"));
        return {};
    }
    if (::connect(sockOf(h), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        int code = ::WSAGetLastError();
        // WSAEWOULDBLOCK means the non-blocking connect is under way; any other code means it
        // failed at once.
        if (code != WSAEWOULDBLOCK) {
            err = Error(what + errText("connect", code));
            return {};
        }
        int r = waitFor(sockOf(h), true, Clock::now() + timeout);
        if (r == 0) {
            err = Error(what + kTimeoutText);
            return {};
        }
        if (r < 0) {
            err = Error(what + lastErrorText("connect"));
            return {};
        }
        // SO_ERROR holds the outcome of the attempt; if reading it fails, that error code is used
        // instead.
        int soErr = 0;
        int len = sizeof soErr;
        if (::getsockopt(sockOf(h), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soErr), &len) != 0)
            soErr = ::WSAGetLastError();
        if (soErr != 0) {
            err = Error(what + errText("connect", soErr));
            return {};
        }
    }
    // On every failure path above, h's destructor closes the socket.
    err = Error();
    return TcpConn(std::move(h));
}

Error TcpConn::read(void* buf, size_t len, size_t& got) {
    got = 0;
    // recv takes an int count; larger requests simply read less.
    int want = len > 0x40000000 ? 0x40000000 : static_cast<int>(len);
    for (;;) {
        SOCKET s = sockOf(h_);
        if (s == INVALID_SOCKET) return Error(kClosedText);
        int n = ::recv(s, static_cast<char*>(buf), want, 0);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return {};
        }
        // A zero-length request also yields 0 and is no error; otherwise 0 is the peer's orderly
        // close.
        if (n == 0) return len == 0 ? Error() : Error(kEOFText);
        int code = ::WSAGetLastError();
        if (code != WSAEWOULDBLOCK) return Error(errText("read", code));
        // Nothing there yet: waits up to readDeadline_ (forever when unset), then retries recv
        // with a fresh look at the handle.
        int r = waitFor(s, false, readDeadline_);
        if (r == 0) return Error(kTimeoutText);
        if (r < 0) return Error(lastErrorText("read"));
    }
}

Error TcpConn::write(const void* buf, size_t len, size_t& wrote) {
    wrote = 0;
    const char* p = static_cast<const char*>(buf);
    while (wrote < len) {
        SOCKET s = sockOf(h_);
        if (s == INVALID_SOCKET) return Error(kClosedText);
        size_t left = len - wrote;
        // send takes an int count, so the rest goes out in chunks of at most 1 GiB, and the loop
        // sends whatever remains.
        int chunk = left > 0x40000000 ? 0x40000000 : static_cast<int>(left);
        int n = ::send(s, p + wrote, chunk, 0);
        if (n >= 0) {
            wrote += static_cast<size_t>(n);
            continue;
        }
        int code = ::WSAGetLastError();
        if (code != WSAEWOULDBLOCK) return Error(errText("write", code));
        // The buffer is full: waits for room up to writeDeadline_. On expiry, wrote already holds
        // what went out.
        int r = waitFor(s, true, writeDeadline_);
        if (r == 0) return Error(kTimeoutText);
        if (r < 0) return Error(lastErrorText("write"));
    }
    return {};
}

std::string TcpConn::remoteIP() const {
    sockaddr_in sa{};
    int len = sizeof sa;
    // Empty for a closed handle, where getpeername fails, or for a non-IPv4 peer.
    if (::getpeername(sockOf(h_), reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return {};
    return addrText(sa);
}

// Exclusive use of the port: SO_EXCLUSIVEADDRUSE, and never SO_REUSEADDR
// (which on Windows would let another socket take the port over).
static bool makeExclusive(SOCKET s) {
    // Takes effect only when set before bind, which is where both callers use it.
    BOOL one = TRUE;
    return ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one) == 0;
}

TcpListener TcpListener::listen(const std::string& ip, int port, Error& err) {
    TcpListener l;
    sockaddr_in sa;
    if (!makeAddr(ip, port, sa)) {
        err = Error("listen: not an IPv4 address: " + ip);
        return l;
    }
    // The listening socket is left blocking, so accept waits in Winsock until a connection arrives
    // or another thread closes the socket.
    Handle h = newSocket(SOCK_STREAM, IPPROTO_TCP);
    if (!h) {
        err = Error(lastErrorText("socket"));
        return l;
    }
    // Exclusive use is required: failing to set it fails the whole listen, and h's destructor
    // closes the socket.
    if (!makeExclusive(sockOf(h))) {
        err = Error(lastErrorText("setsockopt"));
        return l;
    }
    if (::bind(sockOf(h), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        err = Error(lastErrorText("bind"));
        return l;
    }
    if (::listen(sockOf(h), SOMAXCONN) != 0) {
        err = Error(lastErrorText("listen"));
        return l;
    }
    err = Error();
    l.h_ = std::move(h);
    return l;
}

TcpConn TcpListener::accept(Error& err) {
    SOCKET ls = sockOf(h_);
    if (ls == INVALID_SOCKET) {
        err = Error(kClosedText);
        return {};
    }
    // Blocks; a close() or wake() from another thread closes ls, which makes this call fail.
    SOCKET c = ::accept(ls, nullptr, nullptr);
    if (c == INVALID_SOCKET) {
        int code = ::WSAGetLastError();
        // After such a close h_ is invalid, so the failure reads as kClosedText rather than as the
        // Winsock code.
        err = Error(h_ ? errText("accept", code) : std::string(kClosedText));
        return {};
    }
    // Wrapped before the steps below, so a failure in them closes the new socket.
    Handle h(static_cast<std::intptr_t>(c));
    ::SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
    // TcpConn's read and write loops need a non-blocking socket, which accept4 gives on POSIX.
    if (!setNonBlocking(c)) {
        err = Error(lastErrorText("ioctlsocket"));
        return {};
    }
    err = Error();
    return TcpConn(std::move(h));
}

// Bound port, including the one the system chose for port 0, or 0 when the query fails.
int TcpListener::port() const {
    sockaddr_in sa{};
    int len = sizeof sa;
    if (::getsockname(sockOf(h_), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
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
    Handle h = newSocket(SOCK_DGRAM, IPPROTO_UDP);
    if (!h) {
        err = Error(lastErrorText("socket"));
        return u;
    }
    BOOL one = TRUE;
    // Exclusive use must be set before bind, and broadcast is needed to send to broadcast
    // addresses.
    if (!makeExclusive(sockOf(h)) ||
        ::setsockopt(sockOf(h), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof one) != 0) {
        err = Error(lastErrorText("setsockopt"));
        return u;
    }
    // Without this, an ICMP "port unreachable" for an earlier send makes the
    // next recvfrom fail with WSAECONNRESET.
    BOOL no = FALSE;
    DWORD ret = 0;
    ::WSAIoctl(sockOf(h), SIO_UDP_CONNRESET, &no, sizeof no, nullptr, 0, &ret, nullptr, nullptr);
    // Bind comes last, after all the options above.
    if (::bind(sockOf(h), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        err = Error(lastErrorText("bind"));
        return u;
    }
    err = Error();
    u.h_ = std::move(h);
    return u;
}

Error UdpSocket::sendTo(const void* buf, size_t len, const std::string& ip, int port) {
    sockaddr_in sa;
    // An empty ip is refused here, because makeAddr would read it as INADDR_ANY.
    if (ip.empty() || !makeAddr(ip, port, sa)) return Error("sendto: not an IPv4 address: " + ip);
    SOCKET s = sockOf(h_);
    if (s == INVALID_SOCKET) return Error(kClosedText);
    // Checked before the cast to int; 65535 is the largest length a UDP header can carry.
    if (len > 65535) return Error("sendto: datagram too large");
    int n = ::sendto(s, static_cast<const char*>(buf), static_cast<int>(len), 0, reinterpret_cast<sockaddr*>(&sa),
                     sizeof sa);
    // A datagram goes out whole or not at all, so any count that is not an error means success.
    if (n == SOCKET_ERROR) return Error(lastErrorText("sendto"));
    return {};
}

Error UdpSocket::recvFrom(void* buf, size_t cap, size_t& got, std::string& fromIp) {
    got = 0;
    // Requests are capped at 65535 bytes, the same UDP size limit that sendTo checks.
    int want = cap > 65535 ? 65535 : static_cast<int>(cap);
    SOCKET s = sockOf(h_);
    if (s == INVALID_SOCKET) return Error(kClosedText);
    // With a deadline, select waits first; without one, recvfrom blocks until a datagram arrives
    // or another thread closes the socket.
    if (readDeadline_ != Clock::time_point{}) {
        int r = waitFor(s, false, readDeadline_);
        // A close from another thread during select is reported as kClosedText, whatever select
        // returned.
        if (!h_) return Error(kClosedText);
        if (r == 0) return Error(kTimeoutText);
        if (r < 0) return Error(lastErrorText("recvfrom"));
    }
    sockaddr_in sa{};
    int len = sizeof sa;
    int n = ::recvfrom(s, static_cast<char*>(buf), want, 0, reinterpret_cast<sockaddr*>(&sa), &len);
    // Checked before the result, so a closesocket from another thread reads as kClosedText rather
    // than as a Winsock error.
    if (!h_) return Error(kClosedText);
    if (n == SOCKET_ERROR) return Error(lastErrorText("recvfrom"));
    if (sa.sin_family != AF_INET) return Error("recvfrom: not an IPv4 sender");
    got = static_cast<size_t>(n);
    fromIp = addrText(sa);
    return {};
}

// Bound UDP port, or 0 when the query fails.
int UdpSocket::port() const {
    sockaddr_in sa{};
    int len = sizeof sa;
    if (::getsockname(sockOf(h_), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

// ---- interfaces and names ----

std::vector<Interface> listInterfaces() {
    startup();
    std::vector<Interface> out;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // Starts with 16 KiB. On ERROR_BUFFER_OVERFLOW, GetAdaptersAddresses sets size to what it
    // needs and the loop tries again, up to four times.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buf;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int tries = 0; tries < 4 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
        buf.assign(size, 0);
        rc = ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()),
                                    &size);
    }
    // Any other result, or a buffer still too small after four tries, gives an empty list.
    if (rc != NO_ERROR) return out;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
        Interface itf;
        // The friendly name is UTF-16 and is narrowed; without it the adapter's own name is used,
        // or "" when both are missing.
        itf.name = a->FriendlyName ? narrow(a->FriendlyName) : std::string(a->AdapterName ? a->AdapterName : "");
        // Up here means operationally up, not merely enabled.
        itf.up = a->OperStatus == IfOperStatusUp;
        itf.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
        // Only unicast addresses are listed; the flags already skipped anycast, multicast and
        // DNS-server entries.
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr* sa = u->Address.lpSockaddr;
            if (!sa) continue;
            IfAddr ia;
            // Windows gives a prefix length; the mask is built from it, 4 bytes
            // for IPv4 and 16 for IPv6.
            if (sa->sa_family == AF_INET) {
                const auto* p = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
                ia.addr.assign(p, p + 4);
                // Example: prefix 24 gives the mask FF FF FF 00, that is 255.255.255.0.
                ia.mask = prefixMask(u->OnLinkPrefixLength, 4);
            } else if (sa->sa_family == AF_INET6) {
                const auto* p =
                    reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
                ia.addr.assign(p, p + 16);
                ia.mask = prefixMask(u->OnLinkPrefixLength, 16);
            } else {
                // Other address families are not listed.
                continue;
            }
            itf.addrs.push_back(std::move(ia));
        }
        // One Interface per adapter, in the order Windows lists them.
        out.push_back(std::move(itf));
    }
    return out;
}

Error resolveHost(const std::string& name, std::vector<std::string>& addrs) {
    startup();
    addrs.clear();
    // An empty name would list this computer's own addresses.
    if (name.empty()) return Error("lookup: no host name");
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* res = nullptr;
    // The name is passed as UTF-16, so non-ASCII host names reach the resolver intact.
    int rc = ::GetAddrInfoW(widen(name).c_str(), nullptr, &hints, &res);
    // GetAddrInfoW returns a Winsock error code, which systemMessage turns into text.
    if (rc != 0) return Error("lookup " + name + ": " + os::systemMessage(rc));
    // Only IPv4 and IPv6 results are kept, each formatted by formatIP, in the resolver's order.
    for (ADDRINFOW* r = res; r; r = r->ai_next) {
        if (r->ai_family == AF_INET) {
            const auto* p = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr);
            addrs.push_back(formatIP({p, p + 4}));
        } else if (r->ai_family == AF_INET6) {
            const auto* p =
                reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(r->ai_addr)->sin6_addr);
            addrs.push_back(formatIP({p, p + 16}));
        }
    }
    ::FreeAddrInfoW(res);
    return {};
}

}  // namespace vlm::sock
