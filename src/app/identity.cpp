// Identity of this computer and user, taken once at start-up.
#include "app/identity.h"

#include <chrono>
#include <cstdint>
#include <random>

#include "platform/os.h"
#include "platform/text.h"

namespace vlm {

std::string userName() {
    std::string u = os::getEnv("USERNAME");
    return u.empty() ? "user" : u;
}

std::string hostName() {
    std::string h = os::getEnv("COMPUTERNAME");
    return h.empty() ? os::systemHostName() : h;
}

std::string newUID() {
    unsigned char b[16] = {};
    if (!os::secureRandom(b, sizeof b)) {
        // Should the system source ever fail, an id of all zeros would make
        // every such copy take the others' datagrams for its own; anything
        // that differs between copies is better than that.
        const uint64_t t = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::mt19937_64 mix(t);
        try {
            std::random_device rd;
            mix.seed(t ^ (static_cast<uint64_t>(rd()) << 32 | rd()));
        } catch (...) {
            // the clocks alone then
        }
        for (unsigned char& c : b) c = static_cast<unsigned char>(mix());
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char c : b) {
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

bool isTrayStart(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = asciiLower(argv[i]);
        if (a == "/tray" || a == "-tray") return true;
    }
    return false;
}

}  // namespace vlm
