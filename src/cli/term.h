// What velmora-cli needs of the system beyond the core: the entry point's
// arguments as UTF-8, whether standard error is a terminal, and a stop
// request from Ctrl+C or a termination signal.
#pragma once

#include <string>
#include <vector>

namespace vlm::cli {

// The program proper (main.cpp); the platform entry hands it the arguments
// after the program name, as UTF-8.
int run(const std::vector<std::string>& args);

bool stderrIsTerminal();
// From now on Ctrl+C / SIGINT / SIGTERM only set the stop request.
void catchStopRequests();
bool stopRequested();

}  // namespace vlm::cli
