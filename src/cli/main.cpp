// velmora-cli: a command-line peer on the same core as the Windows program,
// with the same identity, settings, folders and history files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/config.h"
#include "app/identity.h"
#include "chat/incoming.h"
#include "chat/sending.h"
#include "chat/targets.h"
#include "cli/cli.h"
#include "cli/term.h"
#include "history/display.h"
#include "history/history.h"
#include "net/net.h"
#include "net/transfer.h"
#include "platform/os.h"
#include "platform/socket.h"
#include "platform/text.h"

namespace vlm::cli {

namespace {

// One lock for both streams and the progress bar, so lines from network callback threads and the
// main thread never interleave.
std::mutex outMu;

void writeLine(std::FILE* f, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    // Flushed after every line so a script reading a pipe gets each event as it happens.
    std::fflush(f);
}

void out(const std::string& line) {
    std::lock_guard<std::mutex> lk(outMu);
    writeLine(stdout, line);
}

void err(const std::string& line) {
    std::lock_guard<std::mutex> lk(outMu);
    writeLine(stderr, line);
}

// Sleeps up to seconds, in short steps; stops early when done() holds.
template <class Done>
void waitFor(double seconds, Done done) {
    // 2.5 seconds becomes 2500 ms; parts of a millisecond are dropped. With 50 ms steps, a stop
    // request or done() is noticed within about 50 ms.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end && !stopRequested() && !done())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

struct Setup {
    std::string user, host, nick, recvDir;
    Config cfg;
};

// The network object as the Windows program wires it. Received messages and
// files always go to the history files: the receiver has acknowledged them,
// so they must not vanish because nobody prints them. print adds the events.
std::unique_ptr<Net> makeNet(const Setup& s, bool print) {
    auto net = NewNet(newUID(), s.host, s.user);
    Net* n = net.get();
    // Copies are captured by value so the callbacks never refer to s after makeNet returns.
    std::string nick = s.nick;
    std::vector<std::string> manual = s.cfg.ManualIPs.value_or(std::vector<std::string>{});
    std::string dir = s.recvDir;
    n->Nick = [nick] { return nick; };
    n->ManualIPs = [manual] { return manual; };
    // An empty folder means the default receive folder; a given folder is created on each call,
    // and a failure to create it is ignored here.
    n->RecvDir = [dir] {
        if (dir.empty()) return recvDir();
        (void)os::makeDirs(dir);
        return dir;
    };
    n->Ev.Message = [print](const Pkt& h, const std::string& from) {
        Incoming in = incomingMessage(h, nowTS());
        appendHistory(in.key, formatEntry(in.label, in.ts, in.text));
        if (print) out(messageEvent(h, from));
    };
    n->Ev.FileDone = [print](const Pkt& h, const std::string& from, const std::string& path, const Error& e) {
        Incoming in = incomingFile(h, path, e, nowTS());
        appendHistory(in.key, in.failed ? systemLine(in.sysText) : formatEntry(in.label, in.ts, in.text));
        if (print) out(fileDoneEvent(h, from, path, e));
    };
    if (print) {
        // n is the Net that holds this callback, so the raw pointer is valid whenever it runs.
        n->Ev.PeersChanged = [n] {
            // The table is read under the output lock, so the lines come in
            // the order of the changes.
            std::lock_guard<std::mutex> lk(outMu);
            writeLine(stdout, peersEvent(n->Peers()));
        };
        n->Ev.FileStart = [](const Pkt& h, const std::string& from) { out(fileStartEvent(h, from)); };
        n->Ev.FileProgress = [](const std::string& name, int64_t done, int64_t total) {
            out(fileProgressEvent(name, done, total));
        };
    }
    return net;
}

[[noreturn]] void stopAndExit(Net& net, int code) {
    // Stopped and flushed first because _Exit runs no destructors or exit handlers and flushes no
    // streams.
    net.Stop();
    std::fflush(stdout);
    std::fflush(stderr);
    // Transfers still under way end with the process: their senders get no
    // acknowledgement and know the transfer failed.
    std::_Exit(code);
}

int listen(const Setup& s) {
    // Installed before the network starts, so Ctrl+C at any point only sets the stop flag.
    catchStopRequests();
    auto net = makeNet(s, true);
    {
        // "started" comes first: events wait for the output lock.
        std::unique_lock<std::mutex> lk(outMu);
        // The lock is held across Start, so events raised while it starts wait until "started" is
        // written. A start failure returns without stopping the network.
        if (Error e = net->Start()) {
            writeLine(stderr, e.text());
            return kExitNoRecipient;
        }
        writeLine(stdout, startedEvent(net->LocalIPs()));
    }
    while (!stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stopAndExit(*net, kExitOK);
}

int peers(const Setup& s, const Command& cmd) {
    catchStopRequests();
    auto net = makeNet(s, false);
    if (Error e = net->Start()) {
        err(e.text());
        return kExitNoRecipient;
    }
    // Always waits the full time unless stopped, since the condition never holds.
    waitFor(cmd.waitSeconds, [] { return false; });
    std::string table = peerTable(net->Peers());
    // Written without the lock: this network was made without printing, so nothing else writes to
    // stdout.
    std::fwrite(table.data(), 1, table.size(), stdout);
    stopAndExit(*net, kExitOK);
}

// The recipients as the Windows program chooses them. Discovery runs only
// when the table is needed: not for a literal IPv4 address.
bool chooseTargets(Net& net, const Command& cmd, bool& started, std::vector<target>& targets, bool& everybody) {
    uint32_t literal = 0;
    // A literal IPv4 address skips discovery and leaves the network unstarted.
    bool needTable = cmd.all || !sock::parseIPv4(trimSpace(cmd.to), literal);
    if (needTable) {
        if (Error e = net.Start()) {
            // Failure to start is not fatal: with an empty table, --all ends as NoneOnline and a
            // name goes to the name lookup.
            err(e.text() + " (going on without discovery)");
        } else {
            started = true;
            // --all waits the whole time to collect every answer; a name stops waiting as soon as
            // some peer matches it.
            if (cmd.all) waitFor(cmd.waitSeconds, [] { return false; });
            else waitFor(cmd.waitSeconds, [&] { return !net.Match(trimSpace(cmd.to)).empty(); });
        }
    }
    Resolution r = resolveNow(cmd.all, cmd.to, [&] { return net.Peers(); },
                              [&](const std::string& q) { return net.Match(q); });
    switch (r.kind) {
    case Resolution::NoneOnline:
        err(std::string(kNoneOnlineText));
        return false;
    case Resolution::EmptyQuery:
        err(std::string(kEmptyToText));
        return false;
    case Resolution::Found:
        targets = r.targets;
        everybody = r.everybody;
        return true;
    case Resolution::NeedLookup: {
        std::string ip;
        // A non-empty Error means the lookup failed; its own text is not shown.
        if (Lookup(r.query, ip)) {
            err("No computer or user named '" + r.query + "' was found.");
            return false;
        }
        // Filed under an existing peer's key if one has that address, else under the query in
        // lower case.
        targets = {lookupTarget(r.query, ip, net.Peers())};
        everybody = false;
        return true;
    }
    }
    return false;
}

int sendText(const Setup& s, const Command& cmd) {
    auto net = makeNet(s, false);
    bool started = false, everybody = false;
    std::vector<target> targets;
    if (!chooseTargets(*net, cmd, started, targets, everybody)) {
        if (started) net->Stop();
        return kExitNoRecipient;
    }
    const std::string ts = nowTS();
    const std::string label = ownLabel(s.nick, everybody);
    // Every recipient's history gets the message before any send, with one timestamp that the
    // packets also carry; a failure adds a system line after it.
    for (const target& t : targets) appendHistory(t.key, formatEntry(label, ts, cmd.message));
    int failed = 0;
    for (const target& t : targets) {
        Error e = net->SendText(t.ip, t.port, cmd.message, ts, everybody);
        out(textResult(t.ip, t.key, e));
        if (e) {
            appendHistory(t.key, systemLine(notDeliveredText(t.ip, e.text())));
            ++failed;
        }
    }
    if (started) net->Stop();
    return sendExitCode(targets.size(), failed);
}

int sendFiles(const Setup& s, const Command& cmd) {
    auto net = makeNet(s, false);
    bool started = false, everybody = false;
    std::vector<target> targets;
    if (!chooseTargets(*net, cmd, started, targets, everybody)) {
        if (started) net->Stop();
        return kExitNoRecipient;
    }
    // The paths it keeps are the ones sent; every other given path is reported below.
    FileCheck fc = checkFiles(cmd.paths);
    int failed = 0;
    // Folders and paths that cannot be examined are not sent; unlike the
    // window, a script must hear of them, so each is a failed result.
    for (const std::string& p : cmd.paths) {
        if (std::find(fc.kept.begin(), fc.kept.end(), p) != fc.kept.end()) continue;
        os::FileInfo info;
        Error why = os::statPath(p, info);
        // The stat succeeded, so the path exists and was left out as a folder.
        if (!why) why = Error(kFolderNotSent);
        out(baseName(p) + ": not sent: " + why.text());
        ++failed;
    }
    const std::string ts = nowTS();
    const std::string label = ownLabel(s.nick, everybody);
    for (const target& t : targets)
        for (const std::string& p : fc.kept) appendHistory(t.key, formatEntry(label, ts, fileSentText(p)));
    // The bar is drawn only on a terminal, so a redirected stderr gets no carriage-return lines.
    const bool bar = stderrIsTerminal();
    for (const target& t : targets) {
        for (const std::string& p : fc.kept) {
            ProgressFn progress;
            if (bar)
                progress = [](const std::string& name, int64_t done, int64_t total) {
                    std::lock_guard<std::mutex> lk(outMu);
                    // '\r' redraws the same terminal line on every update.
                    std::string line(1, '\r');
                    line += progressBar(name, done, total);
                    std::fwrite(line.data(), 1, line.size(), stderr);
                    std::fflush(stderr);
                };
            Error e = net->SendFile(t.ip, t.port, p, ts, everybody, progress);
            if (bar) {
                std::lock_guard<std::mutex> lk(outMu);
                // Ends the bar's line so the result line starts on a fresh one.
                std::fputc('\n', stderr);
            }
            out(fileResult(baseName(p), t.ip, t.key, e));
            if (e) {
                appendHistory(t.key, systemLine(fileNotDeliveredText(p, t.ip, e.text())));
                // Counted per file and recipient: with 2 recipients, 3 files and one recipient
                // unreachable, failed is 3 and the exit code is 2.
                ++failed;
            }
        }
    }
    if (started) net->Stop();
    return sendExitCode(targets.size(), failed);
}

}  // namespace

int run(const std::vector<std::string>& args) {
    Command cmd;
    std::string reason;
    // Usage errors and help return before the sockets are started or any settings are read.
    if (!parseArgs(args, cmd, reason)) {
        err("velmora-cli: " + reason + " (try --help)");
        return kExitUsage;
    }
    if (cmd.kind == Command::Help) {
        std::string text = usageText(cmd.helpFor);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return kExitOK;
    }
    sock::startup();
    Setup s;
    s.user = userName();
    s.host = hostName();
    s.cfg = loadConfig(s.user);
    // --nick replaces the saved nickname for this run only.
    s.nick = cmd.nick.empty() ? s.cfg.Nick : cmd.nick;
    // Empty unless --recv-dir was given; makeNet then uses the default folder.
    s.recvDir = cmd.recvDir;
    switch (cmd.kind) {
    case Command::Listen: return listen(s);
    case Command::Peers: return peers(s, cmd);
    case Command::Send: return sendText(s, cmd);
    case Command::SendFile: return sendFiles(s, cmd);
    default: return kExitUsage;
    }
}

}  // namespace vlm::cli
