// The packet record's JSON form (written by our own writer, read member by
// member with no document tree) and the peer key.
#include "net/pkt.h"

#include <limits>

#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/text.h"

namespace vlm {

namespace {

// Relies on out holding only the opening "{" before the first key: size 1 means no comma yet, so
// "{" becomes "{\"t\":" and every later key gets a leading ",".
void addKey(std::string& out, const char* key) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
}

void addText(std::string& out, const char* key, const std::string& v) {
    addKey(out, key);
    json::appendString(out, v);
}

// The enum values index kKeys, and field() returns that index as the f passed to set(), so both
// lists must stay in the same order.
enum Field { kT, kID, kHost, kUser, kNick, kPort, kReply, kVer, kText, kTS, kBC, kName, kSize, kFieldCount };
constexpr const char* kKeys[kFieldCount] = {"t",    "id",   "host", "user", "nick", "port", "reply",
                                            "ver",  "text", "ts",   "bc",   "name", "size"};

class PktSink : public json::MemberSink {
public:
    explicit PktSink(Pkt& p) : p_(p) {}

    // The longest key, "reply", has five characters; 15 allows three bytes for each, so anything
    // longer returns -1 before foldCase runs.
    int field(std::string_view key) override {
        // Every key of the record is ASCII, so a key longer than the longest
        // one cannot match even after folding; such keys are skipped unfolded.
        if (key.size() > 3 * 5) return -1;
        const std::string k = foldCase(key);
        for (int i = 0; i < kFieldCount; ++i) {
            if (k == kKeys[i]) return i;
        }
        return -1;
    }

    // Each case writes straight into the Pkt being filled; a false return with err set rejects the
    // whole packet.
    bool set(int f, json::Value& v, std::string& err) override {
        // null leaves a field as it is, like a missing key.
        if (v.type == json::Type::Null) return true;
        switch (f) {
        case kT: return text(f, v, p_.T, err);
        case kID: return text(f, v, p_.ID, err);
        case kHost: return text(f, v, p_.Host, err);
        case kUser: return text(f, v, p_.User, err);
        case kNick: return text(f, v, p_.Nick, err);
        case kVer: return text(f, v, p_.Ver, err);
        case kText: return text(f, v, p_.Text, err);
        case kTS: return text(f, v, p_.TS, err);
        case kName: return text(f, v, p_.Name, err);
        case kReply: return flag(f, v, p_.Reply, err);
        case kBC: return flag(f, v, p_.BC, err);
        // Port is range-checked against int32 before the cast, so the narrowing never wraps.
        case kPort: {
            int64_t n = 0;
            if (!integer(f, v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), n, err))
                return false;
            p_.Port = static_cast<int32_t>(n);
            return true;
        }
        case kSize:
            return integer(f, v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), p_.Size,
                           err);
        }
        return true;
    }

private:
    static bool wrongType(int f, const json::Value& v, const char* want, std::string& err) {
        err = std::string("packet key \"") + kKeys[f] + "\": " + json::typeName(v.type) + " where a " + want +
              " belongs";
        return false;
    }

    // Takes the value non-const so the string can be moved out rather than copied.
    static bool text(int f, json::Value& v, std::string& out, std::string& err) {
        if (v.type != json::Type::String) return wrongType(f, v, "string", err);
        out = std::move(v.text);
        return true;
    }

    static bool flag(int f, const json::Value& v, bool& out, std::string& err) {
        if (v.type != json::Type::Bool) return wrongType(f, v, "boolean", err);
        out = v.boolean;
        return true;
    }

    // The message depends on the raw text: "1.5" or "2e3" that is not an integer reports "is not a
    // whole number", while a port of 3000000000 reports "is out of range".
    static bool integer(int f, const json::Value& v, int64_t lo, int64_t hi, int64_t& out, std::string& err) {
        if (v.type != json::Type::Number) return wrongType(f, v, "number", err);
        if (!v.integer || v.number < lo || v.number > hi) {
            const bool whole = v.raw.find_first_of(".eE") == std::string::npos;
            err = std::string("packet key \"") + kKeys[f] + "\": number " + v.raw +
                  (whole ? " is out of range" : " is not a whole number");
            return false;
        }
        out = v.number;
        return true;
    }

    Pkt& p_;
};

}  // namespace

// t, id, host, user and nick are always written, even when empty; the rest are left out at zero,
// false or empty, which decodePkt reads back as the defaults of a fresh Pkt.
std::string encodePkt(const Pkt& p) {
    std::string out;
    out.reserve(160 + p.Text.size() + p.Name.size());
    out += '{';
    addText(out, "t", p.T);
    addText(out, "id", p.ID);
    addText(out, "host", p.Host);
    addText(out, "user", p.User);
    addText(out, "nick", p.Nick);
    if (p.Port != 0) {
        addKey(out, "port");
        json::appendInt(out, p.Port);
    }
    if (p.Reply) {
        addKey(out, "reply");
        json::appendBool(out, true);
    }
    if (!p.Ver.empty()) addText(out, "ver", p.Ver);
    if (!p.Text.empty()) addText(out, "text", p.Text);
    if (!p.TS.empty()) addText(out, "ts", p.TS);
    if (p.BC) {
        addKey(out, "bc");
        json::appendBool(out, true);
    }
    if (!p.Name.empty()) addText(out, "name", p.Name);
    if (p.Size != 0) {
        addKey(out, "size");
        json::appendInt(out, p.Size);
    }
    out += '}';
    return out;
}

// Decodes into a local record and moves it into out only on success, so a rejected datagram leaves
// out as it was.
Error decodePkt(std::string_view text, Pkt& out) {
    Pkt p;
    PktSink sink(p);
    if (Error e = json::readObject(text, sink)) return e;
    out = std::move(p);
    return {};
}

// Lower-cases the whole "user@host", so "FrontDesk" on "PC-07" gives "frontdesk@pc-07" and keys
// compare without regard to case.
std::string peerKey(std::string_view user, std::string_view host) {
    std::string k(user);
    k += '@';
    k.append(host);
    return toLowerUtf8(k);
}

// Built from User and Host only, not the IP, so one computer heard on two addresses yields the
// same key.
std::string Peer::Key() const { return peerKey(User, Host); }

}  // namespace vlm
