// Win32 half of velmora-cli: a wide entry point (arguments outside the ANSI
// code page survive), the console test and Ctrl+C / close as a stop request.
#include <windows.h>
#include <io.h>

#include <atomic>

#include "cli/term.h"
#include "platform/wide.h"

namespace vlm::cli {

namespace {
std::atomic<bool> stop{false};

BOOL WINAPI onCtrl(DWORD) {
    stop = true;
    return TRUE;  // handled: the main loop stops the network and exits
}
}  // namespace

bool stderrIsTerminal() { return ::_isatty(2) != 0; }

void catchStopRequests() { ::SetConsoleCtrlHandler(onCtrl, TRUE); }

bool stopRequested() { return stop.load(); }

}  // namespace vlm::cli

int wmain(int argc, wchar_t** argv) {
    // Output is UTF-8 like everything else the program writes.
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(vlm::narrow(argv[i]));
    return vlm::cli::run(args);
}
