// refreshList in the real window with 500 computers online: the first call
// fills the list; every later call with nothing changed must send the list
// view nothing at all. Counts the list-view messages and times the calls.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/app_win32.h"
#include "ui/winhelp_win32.h"

using namespace vlm;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

// The list view's own procedure, returned by setWndProc, so countingProc can pass every message
// on.
WNDPROC origList = nullptr;
long listMessages = 0;  // list-view messages (LVM_*) and redraw switches

LRESULT CALLBACK countingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // Counts LVM_* messages (the 0x100 codes from LVM_FIRST) and WM_SETREDRAW, then forwards each
    // one unchanged so the list behaves normally.
    if ((msg >= LVM_FIRST && msg < LVM_FIRST + 0x100) || msg == WM_SETREDRAW) ++listMessages;
    return CallWindowProcW(origList, w, msg, wp, lp);
}

}  // namespace

int wmain() {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&icc);

    auto app = std::make_unique<App>();
    // Set before createWindow, because the window procedures reach the application through theApp.
    theApp = app.get();
    app->cfg.Nick = "Bench";
    app->net = std::make_unique<Net>("0123456789abcdef0123456789abcdef", "PC-0", "bench");
    app->createWindow();
    for (int i = 0; i < 500; ++i) {
        Pkt p;
        p.T = "hello";
        p.ID = "fedcba9876543210fedcba9876543210";
        p.User = "user" + std::to_string(i);
        p.Host = "PC-" + std::to_string(i);
        p.Nick = i % 3 ? "Name " + std::to_string(i) : "";
        p.Port = 50511;
        // Each peer has a distinct user, host and address; for example, i=251 gives 10.0.1.2.
        app->net->touchPeer(p, "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
    }
    // The subclass is installed after the window and peers exist, so fill counts only the first
    // refreshList.
    origList = setWndProc(app->hList, countingProc);

    auto t0 = std::chrono::steady_clock::now();
    app->refreshList();
    Ms first = std::chrono::steady_clock::now() - t0;
    const long fill = listMessages;
    const int items = static_cast<int>(sendMsg(app->hList, LVM_GETITEMCOUNT, 0, 0));

    // Reset, so unchanged counts only the 200 repeat calls.
    listMessages = 0;
    const int rounds = 200;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) app->refreshList();
    Ms per = (std::chrono::steady_clock::now() - t0) / rounds;
    const long unchanged = listMessages;

    std::printf("refreshList, 500 peers: first fill %.1f ms, %ld list-view messages, %d items\n", first.count(), fill,
                items);
    std::printf("refreshList, 500 unchanged peers: %.3f ms per call, %ld list-view messages in %d calls\n",
                per.count(), unchanged, rounds);
    // Passes only when the repeat calls sent no list-view messages and the list holds all 500
    // items.
    const bool ok = unchanged == 0 && items == 500;
    std::printf("  target: no list-view work when nothing changed: %s\n", ok ? "met" : "MISSED");
    DestroyWindow(app->hwnd);
    theApp = nullptr;
    std::fflush(stdout);
    return ok ? 0 : 1;
}
