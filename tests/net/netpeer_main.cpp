// netpeer: one discovery copy on the real ports for the several-computers
// suite. Runs a Net, rewrites its peer table into a file on every change, and
// takes orders by signal: USR1 greets the --greet addresses, USR2 announces
// (reading the manual addresses anew), TERM or INT stops (bye) and exits.
//
//   netpeer --out FILE [--host NAME] [--user NAME] [--nick NAME]
//           [--manual-file FILE] [--greet IP]...
//
// Table file: one line per peer, sorted by address, fields separated by tabs:
// address, computer name, user name, display name, port.
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "app/identity.h"
#include "net/net.h"
#include "platform/os.h"
#include "platform/text.h"

using namespace vlm;

namespace {

struct Args {
    std::string out, host = "PC", user = "user", nick, manualFile;
    std::vector<std::string> greet;
};

bool parseArgs(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        if (i + 1 >= argc) return false;
        std::string v = argv[++i];
        if (k == "--out") a.out = v;
        else if (k == "--host") a.host = v;
        else if (k == "--user") a.user = v;
        else if (k == "--nick") a.nick = v;
        else if (k == "--manual-file") a.manualFile = v;
        else if (k == "--greet") a.greet.push_back(v);
        else return false;
    }
    return !a.out.empty();
}

std::vector<std::string> readLines(const std::string& path) {
    std::string data;
    std::vector<std::string> out;
    if (path.empty() || os::readFile(path, data)) return out;
    size_t start = 0;
    while (start <= data.size()) {
        size_t nl = data.find('\n', start);
        if (nl == std::string::npos) nl = data.size();
        std::string line = trimSpace(std::string_view(data).substr(start, nl - start));
        if (!line.empty()) out.push_back(line);
        start = nl + 1;
    }
    return out;
}

// The whole table, written to a side file and renamed over the old one so a
// reader never sees half a table.
void writeTable(const Net& n, const std::string& path) {
    static std::mutex mu;
    std::lock_guard<std::mutex> lk(mu);
    std::vector<Peer> peers = n.Peers();
    std::sort(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) { return a.IP < b.IP; });
    std::string text;
    for (const auto& p : peers)
        text += p.IP + "\t" + p.Host + "\t" + p.User + "\t" + p.Nick + "\t" + std::to_string(p.Port) + "\n";
    const std::string tmp = path + ".tmp";
    if (os::writeFile(tmp, text)) return;
    ::rename(tmp.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    if (!parseArgs(argc, argv, a)) {
        fprintf(stderr, "usage: netpeer --out FILE [--host NAME] [--user NAME] [--nick NAME] "
                        "[--manual-file FILE] [--greet IP]...\n");
        return 2;
    }
    // Signals are taken by sigwait below; block them before any thread starts
    // so that every thread inherits the mask.
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    std::unique_ptr<Net> n = NewNet(newUID(), a.host, a.user);
    const std::string nick = a.nick;
    n->Nick = [nick] { return nick; };
    const std::string manualFile = a.manualFile;
    n->ManualIPs = [manualFile] { return readLines(manualFile); };
    n->RecvDir = [] { return std::string(); };
    const std::string out = a.out;
    Net* np = n.get();
    n->Ev.PeersChanged = [np, out] { writeTable(*np, out); };
    if (Error e = n->Start()) {
        fprintf(stderr, "netpeer: %s\n", e.text().c_str());
        return 1;
    }
    // The table as it is now, then the mark the suite waits for.
    writeTable(*n, out);
    os::writeFile(out + ".started", "");
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig == SIGUSR1) {
            for (const auto& ip : a.greet) n->HelloTo(ip);
        } else if (sig == SIGUSR2) {
            n->Refresh();
        } else {
            break;
        }
    }
    n->Stop();
    n.reset();
    return 0;
}
