// Opening the chat of a very long history: how many bytes readTail reads and
// how long it takes, for a 100 MB file. Also building the peer-list rows of
// 500 computers, which every refresh does before comparing signatures.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "history/history.h"
#include "net/pkt.h"
#include "ui/peerlist.h"

using namespace vlm;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

// Bytes this process has read through system calls so far (Linux), or -1.
// Under Wine the file is there too but does not count the program's reads.
long long rcharNow() {
#ifndef __linux__
    return -1;
#endif
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

int benchTail(const std::filesystem::path& dir) {
    const std::string path = (dir / "big_at_pc.txt").string();
    {
        std::ofstream o(path, std::ios::binary);
        std::string chunk;
        int n = 0;
        while (chunk.size() < (1 << 20)) chunk += formatEntry("Bob", "05-03-2024 09:07 PM", "message " + std::to_string(n++) + std::string(200, 'x'));
        for (int i = 0; i < 100; ++i) o << chunk;
    }
    const auto size = std::filesystem::file_size(path);

    // Reading /proc/self/io counts too: take what two bare look-ups cost off.
    const long long base0 = rcharNow();
    const long long base1 = rcharNow();
    int64_t selfReported = 0;
    const long long before = rcharNow();
    std::string shown = readTail(path, kTailLimit, &selfReported);
    const long long after = rcharNow();
    const long long measured = before >= 0 && after >= 0 ? (after - before) - (base1 - base0) : -1;

    const int rounds = 200;
    auto t0 = std::chrono::steady_clock::now();
    size_t sink = 0;
    for (int i = 0; i < rounds; ++i) sink += readTail(path, kTailLimit).size();
    Ms per = (std::chrono::steady_clock::now() - t0) / rounds;

    const std::string bySystem = measured >= 0 ? std::to_string(measured) : "n/a";
    std::printf("readTail of a %.1f MB history: read %lld bytes (system calls: %s), shown %zu bytes, %.3f ms per open%s\n",
                size / 1e6, static_cast<long long>(selfReported), bySystem.c_str(), shown.size(), per.count(),
                sink ? "" : " (empty?)");
    const long long worst = measured >= 0 ? measured : selfReported;
    const bool ok = worst <= kTailLimit && selfReported == kTailLimit;
    std::printf("  target: at most %lld bytes read per open: %s\n", static_cast<long long>(kTailLimit), ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}

void benchRows() {
    std::vector<Peer> peers;
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        Peer p;
        p.IP = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        p.User = "user" + std::to_string(rng() % 1000);
        p.Host = "PC-" + std::to_string(i);
        p.Nick = i % 3 ? "Name " + std::to_string(rng() % 500) : "";
        peers.push_back(p);
    }
    UnreadMap unread{{"user1@pc-1", 2}};
    const int rounds = 500;
    auto t0 = std::chrono::steady_clock::now();
    size_t sink = 0;
    for (int i = 0; i < rounds; ++i) sink += buildPeerList(peers, unread, "").sig.size();
    Ms per = (std::chrono::steady_clock::now() - t0) / rounds;
    std::printf("rows, order and signature of 500 peers: %.3f ms per refresh (%zu)\n", per.count(), sink / rounds);
}

}  // namespace

int main() {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("vlm-hbench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    int rc = benchTail(dir);
    benchRows();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
