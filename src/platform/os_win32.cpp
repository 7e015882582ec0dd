// Win32 half of the operating-system layer: every call goes through the wide
// API so names outside ASCII work.
#include <windows.h>
#include <bcrypt.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "platform/os.h"
#include "platform/wide.h"

namespace vlm::os {

// Backslash on Windows. joinPath still accepts '/' as an existing trailing separator.
const char kPathSep = '\\';

std::string getEnv(const char* name) {
    const wchar_t* v = ::_wgetenv(widen(name).c_str());
    return v ? narrow(v) : std::string();
}
// Both copies are set: the C runtime's copy read by _wgetenv, and the process environment block
// seen by Win32 calls and child processes.
void setEnv(const char* name, const std::string& value) {
    ::_wputenv_s(widen(name).c_str(), widen(value).c_str());
    ::SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}
// An empty value removes the variable from the C runtime's copy, and a null value deletes it from
// the process block.
void unsetEnv(const char* name) {
    ::_wputenv_s(widen(name).c_str(), L"");
    ::SetEnvironmentVariableW(widen(name).c_str(), nullptr);
}

std::string systemHostName() {
    wchar_t buf[256];
    // n goes in as the buffer size in characters. On success it comes back as the name's length
    // without the terminator.
    DWORD n = 256;
    if (!::GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &n)) return {};
    return narrow(std::wstring_view(buf, n));
}

bool secureRandom(void* buf, size_t len) {
    // With a null algorithm handle, BCRYPT_USE_SYSTEM_PREFERRED_RNG selects the system's default
    // generator.
    return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(buf), static_cast<ULONG>(len),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

std::string homeDir() {
    std::string h = getEnv("USERPROFILE");
    if (h.empty()) {
        std::string drive = getEnv("HOMEDRIVE"), path = getEnv("HOMEPATH");
        if (!drive.empty() && !path.empty()) h = drive + path;
    }
    return h;
}

LocalTime localNow() {
    // Plain numbers from the system: no C runtime locale can touch the digits.
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    LocalTime out;
    out.year = st.wYear;
    out.month = st.wMonth;
    out.day = st.wDay;
    out.hour = st.wHour;
    out.minute = st.wMinute;
    out.second = st.wSecond;
    return out;
}

std::string exePath() {
    // Starts at MAX_PATH (260) characters and doubles to 520, 1040 and so on for longer paths.
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // When the path is cut to fit, GetModuleFileNameW returns the full buffer size, so only a
        // count below the size means the path is complete.
        if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

std::string systemMessage(int code) {
    wchar_t* msg = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate msg, which must be released with
    // LocalFree.
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&msg), 0, nullptr);
    std::string out;
    if (n && msg) {
        out = narrow(std::wstring_view(msg, n));
        ::LocalFree(msg);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    if (out.empty()) out = "error " + std::to_string(code);
    return out;
}

static Error pathError(const char* op, const std::string& path, DWORD code) {
    return Error(std::string(op) + " " + path + ": " + systemMessage(static_cast<int>(code)));
}

// File stores the HANDLE as an integer so the header needs no windows.h. This turns it back into a
// HANDLE.
static HANDLE H(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

File File::open(const std::string& path, OpenMode mode, Error& err) {
    DWORD access = 0, disp = 0;
    switch (mode) {
    case OpenMode::Read: access = GENERIC_READ; disp = OPEN_EXISTING; break;
    case OpenMode::CreateExclusive: access = GENERIC_READ | GENERIC_WRITE; disp = CREATE_NEW; break;
    case OpenMode::Truncate: access = GENERIC_WRITE; disp = CREATE_ALWAYS; break;
    // Opening with only FILE_APPEND_DATA sends every write to the current end of file. OPEN_ALWAYS
    // creates the file when it is missing.
    case OpenMode::Append: access = FILE_APPEND_DATA; disp = OPEN_ALWAYS; break;
    }
    File f;
    // The share flags let other handles read, write, delete or rename the file while it is open,
    // close to POSIX behaviour.
    HANDLE h = ::CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             disp, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        err = pathError("open", path, ::GetLastError());
        return f;
    }
    err = Error();
    f.h_ = reinterpret_cast<std::intptr_t>(h);
    f.path_ = path;
    return f;
}

Error File::read(void* buf, size_t len, size_t& got) {
    DWORD n = 0;
    got = 0;
    if (!::ReadFile(H(h_), buf, static_cast<DWORD>(len), &n, nullptr)) {
        DWORD code = ::GetLastError();
        // A closed pipe and end of file both report as got == 0 with no error, the same
        // end-of-input signal the POSIX half gives.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {};
        return pathError("read", path_, code);
    }
    got = n;
    return {};
}

Error File::write(const void* buf, size_t len, size_t& wrote) {
    wrote = 0;
    const char* p = static_cast<const char*>(buf);
    while (wrote < len) {
        DWORD n = 0;
        // Each call is capped at 1 GiB so the count fits a DWORD. For example, 3 GiB is written in
        // three calls.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(len - wrote, 1u << 30));
        if (!::WriteFile(H(h_), p + wrote, chunk, &n, nullptr)) return pathError("write", path_, ::GetLastError());
        // A successful call that wrote nothing is turned into an error, so the loop can't spin
        // forever.
        if (n == 0) return pathError("write", path_, ERROR_WRITE_FAULT);
        wrote += n;
    }
    return {};
}

Error File::seek(int64_t offset) {
    LARGE_INTEGER li;
    li.QuadPart = offset;
    if (!::SetFilePointerEx(H(h_), li, nullptr, FILE_BEGIN)) return pathError("seek", path_, ::GetLastError());
    return {};
}

Error File::size(int64_t& out) {
    LARGE_INTEGER li;
    if (!::GetFileSizeEx(H(h_), &li)) return pathError("stat", path_, ::GetLastError());
    out = li.QuadPart;
    return {};
}

Error File::close() {
    // Safe to call again: h_ is reset before the result is checked, as in the POSIX half.
    if (h_ == -1) return {};
    BOOL ok = ::CloseHandle(H(h_));
    h_ = -1;
    if (!ok) return pathError("close", path_, ::GetLastError());
    return {};
}

PathState pathState(const std::string& path) {
    DWORD a = ::GetFileAttributesW(widen(path).c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return PathState::Exists;
    DWORD code = ::GetLastError();
    // Only file-not-found and path-not-found mean Missing. Any other failure, such as access
    // denied, gives Unknown.
    return (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ? PathState::Missing : PathState::Unknown;
}

Error statPath(const std::string& path, FileInfo& info) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &d))
        return pathError("stat", path, ::GetLastError());
    info.isDir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The size comes in two 32-bit halves. For example, high 1 and low 0 gives 4294967296.
    info.size = (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    return {};
}

Error makeDirs(const std::string& path) {
    if (path.empty()) return {};
    DWORD a = ::GetFileAttributesW(widen(path).c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (a & FILE_ATTRIBUTE_DIRECTORY) return {};
        return pathError("mkdir", path, ERROR_DIRECTORY);
    }
    size_t slash = path.find_last_of("\\/");
    // Takes either separator and stops above a drive root: "C:\a\b" recurses to "C:\a", but never
    // to "C:", because the character before that slash is ':'.
    if (slash != std::string::npos && slash > 0 && path[slash - 1] != ':') {
        if (Error e = makeDirs(path.substr(0, slash))) return e;
    }
    if (!::CreateDirectoryW(widen(path).c_str(), nullptr)) {
        DWORD code = ::GetLastError();
        // ERROR_ALREADY_EXISTS is accepted, so a directory created concurrently after the
        // attribute check still counts as success.
        if (code != ERROR_ALREADY_EXISTS) return pathError("mkdir", path, code);
    }
    return {};
}

Error removeFile(const std::string& path) {
    if (!::DeleteFileW(widen(path).c_str())) return pathError("remove", path, ::GetLastError());
    return {};
}

Error renameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    if (!::MoveFileExW(widen(from).c_str(), widen(to).c_str(), 0))
        return Error("rename " + from + " " + to + ": " + systemMessage(static_cast<int>(::GetLastError())));
    return {};
}

}  // namespace vlm::os
