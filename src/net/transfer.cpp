// Names, streams, the buffered reader, the header line and the counting
// writer of the transfer protocol; the connection steps of the sender.
#include "net/transfer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "net/pkt.h"
#include "platform/os.h"
#include "platform/socket.h"

namespace vlm {

// ---- names ----

namespace {

// Characters no Windows file name may hold; each becomes "_".
struct ReplaceTable {
    std::array<bool, 256> bad{};
    ReplaceTable() {
        for (unsigned char c : std::string_view("<>:\"/\\|?*")) bad[c] = true;
    }
};
const ReplaceTable kReplace;

bool isBlankOrDot(char c) { return c == ' ' || c == '.'; }

bool asciiEqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

bool isEOF(const Error& e) { return e && e.text() == sock::kEOFText; }

}  // namespace

bool isReservedDeviceName(std::string_view name) {
    // Windows looks at the part before the first dot, trailing blanks ignored:
    // "nul.txt", "con.air.nfo" and "NUL .txt" all open the device.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (const char* dev : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (asciiEqualFold(stem, dev)) return true;
    for (const char* dev : {"COM", "LPT"}) {
        if (stem.size() < 4 || !asciiEqualFold(stem.substr(0, 3), dev)) continue;
        std::string_view tail = stem.substr(3);
        if (tail.size() == 1 && tail[0] >= '1' && tail[0] <= '9') return true;
        // The superscript digits one, two and three (U+00B9, U+00B2, U+00B3).
        if (tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3") return true;
    }
    return false;
}

std::string SafeFileName(std::string_view name) {
    // Last path element, with either slash as the separator.
    size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    std::string out;
    out.reserve(name.size() + 1);
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32) continue;
        out += kReplace.bad[u] ? '_' : c;
    }
    size_t b = 0, e = out.size();
    while (b < e && isBlankOrDot(out[b])) ++b;
    while (e > b && isBlankOrDot(out[e - 1])) --e;
    out = out.substr(b, e - b);
    if (out.empty()) return "file";
    // A device name would swallow the bytes on Windows while the sender is
    // told they arrived; the same rule everywhere keeps the names alike.
    if (isReservedDeviceName(out)) out.insert(out.begin(), '_');
    return out;
}

std::string candidateName(std::string_view name, int n) {
    if (n == 0) return std::string(name);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && name.find_first_of("/\\", dot) != std::string_view::npos)
        dot = std::string_view::npos;
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    std::string out(stem);
    out += " (";
    out += std::to_string(n);
    out += ')';
    out += ext;
    return out;
}

Error nextFreePath(const std::string& folder, const std::string& name, int from, std::string& path, int& index) {
    for (int n = std::max(from, 0); n < kUniqueLimit; ++n) {
        std::string candidate = os::joinPath(folder, candidateName(name, n));
        // Only a definite "missing" is free; a check that fails counts as taken.
        if (os::pathState(candidate) == os::PathState::Missing) {
            path = std::move(candidate);
            index = n;
            return {};
        }
    }
    return Error("no free file name for " + name + " in " + folder);
}

std::string uniquePath(const std::string& folder, const std::string& name, Error& err) {
    std::string path;
    int index = 0;
    err = nextFreePath(folder, name, 0, path, index);
    return path;
}

// ---- streams ----

Error BufferStream::read(void* buf, size_t len, size_t& got) {
    got = 0;
    while (piece_ < pieces_.size() && pos_ >= pieces_[piece_].size()) {
        ++piece_;
        pos_ = 0;
    }
    if (piece_ >= pieces_.size()) return Error(sock::kEOFText);
    const std::string& p = pieces_[piece_];
    got = std::min(len, p.size() - pos_);
    std::memcpy(buf, p.data() + pos_, got);
    pos_ += got;
    taken_ += static_cast<int64_t>(got);
    return {};
}

Error BufferStream::write(const void* buf, size_t len, size_t& wrote) {
    wrote = len;
    if (failAfter_ >= 0 && static_cast<int64_t>(out_.size() + len) > failAfter_) {
        wrote = static_cast<size_t>(failAfter_ - static_cast<int64_t>(out_.size()));
        out_.append(static_cast<const char*>(buf), wrote);
        return Error("write: broken pipe");
    }
    out_.append(static_cast<const char*>(buf), len);
    return {};
}

Error FileStream::read(void* buf, size_t len, size_t& got) { return f_.read(buf, len, got); }
Error FileStream::write(const void* buf, size_t len, size_t& wrote) { return f_.write(buf, len, wrote); }

// ---- buffered reader ----

BufReader::BufReader(Reader& r, size_t size) : r_(r), buf_(new char[size]), size_(size) {}

Error BufReader::fill() {
    if (sticky_) return sticky_;
    if (start_ > 0) {
        std::memmove(buf_.get(), buf_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    size_t got = 0;
    Error e = r_.read(buf_.get() + end_, size_ - end_, got);
    end_ += got;
    if (e) sticky_ = e;  // a failed stream stays failed (EOF included)
    return e;
}

Error BufReader::readLinePiece(std::string_view& piece, bool& complete) {
    complete = false;
    size_t scanned = start_;
    for (;;) {
        const char* b = buf_.get();
        const void* nl = std::memchr(b + scanned, '\n', end_ - scanned);
        if (nl) {
            size_t stop = static_cast<size_t>(static_cast<const char*>(nl) - b) + 1;
            piece = std::string_view(b + start_, stop - start_);
            start_ = stop;
            complete = true;
            return {};
        }
        if (end_ - start_ == size_) {  // full without a line end
            piece = std::string_view(b + start_, end_ - start_);
            start_ = end_ = 0;
            return {};
        }
        size_t had = end_ - start_;
        Error e = fill();
        scanned = start_ + had;
        if (e && end_ == start_) return e;
        if (e) {  // the stream ended inside a line: hand out what came
            piece = std::string_view(buf_.get() + start_, end_ - start_);
            start_ = end_ = 0;
            return {};
        }
    }
}

Error BufReader::read(void* buf, size_t len, size_t& got) {
    got = 0;
    if (len == 0) return {};
    if (end_ == start_) {
        if (sticky_) return sticky_;
        if (len >= size_) return r_.read(buf, len, got);  // large reads skip the copy
        start_ = end_ = 0;
        Error e = fill();
        if (end_ == start_) return e ? e : Error(sock::kEOFText);
    }
    got = std::min(len, end_ - start_);
    std::memcpy(buf, buf_.get() + start_, got);
    start_ += got;
    return {};
}

Error readHeader(BufReader& br, Pkt& out, size_t maxLine) {
    std::string line;
    for (;;) {
        std::string_view piece;
        bool complete = false;
        Error e = br.readLinePiece(piece, complete);
        if (e) {
            if (isEOF(e) && !line.empty()) break;  // a last line without its line end
            return e;
        }
        line.append(piece);
        if (complete) {
            line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            break;
        }
        // One byte more is allowed while it may be the "\r" of a "\r\n".
        if (line.size() > maxLine + 1 || (line.size() == maxLine + 1 && line.back() != '\r'))
            return Error(kHeaderTooLarge);
    }
    if (line.size() > maxLine) return Error(kHeaderTooLarge);
    out = Pkt{};
    return decodePkt(line, out);
}

// ---- counting writer and copies ----

Error progressWriter::Write(const void* buf, size_t len, size_t& wrote) {
    wrote = 0;
    Error e = w->write(buf, len, wrote);
    done += static_cast<int64_t>(wrote);
    if (onChunk) onChunk();
    if (cb) {
        StreamClock::time_point t = now();
        if (last == StreamClock::time_point{} || t - last > period) {
            last = t;
            cb(name, done, total);
        }
    }
    return e;
}

Error copyExactly(BufReader& src, Writer& dst, int64_t n, size_t chunk) {
    if (n <= 0) return {};
    std::unique_ptr<char[]> buf(new char[chunk]);
    while (n > 0) {
        size_t want = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(chunk)));
        size_t got = 0;
        if (Error e = src.read(buf.get(), want, got)) return e;
        size_t wrote = 0;
        if (Error e = dst.write(buf.get(), got, wrote)) return e;
        n -= static_cast<int64_t>(got);
    }
    return {};
}

Error copyUpTo(Reader& src, Writer& dst, size_t bufSize, int64_t limit, int64_t& copied) {
    copied = 0;
    std::unique_ptr<char[]> buf(new char[bufSize]);
    while (limit < 0 || copied < limit) {
        size_t want = bufSize;
        if (limit >= 0) want = static_cast<size_t>(std::min<int64_t>(limit - copied, static_cast<int64_t>(bufSize)));
        size_t got = 0;
        Error e = src.read(buf.get(), want, got);
        if (isEOF(e) || (!e && got == 0)) return {};
        if (e) return e;
        size_t wrote = 0;
        Error we = dst.write(buf.get(), got, wrote);
        copied += static_cast<int64_t>(wrote);
        if (we) return we;
    }
    return {};
}

// ---- sender steps ----

Error readAck(Stream& conn, BufReader& br, std::chrono::milliseconds wait) {
    conn.setReadDeadline(StreamClock::now() + wait);
    // The line is only searched for "ack", so it is never kept whole: two
    // bytes of each piece carry over in case the word is split.
    std::string tail;
    bool ack = false;
    for (;;) {
        std::string_view piece;
        bool complete = false;
        if (Error e = br.readLinePiece(piece, complete)) return e;
        std::string look = tail;
        look.append(piece);
        if (look.find("ack") != std::string::npos) ack = true;
        if (complete) break;
        tail = look.substr(look.size() > 2 ? look.size() - 2 : 0);
    }
    return ack ? Error() : Error(kReceiverCouldNotSave);
}

}  // namespace vlm
