// POSIX half of velmora-cli: main, the terminal test and the stop signals.
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "cli/term.h"

namespace vlm::cli {

namespace {
std::atomic<bool> stop{false};
extern "C" void onSignal(int) { stop = true; }
}  // namespace

bool stderrIsTerminal() { return ::isatty(2) == 1; }

void catchStopRequests() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A reader that goes away must not kill the program in the middle of a write.
    ::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() { return stop.load(); }

}  // namespace vlm::cli

int main(int argc, char** argv) {
    // A closed standard output or connection is an error value, not the end.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return vlm::cli::run(args);
}
