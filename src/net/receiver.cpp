// The receiving side of the transfer protocol: the accept loop and one
// handler per connection, which reads the header, answers a message, or saves
// a file under a free name and acknowledges it only once it is complete.
#include <memory>
#include <thread>

#include "net/net.h"
#include "net/transfer.h"
#include "platform/os.h"
#include "platform/thread.h"

namespace vlm {

namespace {

// Each connection has a thread of its own, and idle ones may pile up: a small
// stack keeps a thousand of them within a 32-bit address space. Buffers live
// on the heap.
constexpr size_t kHandlerStack = 256 * 1024;
constexpr size_t kBodyChunk = 32 * 1024;

void writeLine(Stream& s, const char* line) {
    size_t wrote = 0;
    (void)s.write(line, 12, wrote);  // a lost reply is not the receiver's failure
}

StreamClock::time_point after(std::chrono::milliseconds d) { return StreamClock::now() + d; }

// Creates "<path>.part" for the first free name that no other receipt holds:
// the partial file is created exclusively, and a name whose ".part" exists
// belongs to a receipt in progress, so the next candidate is taken.
Error reserve(const std::string& folder, const std::string& name, std::string& path, int& index, os::File& part) {
    index = 0;
    int retries = 0;
    for (;;) {
        if (Error e = nextFreePath(folder, name, index, path, index)) return e;
        Error err;
        part = os::File::open(path + ".part", os::OpenMode::CreateExclusive, err);
        if (!err) return {};
        if (os::pathState(path + ".part") == os::PathState::Exists) {
            ++index;
            continue;
        }
        // The ".part" that made the create fail may already be gone again:
        // its receipt finished (the final name is taken now, so the search
        // moves past it) or gave up. Try again; a failure that persists is a
        // real one (no rights, disk full).
        if (++retries > 3) return err;
    }
}

// Moves the finished partial file to path without replacing anything; when a
// file of that name appeared meanwhile, the next free name is taken.
Error finish(const std::string& partPath, const std::string& folder, const std::string& name, std::string& path,
             int index) {
    for (;;) {
        Error e = os::renameNoReplace(partPath, path);
        if (!e) return {};
        if (os::pathState(path) != os::PathState::Exists) return e;
        if (Error ne = nextFreePath(folder, name, index + 1, path, index)) return ne;
    }
}

void saveFile(Net& net, Stream& s, BufReader& br, const Pkt& h, const std::string& from) {
    if (h.Size < 0) return;
    const Events& ev = net.Ev;
    std::string folder = net.RecvDir ? net.RecvDir() : std::string();
    (void)os::makeDirs(folder);  // a failure shows when the partial file is made
    const std::string name = SafeFileName(h.Name);
    std::string path;
    int index = 0;
    os::File part;
    if (Error e = reserve(folder, name, path, index, part)) {
        writeLine(s, kErrLine);
        if (ev.FileDone) ev.FileDone(h, from, std::string(), e);
        return;
    }
    const std::string partPath = path + ".part";
    if (ev.FileStart) ev.FileStart(h, from);

    FileStream file(part);
    progressWriter pw;
    pw.w = &file;
    pw.total = h.Size;
    pw.name = h.Name;
    pw.cb = ev.FileProgress;
    const auto bodyDeadline = net.options().bodyDeadline;
    pw.onChunk = [&s, bodyDeadline] { s.setDeadline(after(bodyDeadline)); };
    Error err = copyExactly(br, pw, h.Size, kBodyChunk);
    Error closeErr = part.close();
    if (!err) err = closeErr;  // a failed close may mean lost bytes
    if (!err) err = finish(partPath, folder, name, path, index);
    if (err) {
        (void)os::removeFile(partPath);
        if (ev.FileDone) ev.FileDone(h, from, std::string(), err);
        return;
    }
    writeLine(s, kAckLine);
    if (ev.FileDone) ev.FileDone(h, from, path, Error());
}

}  // namespace

void Net::tcpLoop() {
    while (running.load()) {
        Error err;
        sock::TcpConn conn = ln.accept(err);
        if (err) {
            if (!running.load()) return;
            std::this_thread::sleep_for(opts_.recvRetryPause);
            continue;
        }
        {
            std::lock_guard<std::mutex> lk(handlersMu_);
            ++handlers_;
        }
        auto held = std::make_shared<sock::TcpConn>(std::move(conn));
        Error te = os::startThread(
            [this, held] {
                try {
                    handle(std::move(*held));
                } catch (...) {
                    // An event handler that throws ends only its connection.
                }
                // The last touch of this object: the destructor waits for it.
                std::lock_guard<std::mutex> lk(handlersMu_);
                --handlers_;
                handlersCv_.notify_all();
            },
            kHandlerStack);
        if (te) {
            // No thread to be had: this connection is dropped, the loop goes on.
            held->close();
            std::lock_guard<std::mutex> lk(handlersMu_);
            --handlers_;
            handlersCv_.notify_all();
        }
    }
}

void Net::handle(sock::TcpConn conn) {
    const std::string from = conn.remoteIP();
    SocketStream s(conn);
    s.setDeadline(after(opts_.headerDeadline));
    BufReader br(s, kRecvBufferSize);
    Pkt h;
    if (readHeader(br, h)) return;
    if (h.User.empty()) h.User.assign(1, '?');
    if (h.Host.empty()) h.Host = from;

    bool known = false;
    {
        std::lock_guard<std::mutex> lk(mu);
        known = peers.count(from) > 0;
    }
    if (!known && !h.ID.empty()) touchPeer(h, from);

    if (h.T == "msg") {
        writeLine(s, kAckLine);
        if (Ev.Message) Ev.Message(h, from);
        return;
    }
    if (h.T == "file") saveFile(*this, s, br, h, from);
    // Any other kind (a "hello" or "bye" sent here by mistake): no reply.
}

}  // namespace vlm
