// Temporary stand-ins for functions that colleagues are still writing, so the
// program and the window tests link meanwhile. Each colleague deletes their
// stand-ins here when their real implementation lands. No logic belongs here.
#include "app/app_win32.h"
#include "system/system_win32.h"

namespace vlm {

// ---- conversations ----
void App::installEvents() {}
void App::onMessage(const Pkt&, const std::string&) {}
void App::onFile(const Pkt&, const std::string&, const std::string&, const Error&) {}
void App::notify(const std::string&, const std::string&, const std::string&) {}
std::string App::whoOf(const Pkt&) { return {}; }
void App::resolveTargets(TargetsFn) {}
void App::sendText() {}
void App::chooseFiles() {}
void App::sendFiles(std::vector<std::string>, bool) {}
void App::addIP() {}

// ---- Windows integration ----

}  // namespace vlm
