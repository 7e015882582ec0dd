// Arrivals on the window thread: the Events handlers that carry the network's
// reports here, the history entries of received messages and files, and
// telling the user.
#include "app/app_win32.h"
#include "chat/incoming.h"
#include "history/display.h"
#include "history/history.h"

namespace vlm {

// The 32-bit record FlashWindowEx is given.
static_assert(sizeof(void*) != 4 || sizeof(FLASHWINFO) == 20);

void App::installEvents() {
    // Each runs on a network task: copy the arguments into a job, nothing more.
    net->Ev.PeersChanged = [this] { post([this] { refreshList(); }); };
    net->Ev.Message = [this](const Pkt& h, const std::string& from) {
        post([this, h, from] { onMessage(h, from); });
    };
    net->Ev.FileStart = [this](const Pkt& h, const std::string&) {
        post([this, text = fileStartText(h)] { setStatus(text); });
    };
    net->Ev.FileProgress = [this](const std::string& name, int64_t done, int64_t total) {
        post([this, text = progressText("Receive", name, done, total)] { setStatus(text); });
    };
    net->Ev.FileDone = [this](const Pkt& h, const std::string& from, const std::string& path, const Error& err) {
        post([this, h, from, path, err] { onFile(h, from, path, err); });
    };
}

std::string App::whoOf(const Pkt& header) { return vlm::whoOf(header); }

void App::onMessage(const Pkt& header, const std::string&) {
    Incoming in = incomingMessage(header, nowTS());
    addEntry(in.key, formatEntry(in.label, in.ts, in.text));
    notify(in.key, in.title, in.body);
}

void App::onFile(const Pkt& header, const std::string&, const std::string& path, const Error& err) {
    Incoming in = incomingFile(header, path, err, nowTS());
    if (in.failed) {
        // A file that did not arrive is reported, never counted or signalled.
        sysLine(in.key, in.sysText);
        setStatus(in.status);
        return;
    }
    addEntry(in.key, formatEntry(in.label, in.ts, in.text));
    setStatus(in.status);
    notify(in.key, in.title, in.body);
}

void App::notify(const std::string& key, const std::string& title, const std::string& body) {
    const bool front = GetForegroundWindow() == hwnd;
    const bool visible = IsWindowVisible(hwnd) != FALSE;
    NotifyPlan plan = planNotify(key, current, front, visible, cfg.Popup, cfg.Sound);
    if (plan.unread) ++unread[key];
    if (plan.balloon) balloon(key, title, body);
    if (plan.flash) {
        FLASHWINFO fw = {};
        fw.cbSize = sizeof fw;
        fw.hwnd = hwnd;
        fw.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;  // caption and button, until it comes to the front
        fw.uCount = 5;
        fw.dwTimeout = 0;                            // the system's rate
        FlashWindowEx(&fw);
    }
    if (plan.beep) MessageBeep(MB_ICONASTERISK);
    if (plan.open) openChat(key, true);
    listSig.clear();
    refreshList();
}

}  // namespace vlm
