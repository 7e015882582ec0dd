// Command line, event lines and result texts of velmora-cli.
#include "cli/cli.h"

#include <algorithm>
#include <charconv>

#include "history/display.h"
#include "net/pkt.h"
#include "platform/error.h"
#include "platform/json_writer.h"
#include "platform/socket.h"
#include "platform/text.h"

namespace vlm::cli {

namespace {

// Options named here need a value, given inline after '=' or as the next argument; every other
// allowed option is a flag, and in this set that is only --all.
bool takesValue(std::string_view opt) {
    return opt == "--nick" || opt == "--recv-dir" || opt == "--wait" || opt == "--to";
}

// Which options each command accepts; a command not listed accepts none, so any option after it is
// reported as unknown.
bool allowed(Command::Kind k, std::string_view opt) {
    switch (k) {
    case Command::Listen: return opt == "--nick" || opt == "--recv-dir";
    case Command::Peers: return opt == "--wait";
    case Command::Send:
    case Command::SendFile: return opt == "--wait" || opt == "--to" || opt == "--all";
    default: return false;
    }
}

// Accepts only a whole decimal number from 0 to 86400 (a day): "3s" fails because the parse must
// reach the end, NaN fails the !(v >= 0) test, and infinity fails the upper bound. out is left
// untouched on failure.
bool parseSeconds(std::string_view s, double& out) {
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !(v >= 0) || v > 86400) return false;
    out = v;
    return true;
}

}  // namespace

// A known command gets only its own entry, and the two send commands also get the exit-code line;
// any other name, including the empty one from a bare --help, gets all four entries plus exit
// codes.
std::string usageText(std::string_view command) {
    const std::string listen =
        "velmora-cli listen [--nick NAME] [--recv-dir DIR]\n"
        "    Runs on the network and prints one JSON object per line for every event.\n";
    const std::string peers =
        "velmora-cli peers [--wait SECONDS]\n"
        "    Greets the network, waits (default 3 s) and prints the computers that answered.\n";
    const std::string send =
        "velmora-cli send (--to TEXT | --all) [--wait SECONDS] MESSAGE\n"
        "    Sends a message to the computers TEXT names (name, user, display name,\n"
        "    address or user@computer), or to everybody online.\n";
    const std::string sendFile =
        "velmora-cli send-file (--to TEXT | --all) [--wait SECONDS] PATH...\n"
        "    Sends files the same way, one after another.\n";
    const std::string tail =
        "Exit codes: 0 done, 1 no recipient or no network, 2 some transfer failed, 64 usage error.\n";
    if (command == "listen") return "usage: " + listen;
    if (command == "peers") return "usage: " + peers;
    if (command == "send") return "usage: " + send + tail;
    if (command == "send-file") return "usage: " + sendFile + tail;
    return "usage:\n" + listen + peers + send + sendFile + tail;
}

bool parseArgs(const std::vector<std::string>& args, Command& cmd, std::string& reason) {
    // Reset so every parse starts from the defaults (kind Help, waitSeconds 3) and nothing from an
    // earlier parse survives.
    cmd = Command{};
    if (args.empty()) {
        reason = "missing command";
        return false;
    }
    const std::string& name = args[0];
    // Top-level help leaves helpFor empty, so usageText prints every command.
    if (name == "--help" || name == "-h" || name == "help") {
        cmd.kind = Command::Help;
        return true;
    }
    if (name == "listen") cmd.kind = Command::Listen;
    else if (name == "peers") cmd.kind = Command::Peers;
    else if (name == "send") cmd.kind = Command::Send;
    else if (name == "send-file") cmd.kind = Command::SendFile;
    else {
        reason = "unknown command '" + name + "'";
        return false;
    }
    std::vector<std::string> rest;
    bool haveTo = false;
    bool options = true;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string a = args[i];
        // Only the first "--" ends the options; after it even another "--" is kept as a positional
        // argument, so a message starting with '-' can be passed.
        if (options && a == "--") {
            options = false;
            continue;
        }
        // A lone "-" or any word not starting with '-' is positional, such as a message or a file
        // path.
        if (!options || a.size() < 2 || a[0] != '-') {
            rest.push_back(a);
            continue;
        }
        // Help after the command wins at once, whatever errors later arguments would have caused.
        if (a == "--help" || a == "-h") {
            cmd.helpFor = name;
            cmd.kind = Command::Help;
            return true;
        }
        std::string value;
        bool inlineValue = false;
        // Only words starting with "--" split at '=': "--wait=5" becomes option "--wait" with
        // value "5", and "--to=a=b" splits at the first '=' into "--to" and "a=b". A word like
        // "-x=1" stays whole and fails as unknown.
        if (size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inlineValue = true;
        }
        // Checked after the split, so "--nick=x" is matched as --nick.
        if (!allowed(cmd.kind, a)) {
            reason = "unknown option '" + a + "' for " + name;
            return false;
        }
        // The next argument is taken as the value even when it begins with '-', so "--to -bob"
        // gives "-bob".
        if (takesValue(a) && !inlineValue) {
            if (i + 1 >= args.size()) {
                reason = "option " + a + " needs a value";
                return false;
            }
            value = args[++i];
        } else if (!takesValue(a) && inlineValue) {
            reason = "option " + a + " takes no value";
            return false;
        }
        // A repeated option overwrites the earlier value; a repeated --to still counts once.
        if (a == "--nick") cmd.nick = value;
        else if (a == "--recv-dir") cmd.recvDir = value;
        else if (a == "--to") {
            cmd.to = value;
            haveTo = true;
        } else if (a == "--all") cmd.all = true;
        else if (a == "--wait" && !parseSeconds(value, cmd.waitSeconds)) {
            reason = "--wait needs a number of seconds, not '" + value + "'";
            return false;
        }
    }
    // Positional arguments are checked only after all options, so options may come before or after
    // the message or paths.
    switch (cmd.kind) {
    case Command::Listen:
    case Command::Peers:
        if (!rest.empty()) {
            reason = "unexpected argument '" + rest[0] + "'";
            return false;
        }
        return true;
    case Command::Send:
    case Command::SendFile:
        // Equality catches both cases: neither given (false == false) and both given (true ==
        // true); cmd.all tells which message fits.
        if (haveTo == cmd.all) {
            reason = cmd.all ? "give either --to or --all, not both" : "give --to TEXT or --all";
            return false;
        }
        // A --to of only spaces is refused here, but cmd.to itself keeps the untrimmed text.
        if (haveTo && trimSpace(cmd.to).empty()) {
            reason = "--to needs a name or an address";
            return false;
        }
        if (cmd.kind == Command::Send) {
            // The message must be a single argument: "send --to bob hi there" yields two words and
            // fails.
            if (rest.size() != 1) {
                reason = rest.empty() ? "missing MESSAGE" : "give the message as one argument (quote it)";
                return false;
            }
            // Stored trimmed, so leading and trailing spaces are not sent.
            cmd.message = trimSpace(rest[0]);
            if (cmd.message.empty()) {
                reason = "the message is empty";
                return false;
            }
        } else {
            if (rest.empty()) {
                reason = "missing PATH";
                return false;
            }
            // Paths are kept as given, in order and with duplicates.
            cmd.paths = rest;
        }
        return true;
    default:
        return true;
    }
}

// ---- events ----

namespace {

void key(std::string& out, std::string_view k) {
    // No comma right after an opening brace, so the first key of each object, including each peer
    // object inside an array, has none. out must not be empty.
    if (out.back() != '{') out += ',';
    json::appendString(out, k);
    out += ':';
}

// The returned object is left open; callers add keys and the closing brace.
std::string event(std::string_view name) {
    std::string out = "{";
    key(out, "event");
    json::appendString(out, name);
    return out;
}

// ok tells whether the text is a dotted IPv4 address; the value means nothing when ok is false.
uint32_t ipValue(const std::string& ip, bool& ok) {
    uint32_t v = 0;
    ok = sock::parseIPv4(ip, v);
    return v;
}

}  // namespace

void sortPeers(std::vector<Peer>& peers) {
    std::stable_sort(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) {
        bool okA = false, okB = false;
        uint32_t va = ipValue(a.IP, okA), vb = ipValue(b.IP, okB);
        if (okA && okB && va != vb) return va < vb;
        // When exactly one side parses, a goes first exactly when a is the one that parsed.
        if (okA != okB) return okA;  // addresses before anything odd
        return a.IP < b.IP;
    });
}

std::string startedEvent(const std::vector<std::string>& ips) {
    std::string out = event("started");
    key(out, "ips");
    out += '[';
    for (size_t i = 0; i < ips.size(); ++i) {
        if (i) out += ',';
        json::appendString(out, ips[i]);
    }
    out += "]}";
    return out;
}

std::string peersEvent(std::vector<Peer> peers) {
    // The vector is a copy, so the caller's order is unchanged.
    sortPeers(peers);
    std::string out = event("peers");
    key(out, "peers");
    out += '[';
    for (size_t i = 0; i < peers.size(); ++i) {
        const Peer& p = peers[i];
        if (i) out += ',';
        out += '{';
        key(out, "ip");
        json::appendString(out, p.IP);
        key(out, "host");
        json::appendString(out, p.Host);
        key(out, "user");
        json::appendString(out, p.User);
        key(out, "nick");
        json::appendString(out, p.Nick);
        key(out, "id");
        json::appendString(out, p.ID);
        key(out, "port");
        json::appendInt(out, p.Port);
        out += '}';
    }
    out += "]}";
    return out;
}

namespace {

// The encoded packet is spliced in raw as the value of "header"; the outer object is left open for
// the caller to extend or close.
std::string headerEvent(std::string_view name, const Pkt& h, std::string_view from) {
    std::string out = event(name);
    key(out, "from");
    json::appendString(out, from);
    key(out, "header");
    out += encodePkt(h);
    return out;
}

}  // namespace

std::string messageEvent(const Pkt& header, std::string_view from) { return headerEvent("message", header, from) + "}"; }

std::string fileStartEvent(const Pkt& header, std::string_view from) {
    return headerEvent("file_start", header, from) + "}";
}

std::string fileProgressEvent(std::string_view name, int64_t done, int64_t total) {
    std::string out = event("file_progress");
    key(out, "name");
    json::appendString(out, name);
    key(out, "done");
    json::appendInt(out, done);
    key(out, "total");
    json::appendInt(out, total);
    out += '}';
    return out;
}

std::string fileDoneEvent(const Pkt& header, std::string_view from, std::string_view path, const Error& err) {
    std::string out = headerEvent("file_done", header, from);
    key(out, "path");
    json::appendString(out, path);
    key(out, "error");
    // An empty string on success, so a consumer can test one field.
    json::appendString(out, err ? err.text() : std::string());
    out += '}';
    return out;
}

// ---- peers table ----

std::string peerTable(std::vector<Peer> peers) {
    sortPeers(peers);
    const char* heads[] = {"IP", "HOST", "USER", "NICK", "PORT"};
    std::vector<std::vector<std::string>> rows;
    rows.push_back({heads[0], heads[1], heads[2], heads[3], heads[4]});
    for (const Peer& p : peers) rows.push_back({p.IP, p.Host, p.User, p.Nick, std::to_string(p.Port)});
    // Widths in code points, so names outside ASCII line up too.
    auto width = [](const std::string& s) {
        size_t n = 0;
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "José" is 5 bytes but
        // width 4.
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    };
    size_t w[5] = {};
    for (const auto& r : rows)
        for (int i = 0; i < 5; ++i) w[i] = std::max(w[i], width(r[i]));
    std::string out;
    for (const auto& r : rows) {
        std::string line;
        for (int i = 0; i < 5; ++i) {
            line += r[i];
            // Two spaces between columns and none after the last, so no line has trailing spaces;
            // under an IP column 8 wide the header "IP" is followed by 8 spaces.
            if (i < 4) line.append(w[i] - width(r[i]) + 2, ' ');
        }
        out += line + "\n";
    }
    // The header row is printed even when nobody answered.
    if (peers.empty()) out += "(no computer answered)\n";
    return out;
}

// ---- results ----

std::string textResult(std::string_view ip, std::string_view key, const Error& err) {
    std::string who = std::string(ip) + " (" + std::string(key) + ")";
    return err ? "not delivered to " + who + ": " + err.text() : "delivered to " + who;
}

std::string fileResult(std::string_view name, std::string_view ip, std::string_view key, const Error& err) {
    return std::string(name) + ": " + textResult(ip, key, err);
}

std::string progressBar(std::string_view name, int64_t done, int64_t total, int width) {
    // Whole percent, rounded down and capped at 100; a total of zero or less, as for an empty
    // file, shows 100.
    int64_t pct = total > 0 ? std::min<int64_t>(done * 100 / total, 100) : 100;
    // With width 30 and 45 % this gives 13 '#' and 17 spaces.
    int filled = static_cast<int>(pct * width / 100);
    std::string out = "[";
    out.append(static_cast<size_t>(filled), '#');
    out.append(static_cast<size_t>(width - filled), ' ');
    out += "] ";
    std::string p = std::to_string(pct);
    // Right-aligns the number in three columns: "  5", " 45", "100".
    out.append(3 - std::min<size_t>(3, p.size()), ' ');
    out += p + "%  ";
    out.append(name);
    out += "  " + HumanSize(done) + " / " + HumanSize(total);
    return out;
}

int sendExitCode(size_t recipients, int failed) {
    // No recipients outranks failures; only whether any failed matters.
    if (recipients == 0) return kExitNoRecipient;
    return failed > 0 ? kExitSomeFailed : kExitOK;
}

}  // namespace vlm::cli
