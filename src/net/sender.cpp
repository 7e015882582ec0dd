// The sending side of the transfer protocol: one message or one file per
// connection, successful only when the receiver has acknowledged it.
#include <algorithm>

#include "net/net.h"
#include "net/transfer.h"
#include "platform/os.h"

namespace vlm {

Error SocketStream::read(void* buf, size_t len, size_t& got) { return c_.read(buf, len, got); }
Error SocketStream::write(const void* buf, size_t len, size_t& wrote) { return c_.write(buf, len, wrote); }
void SocketStream::setReadDeadline(StreamClock::time_point t) { c_.setReadDeadline(t); }
void SocketStream::setWriteDeadline(StreamClock::time_point t) { c_.setWriteDeadline(t); }

sock::TcpConn dial(const std::string& ip, int port, std::chrono::milliseconds timeout, Error& err) {
    return sock::TcpConn::dial(ip, port == 0 ? kTransferPort : port, timeout, err);
}

namespace {

// The last element of a path, by this platform's separators.
std::string baseName(const std::string& path) {
    const char seps[] = {'/', os::kPathSep, '\0'};
    size_t cut = path.find_last_of(seps);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

Error writeHeader(SocketStream& s, const Pkt& p, std::chrono::milliseconds deadline) {
    std::string line = encodePkt(p);
    line += '\n';
    s.setWriteDeadline(StreamClock::now() + deadline);
    size_t wrote = 0;
    return s.write(line.data(), line.size(), wrote);
}

}  // namespace

Error Net::SendText(const std::string& ip, int port, const std::string& text, const std::string& ts, bool bc) {
    Error err;
    sock::TcpConn conn = dial(ip, port, opts_.dialTimeout, err);
    if (err) return err;
    Pkt p = me("msg");
    p.Text = text;
    p.TS = ts;
    p.BC = bc;
    SocketStream s(conn);
    if (Error e = writeHeader(s, p, opts_.writeDeadline)) return e;
    BufReader br(s, kAckBufferSize);
    return readAck(s, br, opts_.ackDeadline);
}

Error Net::SendFile(const std::string& ip, int port, const std::string& path, const std::string& ts, bool bc,
                    ProgressFn progress) {
    // The kind is asked first: Windows refuses to open a folder as a file, and
    // the user is to hear that it is a folder, not "access denied".
    os::FileInfo info;
    if (Error e = os::statPath(path, info)) return e;
    if (info.isDir) return Error(kFolderNotSent);
    Error err;
    os::File f = os::File::open(path, os::OpenMode::Read, err);
    if (err) return err;
    int64_t size = 0;
    if (Error e = f.size(size)) return e;

    sock::TcpConn conn = dial(ip, port, opts_.dialTimeout, err);
    if (err) return err;
    Pkt p = me("file");
    p.TS = ts;
    p.BC = bc;
    p.Name = baseName(path);
    p.Size = size;
    SocketStream s(conn);
    if (Error e = writeHeader(s, p, opts_.writeDeadline)) return e;

    progressWriter pw;
    pw.w = &s;
    pw.total = size;
    pw.name = p.Name;
    pw.cb = std::move(progress);
    const auto chunkDeadline = opts_.chunkDeadline;
    pw.onChunk = [&s, chunkDeadline] { s.setWriteDeadline(StreamClock::now() + chunkDeadline); };
    FileStream fs(f);
    int64_t copied = 0;
    // At most the announced size: bytes appended while sending would reach a
    // receiver that has stopped reading, whose close then resets the
    // connection and loses its acknowledgement. A file that shrank sends
    // what it has; the receiver then waits in vain and closes without a reply.
    if (Error e = copyUpTo(fs, pw, kSendBufferSize, size, copied)) return e;
    BufReader br(s, kAckBufferSize);
    return readAck(s, br, opts_.ackDeadline);
}

}  // namespace vlm
