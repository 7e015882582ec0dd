// The application object: the process-wide reference, the work queue to the
// window thread, and the settings the network reads.
#include "app/app_win32.h"

#include "ui/mainwnd_win32.h"

namespace vlm {

App* theApp = nullptr;

void App::post(Job job) {
    postJob(mu, q, std::move(job), [this] { return PostMessageW(hwnd, kMsgWake, 0, 0) != 0; });
}

void App::drain() {
    // A failing job ends its batch and is logged here; later posts run normally.
    drainJobs(mu, q, int(kMsgWake), [](const std::string& line) { logErr(line); });
}

void App::wireNetCallbacks() {
    // Called on the network's background tasks: copies taken under cfgMu,
    // which the window thread holds while it changes these two fields.
    net->Nick = [this] {
        std::lock_guard<std::mutex> lock(cfgMu);
        return cfg.Nick;
    };
    net->ManualIPs = [this] {
        std::lock_guard<std::mutex> lock(cfgMu);
        return cfg.ManualIPs.value_or(std::vector<std::string>{});
    };
    net->RecvDir = [] { return recvDir(); };
}

}  // namespace vlm
