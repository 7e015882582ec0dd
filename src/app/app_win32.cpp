// The application object: the process-wide reference, the work queue to the
// window thread, and the settings the network reads.
#include "app/app_win32.h"

#include "ui/mainwnd_win32.h"

namespace vlm {

App* theApp = nullptr;

void App::post(Job job) {
    {
        std::lock_guard<std::mutex> lock(mu);
        q.push_back(std::move(job));
    }
    postMsg(hwnd, kMsgWake, 0, 0);
}

void App::drain() {
    std::deque<Job> batch;
    {
        std::lock_guard<std::mutex> lock(mu);
        batch.swap(q);
    }
    // A failing job leaves through wndProc's guard, which logs it; the rest of
    // this batch is dropped and later posts run normally.
    for (Job& job : batch) job();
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
