// Test helper: a fresh folder of the test's own under the system's temporary
// folder, removed with everything in it when the test ends. Paths are UTF-8;
// std::filesystem gets them as UTF-8 (char8_t), so names outside ASCII reach
// Windows intact and can be checked independently of the os layer.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os.h"

namespace vlm::test {

inline std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Of(const std::filesystem::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

class Scratch {
public:
    Scratch() {
        std::string tmp = os::getEnv("TEMP");
        if (tmp.empty()) tmp = os::getEnv("TMPDIR");
        if (tmp.empty()) tmp = "/tmp";
        unsigned char r[8] = {};
        os::secureRandom(r, sizeof r);
        std::string name = "vlm-test-";
        for (unsigned char c : r) {
            name += "0123456789abcdef"[c >> 4];
            name += "0123456789abcdef"[c & 15];
        }
        path_ = os::joinPath(tmp, name);
        os::makeDirs(path_);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(fsPath(path_), ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return os::joinPath(path_, name); }

private:
    std::string path_;
};

// Sets an environment variable for the life of the object, then restores it.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value, bool set = true) : name_(name), old_(os::getEnv(name)) {
        if (set) os::setEnv(name, value);
        else os::unsetEnv(name);
    }
    ~EnvVar() {
        if (old_.empty()) os::unsetEnv(name_);
        else os::setEnv(name_, old_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::string old_;
};

}  // namespace vlm::test
