// The operating system as the core sees it: environment, names, random bytes,
// files and folders. Paths and texts are UTF-8; the Win32 half converts to UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vlm::os {

// Environment variable as UTF-8; empty when missing.
std::string getEnv(const char* name);
void setEnv(const char* name, const std::string& value);  // for tests
void unsetEnv(const char* name);                          // for tests

// The host name the system reports; empty on failure.
std::string systemHostName();
// Fills buf from the system's cryptographically secure source.
bool secureRandom(void* buf, size_t len);
// The user's home (profile) folder; empty when unknown. Windows: USERPROFILE,
// else HOMEDRIVE and HOMEPATH. Elsewhere: HOME, else the password database.
std::string homeDir();
// Full path of the running program file.
std::string exePath();

// The system's message text for an error code (errno / GetLastError).
std::string systemMessage(int code);

// The local wall-clock time now, broken down (month 1-12, 24-hour clock).
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime localNow();

// ---- files and folders ----
extern const char kPathSep;
std::string joinPath(std::string_view a, std::string_view b);

enum class OpenMode {
    Read,             // existing file, read only
    CreateExclusive,  // read and write; fails when the file exists
    Truncate,         // write; created or emptied
    Append,           // write at the end; created when missing
};

// A file handle; move-only, closed on destruction.
class File {
public:
    File() = default;
    ~File();
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    static File open(const std::string& path, OpenMode mode, Error& err);
    explicit operator bool() const;

    // Reads up to len bytes; got == 0 without error means end of file.
    Error read(void* buf, size_t len, size_t& got);
    // Writes all len bytes unless an error stops it; wrote tells how many.
    Error write(const void* buf, size_t len, size_t& wrote);
    Error seek(int64_t offset);
    Error size(int64_t& out);
    Error close();

private:
    std::intptr_t h_ = -1;
    std::string path_;
};

struct FileInfo {
    bool isDir = false;
    int64_t size = 0;
};

enum class PathState { Missing, Exists, Unknown };

PathState pathState(const std::string& path);
Error statPath(const std::string& path, FileInfo& info);
Error makeDirs(const std::string& path);
Error removeFile(const std::string& path);
// Moves from to to; fails when to already exists (never replaces).
Error renameNoReplace(const std::string& from, const std::string& to);

// Whole-file helpers.
Error readFile(const std::string& path, std::string& out);
Error writeFile(const std::string& path, std::string_view data);  // create or replace
Error appendFile(const std::string& path, std::string_view data);  // one write

}  // namespace vlm::os
