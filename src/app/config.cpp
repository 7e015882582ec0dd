// Settings file, data and receive folders, and the error log. Nothing here is
// ever shown to the user: every failure leaves defaults or is dropped.
#include "app/config.h"

#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/os.h"
#include "platform/text.h"

namespace vlm {

namespace {

constexpr const char* kDataFolder = "VelmoraLANMessenger";
constexpr const char* kRecvFolder = "Velmora LAN Files";

enum Field { kNick, kManualIPs, kPopup, kSound, kFirstRun, kFieldCount };
constexpr const char* kKeys[kFieldCount] = {"nick", "manual_ips", "popup", "sound", "first_run_done"};

// Lenient: a value of the wrong type (or null) leaves its field alone and
// reading goes on with the next key.
class ConfigSink : public json::MemberSink {
public:
    explicit ConfigSink(Config& c) : c_(c) {}

    int field(std::string_view key) override {
        if (key.size() > 3 * 14) return -1;  // longer than any key could fold from
        const std::string k = foldCase(key);
        for (int i = 0; i < kFieldCount; ++i) {
            if (k == kKeys[i]) return i;
        }
        return -1;
    }

    bool set(int f, json::Value& v, std::string&) override {
        switch (f) {
        case kNick:
            if (v.type == json::Type::String) c_.Nick = std::move(v.text);
            break;
        case kManualIPs:
            // Only a list of texts is a list of addresses; anything else in it
            // makes the whole value the wrong type.
            if (v.type == json::Type::Array && v.onlyStrings) c_.ManualIPs = std::move(v.strings);
            break;
        case kPopup: flag(v, c_.Popup); break;
        case kSound: flag(v, c_.Sound); break;
        case kFirstRun: flag(v, c_.FirstRun); break;
        }
        return true;
    }

private:
    static void flag(const json::Value& v, bool& out) {
        if (v.type == json::Type::Bool) out = v.boolean;
    }

    Config& c_;
};

std::string settingsPath() { return os::joinPath(appDataDir(), "config.json"); }

// Zero-padded decimal digits, written by hand so no locale can change them.
void appendDigits(std::string& out, int v, int width) {
    char buf[12];
    int n = 0;
    unsigned u = v < 0 ? 0u : static_cast<unsigned>(v);
    do {
        buf[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && n < 12);
    for (int i = n; i < width; ++i) out += '0';
    while (n) out += buf[--n];
}

}  // namespace

std::string encodeConfig(const Config& c) {
    std::string out = "{\n  \"nick\": ";
    json::appendString(out, c.Nick);
    out += ",\n  \"manual_ips\": ";
    if (!c.ManualIPs) {
        out += "null";
    } else if (c.ManualIPs->empty()) {
        out += "[]";
    } else {
        out += '[';
        for (size_t i = 0; i < c.ManualIPs->size(); ++i) {
            out += i ? ",\n    " : "\n    ";
            json::appendString(out, (*c.ManualIPs)[i]);
        }
        out += "\n  ]";
    }
    out += ",\n  \"popup\": ";
    json::appendBool(out, c.Popup);
    out += ",\n  \"sound\": ";
    json::appendBool(out, c.Sound);
    out += ",\n  \"first_run_done\": ";
    json::appendBool(out, c.FirstRun);
    out += "\n}";
    return out;
}

void decodeConfigOnto(std::string_view text, Config& c) {
    // Read onto a copy and keep it only when the whole text is well-formed, so
    // a file cut short changes nothing at all.
    Config next = c;
    ConfigSink sink(next);
    if (json::readObject(text, sink)) return;
    c = std::move(next);
}

Config loadConfig(const std::string& defaultNick) {
    Config c;
    c.Nick = defaultNick;
    std::string text;
    if (!os::readFile(settingsPath(), text)) decodeConfigOnto(text, c);
    if (trimSpace(c.Nick).empty()) c.Nick = defaultNick;
    return c;
}

void Config::save() const { (void)os::writeFile(settingsPath(), encodeConfig(*this)); }

std::string appDataDir() {
    // APPDATA, else the profile folder. When neither is known the folder name
    // stands alone, relative to the working folder.
    std::string base = os::getEnv("APPDATA");
    if (base.empty()) base = os::getEnv("USERPROFILE");
    if (base.empty()) base = os::homeDir();
    std::string dir = os::joinPath(base, kDataFolder);
    (void)os::makeDirs(os::joinPath(dir, "history"));
    return dir;
}

std::string recvDir() {
    std::string base = os::getEnv("USERPROFILE");
    if (base.empty()) base = os::homeDir();
    std::string parent = os::joinPath(base, "Downloads");
    os::FileInfo info;
    if (os::statPath(parent, info) || !info.isDir) parent = base;
    std::string dir = os::joinPath(parent, kRecvFolder);
    (void)os::makeDirs(dir);
    return dir;
}

void logErr(const std::string& message) {
    try {
        const os::LocalTime t = os::localNow();
        std::string line;
        line.reserve(message.size() + 24);
        appendDigits(line, t.year, 4);
        line += '-';
        appendDigits(line, t.month, 2);
        line += '-';
        appendDigits(line, t.day, 2);
        line += ' ';
        appendDigits(line, t.hour, 2);
        line += ':';
        appendDigits(line, t.minute, 2);
        line += ':';
        appendDigits(line, t.second, 2);
        line += "  ";
        line += message;
        line += '\n';
        (void)os::appendFile(os::joinPath(appDataDir(), "error.log"), line);
    } catch (...) {
        // The log is the last resort; losing an entry is all that may happen.
    }
}

}  // namespace vlm
