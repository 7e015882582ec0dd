// Sending text and files, and adding a computer by address, on the window
// thread; the transfers themselves run on one background task per send.
#include <windows.h>
#include <commdlg.h>

#include "app/app_win32.h"
#include "chat/sending.h"
#include "history/display.h"
#include "history/history.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "ui/about.h"

namespace vlm {

namespace {

// The 32-bit layout of the dialog record.
static_assert(sizeof(void*) != 4 || sizeof(OPENFILENAMEW) == 88);

constexpr DWORD kDialogUnits = 65536;
// Three pairs of display text and pattern, each ended by a NUL, the list by a second.
constexpr wchar_t kFilter[] =
    L"All Files (*.*)\0*.*\0"
    L"Office Files\0*.doc;*.docx;*.xls;*.xlsx;*.ppt;*.pptx;*.pdf\0"
    L"Images\0*.jpg;*.jpeg;*.png;*.bmp;*.gif\0";
constexpr DWORD kDialogFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT |
                               OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
static_assert(kDialogFlags == 0x81A0C);

// Send tasks only wait on sockets and the disk; the copy buffer is not on the stack.
constexpr size_t kTaskStack = 256 * 1024;

}  // namespace

void App::sendText() {
    const std::string typed = getText(hIn);
    std::string text = trimSpace(typed);
    if (text.empty()) return;
    resolveTargets([this, text, typed](std::vector<target> targets, bool everybody) {
        // The text read when the send began goes out. The box is emptied only
        // when it still holds that text: whatever the user typed there while
        // a lookup ran is a new draft, and stays.
        if (getText(hIn) == typed) setText(hIn, "");
        const std::string ts = nowTS();
        const std::string label = ownLabel(cfg.Nick, everybody);
        for (const target& t : targets) addEntry(t.key, formatEntry(label, ts, text));
        std::string open = chatToOpen(targets, everybody, current);
        if (!open.empty()) openChat(open, false);
        setStatus(sendingText(targets.size()));
        Error started = os::startThread(
            [this, targets, text, ts, everybody] {
                int ok = deliverText(
                    targets, [&](const target& t) { return net->SendText(t.ip, t.port, text, ts, everybody); },
                    [&](const target& t, const Error& err) {
                        post([this, key = t.key, line = notDeliveredText(t.ip, err.text())] { sysLine(key, line); });
                    });
                post([this, ok, n = targets.size()] { setStatus(textSummary(ok, n, nowTS())); });
            },
            kTaskStack);
        if (started) {
            // The entries are written already: say that nothing went out.
            for (const target& t : targets) sysLine(t.key, notDeliveredText(t.ip, started.text()));
            setStatus(textSummary(0, targets.size(), nowTS()));
        }
        SetFocus(hIn);
    });
}

void App::chooseFiles() {
    std::wstring buf(kDialogUnits, L'\0');
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buf.data();
    ofn.nMaxFile = kDialogUnits;
    ofn.lpstrTitle = L"Select file(s) to send (hold Ctrl to select more than one)";
    ofn.Flags = kDialogFlags;
    // Cancelled, or the selection did not fit the buffer: nothing to say.
    if (!GetOpenFileNameW(&ofn)) return;
    std::u16string_view units(reinterpret_cast<const char16_t*>(buf.data()), buf.size());
    std::vector<std::string> paths = splitDialogBuffer(units);
    if (paths.empty()) return;
    sendFiles(std::move(paths), false);
}

void App::sendFiles(std::vector<std::string> paths, bool confirm) {
    FileCheck check = checkFiles(paths);
    for (const std::string& f : check.folders) msgBox(hwnd, folderText(f), kAppTitle, MB_ICONWARNING);
    if (check.kept.empty()) return;
    resolveTargets([this, check, confirm](std::vector<target> targets, bool everybody) {
        if (confirm || targets.size() > 1) {
            std::string q = confirmText(check.kept, check.total, targets.size());
            if (msgBox(hwnd, q, kAppTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        }
        const std::string ts = nowTS();
        const std::string label = ownLabel(cfg.Nick, everybody);
        // Every entry is written before the first byte goes out; the size is
        // read again now, since a file may have gone while the box was open.
        for (const target& t : targets)
            for (const std::string& p : check.kept) addEntry(t.key, formatEntry(label, ts, fileSentText(p)));
        std::string open = chatToOpen(targets, everybody, current);
        if (!open.empty()) openChat(open, false);
        Error started = os::startThread([this, targets, paths = check.kept, ts, everybody] {
            FileTally tally = deliverFiles(
                targets, paths,
                [&](const target& t, const std::string& path) {
                    const std::string label = "Sending to " + t.ip;
                    return net->SendFile(t.ip, t.port, path, ts, everybody,
                                         [this, label](const std::string& name, int64_t done, int64_t total) {
                                             post([this, text = progressText(label, name, done, total)] {
                                                 setStatus(text);
                                             });
                                         });
                },
                [&](const target& t, const std::string& path, const Error& err) {
                    post([this, key = t.key, line = fileNotDeliveredText(path, t.ip, err.text())] {
                        sysLine(key, line);
                    });
                });
            post([this, tally] {
                setStatus(filesSummary(tally.ok, tally.failed, nowTS()));
                if (cfg.Sound) MessageBeep(MB_OK);
            });
        }, kTaskStack);
        if (started) {
            // The entries are written already: say that nothing went out.
            for (const target& t : targets)
                for (const std::string& p : check.kept) sysLine(t.key, fileNotDeliveredText(p, t.ip, started.text()));
            setStatus(filesSummary(0, static_cast<int>(targets.size() * check.kept.size()), nowTS()));
        }
    });
}

void App::addIP() {
    PromptResult r = prompt(hwnd, "Add Computer",
                            "Enter the IP address of a computer on another network/subnet (e.g. 192.168.2.15):", "");
    AddIPPlan plan;
    {
        // The network reads ManualIPs on its own tasks.
        std::lock_guard<std::mutex> lock(cfgMu);
        plan = planAddIP(r.ok, r.text, cfg.ManualIPs);
    }
    if (!plan.go) return;
    if (plan.added) cfg.save();
    // A greeting that cannot be sent now goes out with the next announcement.
    (void)os::startThread([this, addr = plan.addr] { net->HelloTo(addr); }, kTaskStack);
    setStatus(addIPStatus(plan.addr));
}

}  // namespace vlm
