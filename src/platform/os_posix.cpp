// POSIX half of the operating-system layer (Linux).
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/os.h"

namespace vlm::os {

const char kPathSep = '/';

std::string getEnv(const char* name) {
    const char* v = ::getenv(name);
    return v ? std::string(v) : std::string();
}
void setEnv(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
void unsetEnv(const char* name) { ::unsetenv(name); }

std::string systemHostName() {
    char buf[256] = {};
    // Passing one byte less than the buffer, and zero-filling the buffer first, keeps a
    // terminating NUL even when the name is cut to fit.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

bool secureRandom(void* buf, size_t len) {
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        // getrandom may fill fewer bytes than asked or be interrupted by a signal. The loop
        // advances past what was filled and retries on EINTR until len bytes are done.
        ssize_t n = ::getrandom(p, len, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

std::string homeDir() {
    std::string h = getEnv("HOME");
    if (!h.empty()) return h;
    // Used only when HOME is unset or empty: the home folder from the password entry of the
    // current user id.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string exePath() {
    char buf[4096];
    // readlink doesn't add a terminator, so the string is built from the returned length n, and a
    // result of 0 or less gives an empty path.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string systemMessage(int code) {
    char buf[256];
    // GNU strerror_r returns the message pointer.
    const char* m = ::strerror_r(code, buf, sizeof buf);
    return m ? std::string(m) : std::string("error ") + std::to_string(code);
}

LocalTime localNow() {
    LocalTime out;
    time_t now = ::time(nullptr);
    struct tm tm {};
    // If the conversion fails, the caller gets a LocalTime with every field zero.
    if (::localtime_r(&now, &tm) == nullptr) return out;
    // tm_year counts from 1900 and tm_mon from 0, so tm_year 124 with tm_mon 0 becomes year 2024,
    // month 1.
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    return out;
}

// Gives messages such as "open /etc/x: No such file or directory".
static Error pathError(const char* op, const std::string& path, int code) {
    return Error(std::string(op) + " " + path + ": " + systemMessage(code));
}

File File::open(const std::string& path, OpenMode mode, Error& err) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs started through exec.
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::CreateExclusive: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::Truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    }
    File f;
    // The 0644 mode applies only when the file is created, and the process umask can narrow it
    // further.
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        err = pathError("open", path, errno);
        return f;
    }
    // Cleared on success, so an error already held in the caller's variable doesn't outlive a good
    // open.
    err = Error();
    f.h_ = fd;
    f.path_ = path;
    return f;
}

Error File::read(void* buf, size_t len, size_t& got) {
    got = 0;
    for (;;) {
        // A single read call may return fewer than len bytes. Only an interrupted call (EINTR) is
        // repeated.
        ssize_t n = ::read(static_cast<int>(h_), buf, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return pathError("read", path_, errno);
        got = static_cast<size_t>(n);
        return {};
    }
}

Error File::write(const void* buf, size_t len, size_t& wrote) {
    wrote = 0;
    const char* p = static_cast<const char*>(buf);
    // Loops over partial writes. If an error stops it, wrote still holds the bytes written so far.
    while (wrote < len) {
        ssize_t n = ::write(static_cast<int>(h_), p + wrote, len - wrote);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return pathError("write", path_, errno);
        wrote += static_cast<size_t>(n);
    }
    return {};
}

Error File::seek(int64_t offset) {
    if (::lseek(static_cast<int>(h_), offset, SEEK_SET) < 0) return pathError("seek", path_, errno);
    return {};
}

Error File::size(int64_t& out) {
    struct stat st {};
    if (::fstat(static_cast<int>(h_), &st) != 0) return pathError("stat", path_, errno);
    out = st.st_size;
    return {};
}

Error File::close() {
    // close can be called more than once. h_ is reset before the result is checked, so a failed
    // close is never retried on the same descriptor.
    if (h_ == -1) return {};
    int rc = ::close(static_cast<int>(h_));
    h_ = -1;
    if (rc != 0) return pathError("close", path_, errno);
    return {};
}

PathState pathState(const std::string& path) {
    struct stat st {};
    // lstat doesn't follow links, so a dangling symlink counts as Exists. Any failure other than
    // ENOENT, such as a permission error, gives Unknown.
    if (::lstat(path.c_str(), &st) == 0) return PathState::Exists;
    return errno == ENOENT ? PathState::Missing : PathState::Unknown;
}

Error statPath(const std::string& path, FileInfo& info) {
    struct stat st {};
    // Unlike pathState, stat follows symlinks and describes the target.
    if (::stat(path.c_str(), &st) != 0) return pathError("stat", path, errno);
    info.isDir = S_ISDIR(st.st_mode);
    info.size = st.st_size;
    return {};
}

// Builds parents first by recursion: "a/b/c" creates "a", then "a/b", then "a/b/c". An existing
// directory ends the recursion early, while an existing non-directory fails with ENOTDIR. The
// slash > 0 test stops at "/" for absolute paths.
Error makeDirs(const std::string& path) {
    if (path.empty()) return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return pathError("mkdir", path, ENOTDIR);
    }
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (Error e = makeDirs(path.substr(0, slash))) return e;
    }
    // EEXIST is accepted, so a directory created by someone else between the stat and the mkdir
    // still counts as success.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return pathError("mkdir", path, errno);
    return {};
}

Error removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return pathError("remove", path, errno);
    return {};
}

Error renameNoReplace(const std::string& from, const std::string& to) {
    // link then unlink never replaces an existing target.
    if (::link(from.c_str(), to.c_str()) != 0) {
        int code = errno;
        if (code != EPERM && code != ENOTSUP && code != EOPNOTSUPP && code != EXDEV)
            return Error("rename " + from + " " + to + ": " + systemMessage(code));
        // File systems without hard links: renameat2 with RENAME_NOREPLACE.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
            return Error("rename " + from + " " + to + ": " + systemMessage(errno));
        return {};
    }
    ::unlink(from.c_str());
    return {};
}

}  // namespace vlm::os
