// Portable helpers built on the system calls of os_posix.cpp / os_win32.cpp.
#include "platform/os.h"

namespace vlm::os {

// A separator is added only when a doesn't already end in '/' or kPathSep, and b is appended as
// given. For example "cfg/" + "x" gives "cfg/x", and an empty a returns b unchanged.
std::string joinPath(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    std::string out(a);
    char last = out.back();
    if (last != '/' && last != kPathSep) out += kPathSep;
    out += b;
    return out;
}

Error readFile(const std::string& path, std::string& out) {
    Error err;
    File f = File::open(path, OpenMode::Read, err);
    if (err) return err;
    out.clear();
    char buf[65536];
    for (;;) {
        size_t got = 0;
        if (Error e = f.read(buf, sizeof buf, got)) return e;
        // File::read reports end of file as got == 0 with no error, which ends the loop.
        if (got == 0) break;
        out.append(buf, got);
    }
    // The result of close is returned, so a failure reported only at close still reaches the
    // caller.
    return f.close();
}

static Error writeWith(const std::string& path, std::string_view data, OpenMode mode) {
    Error err;
    File f = File::open(path, mode, err);
    if (err) return err;
    size_t wrote = 0;
    Error werr = f.write(data.data(), data.size(), wrote);
    // The file is closed even after a failed write. The write error is reported in preference to
    // the close error.
    Error cerr = f.close();
    return werr ? werr : cerr;
}

Error writeFile(const std::string& path, std::string_view data) { return writeWith(path, data, OpenMode::Truncate); }
Error appendFile(const std::string& path, std::string_view data) { return writeWith(path, data, OpenMode::Append); }

// The source's handle is set to -1, so its destructor and close do nothing.
File::File(File&& o) noexcept : h_(o.h_), path_(std::move(o.path_)) { o.h_ = -1; }
File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        // This object's own handle is closed before it takes over the other's. The self check
        // keeps it from closing the handle it is about to adopt.
        close();
        h_ = o.h_;
        path_ = std::move(o.path_);
        o.h_ = -1;
    }
    return *this;
}
File::~File() { close(); }
File::operator bool() const { return h_ != -1; }

}  // namespace vlm::os
