// Pieces of the transfer protocol shared by the receiver and the sender:
// safe and free file names, byte streams (socket and in-memory), the buffered
// reader, the header line, the counting writer with its throttled progress,
// and the connect / acknowledgement steps of the sender.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vlm {

struct Pkt;
namespace os { class File; }
namespace sock { class TcpConn; }

using ProgressFn = std::function<void(const std::string& name, int64_t done, int64_t total)>;

// ---- names ----

// Reduces a name from outside to a base name that is safe in any folder on
// any platform: last path element, forbidden characters as "_", control
// characters removed, no leading or trailing blanks and dots, "file" when
// nothing is left, and "_" in front of a reserved device name (nul.txt).
std::string SafeFileName(std::string_view name);
// True when the part of a base name before its first dot is a Windows device
// name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, COM/LPT with a
// superscript digit), in any letter case.
bool isReservedDeviceName(std::string_view name);

// How many names uniquePath tries: the name itself, then "stem (1).ext" up
// to "stem (9999).ext".
inline constexpr int kUniqueLimit = 10000;
// The n-th candidate for name: the name itself for 0, else "stem (n)ext".
std::string candidateName(std::string_view name, int n);
// The first candidate at index from or later that the file system reports as
// missing; index tells which one. Fails after the last index.
Error nextFreePath(const std::string& folder, const std::string& name, int from, std::string& path, int& index);
// The first free path for name in folder; empty with err set when none of the
// candidates is free.
std::string uniquePath(const std::string& folder, const std::string& name, Error& err);

// ---- byte streams ----

using StreamClock = std::chrono::steady_clock;

class Reader {
public:
    virtual ~Reader() = default;
    // Some bytes (at most len); the end of the stream is an error, never got == 0.
    virtual Error read(void* buf, size_t len, size_t& got) = 0;
};

class Writer {
public:
    virtual ~Writer() = default;
    // All len bytes unless an error stops it; wrote tells how many went.
    virtual Error write(const void* buf, size_t len, size_t& wrote) = 0;
};

class Stream : public Reader, public Writer {
public:
    virtual void setReadDeadline(StreamClock::time_point) {}
    virtual void setWriteDeadline(StreamClock::time_point) {}
    void setDeadline(StreamClock::time_point t) { setReadDeadline(t); setWriteDeadline(t); }
};

// A connection as a stream; the connection stays owned by the caller
// (sender.cpp, with dial, so that the stream-only parts need no sockets).
class SocketStream final : public Stream {
public:
    explicit SocketStream(sock::TcpConn& c) : c_(c) {}
    Error read(void* buf, size_t len, size_t& got) override;
    Error write(const void* buf, size_t len, size_t& wrote) override;
    void setReadDeadline(StreamClock::time_point t) override;
    void setWriteDeadline(StreamClock::time_point t) override;

private:
    sock::TcpConn& c_;
};

// An in-memory stream for tests and tools: reads hand out the input in the
// given pieces (each read returns at most the rest of one piece), then end
// with "EOF"; writes are collected in written(). Reads counts how many bytes
// were taken from the input so far.
class BufferStream final : public Stream {
public:
    explicit BufferStream(std::string input) { pieces_.push_back(std::move(input)); }
    explicit BufferStream(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
    Error read(void* buf, size_t len, size_t& got) override;
    Error write(const void* buf, size_t len, size_t& wrote) override;
    const std::string& written() const { return out_; }
    int64_t taken() const { return taken_; }
    // Makes the n-th byte written and every later one fail (-1: never).
    void failWritesAfter(int64_t n) { failAfter_ = n; }

private:
    std::vector<std::string> pieces_;
    size_t piece_ = 0, pos_ = 0;
    int64_t taken_ = 0;
    int64_t failAfter_ = -1;
    std::string out_;
};

// An open file as a writer and reader.
class FileStream final : public Stream {
public:
    explicit FileStream(os::File& f) : f_(f) {}
    Error read(void* buf, size_t len, size_t& got) override;  // end of file: got == 0, no error
    Error write(const void* buf, size_t len, size_t& wrote) override;

private:
    os::File& f_;
};

// ---- buffered reading and the header ----

inline constexpr size_t kRecvBufferSize = 65536;
inline constexpr size_t kMaxHeaderLine = 262144;
inline constexpr const char* kHeaderTooLarge = "header too large";

// A read buffer over a reader: lines in pieces, then raw bytes, so that body
// bytes that came with the header are not lost.
class BufReader {
public:
    BufReader(Reader& r, size_t size);
    // The next piece of the current line, up to and including its "\n" when
    // complete is set; a piece is at most the buffer size. A stream that ends
    // after some bytes of a line gives them as a complete piece; one that ends
    // before any gives the reader's error.
    Error readLinePiece(std::string_view& piece, bool& complete);
    // Buffered bytes first, then from the reader.
    Error read(void* buf, size_t len, size_t& got);
    size_t buffered() const { return end_ - start_; }

private:
    Error fill();
    Reader& r_;
    std::unique_ptr<char[]> buf_;
    size_t size_;
    size_t start_ = 0, end_ = 0;
    bool eof_ = false;
    Error sticky_;
};

// Reads the header line (without its "\n" or "\r\n", at most maxLine bytes)
// and decodes it into a fresh Pkt.
Error readHeader(BufReader& br, Pkt& out, size_t maxLine = kMaxHeaderLine);

// ---- counting writer ----

// Passes bytes on to w and counts them; reports progress at most once per
// period (strictly more than the period apart), the first chunk always, and
// runs onChunk after every chunk (the caller moves a deadline there).
struct progressWriter : Writer {
    Writer* w = nullptr;
    int64_t done = 0;
    int64_t total = 0;
    std::string name;
    StreamClock::time_point last{};  // zero: no report yet
    ProgressFn cb;
    std::function<void()> onChunk;
    // For tests: the clock and the period.
    std::function<StreamClock::time_point()> now = [] { return StreamClock::now(); };
    std::chrono::milliseconds period{300};

    Error Write(const void* buf, size_t len, size_t& wrote);
    Error write(const void* buf, size_t len, size_t& wrote) override { return Write(buf, len, wrote); }
};

// Copies exactly n bytes in chunks of at most chunk bytes; a source that ends
// first is an error (its own: "EOF" for a closed connection).
Error copyExactly(BufReader& src, Writer& dst, int64_t n, size_t chunk);
// Copies from the current position through one buffer until the end of the
// source or until limit bytes went (a negative limit: no limit).
Error copyUpTo(Reader& src, Writer& dst, size_t bufSize, int64_t limit, int64_t& copied);

// ---- sender steps ----

inline constexpr const char* kAckLine = "{\"t\":\"ack\"}\n";
inline constexpr const char* kErrLine = "{\"t\":\"err\"}\n";
inline constexpr const char* kReceiverCouldNotSave = "receiver could not save";
inline constexpr const char* kFolderNotSent = "folder can not be sent - please zip it first";
inline constexpr size_t kAckBufferSize = 4096;
inline constexpr size_t kSendBufferSize = 262144;

// Connects over IPv4 to ip:port (0 means the transfer port) within timeout.
sock::TcpConn dial(const std::string& ip, int port, std::chrono::milliseconds timeout, Error& err);
// Reads the one-line reply (deadline now + wait): success when it holds "ack".
Error readAck(Stream& conn, BufReader& br, std::chrono::milliseconds wait);

}  // namespace vlm
