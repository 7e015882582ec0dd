// Identity of this computer and user, taken once at start-up.
#include "app/identity.h"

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
    os::secureRandom(b, sizeof b);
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
