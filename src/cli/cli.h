// velmora-cli as plain logic: the command line, the JSON event lines of
// "listen", the peer table of "peers", and the result and progress lines of
// the sends. main.cpp does the waiting and the talking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

struct Pkt;
struct Peer;
class Error;

namespace cli {

// Exit codes.
inline constexpr int kExitOK = 0;
inline constexpr int kExitNoRecipient = 1;  // also: the network could not start
inline constexpr int kExitSomeFailed = 2;
inline constexpr int kExitUsage = 64;

struct Command {
    enum Kind { Help, Listen, Peers, Send, SendFile } kind = Help;
    std::string helpFor;       // Help: the command asked about ("" for all)
    std::string nick;          // listen --nick
    std::string recvDir;       // listen --recv-dir
    double waitSeconds = 3;    // peers, send, send-file --wait
    bool all = false;          // --all
    std::string to;            // --to
    std::string message;       // send
    std::vector<std::string> paths;  // send-file
};

// Parses the arguments after the program name. On a usage error returns
// false with a one-line reason.
bool parseArgs(const std::vector<std::string>& args, Command& cmd, std::string& reason);
std::string usageText(std::string_view command);

// ---- listen: one JSON object per line ----
std::string startedEvent(const std::vector<std::string>& ips);
// Peers sorted by address (numerically for IPv4).
std::string peersEvent(std::vector<Peer> peers);
std::string messageEvent(const Pkt& header, std::string_view from);
std::string fileStartEvent(const Pkt& header, std::string_view from);
std::string fileProgressEvent(std::string_view name, int64_t done, int64_t total);
std::string fileDoneEvent(const Pkt& header, std::string_view from, std::string_view path, const Error& err);

// ---- peers: a plain table ----
std::string peerTable(std::vector<Peer> peers);
void sortPeers(std::vector<Peer>& peers);

// ---- send and send-file ----
// "delivered to 10.0.0.5 (bob@pc-7)" or "not delivered to ...: error";
// a file's line starts with its name.
std::string textResult(std::string_view ip, std::string_view key, const Error& err);
std::string fileResult(std::string_view name, std::string_view ip, std::string_view key, const Error& err);
// "[#########           ]  45%  name  1.2 MB / 2.7 MB" for a terminal.
std::string progressBar(std::string_view name, int64_t done, int64_t total, int width = 30);
// Exit code of a send: no recipient, all delivered, or some failed.
int sendExitCode(size_t recipients, int failed);

}  // namespace cli
}  // namespace vlm
