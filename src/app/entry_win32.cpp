// The entry sequence of the Windows program: one copy per log-on, identity
// and settings, network and main window, the message loop, and goodbye.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/app_win32.h"
#include "app/config.h"
#include "app/identity.h"
#include "platform/wide.h"
#include "ui/mainwnd_win32.h"

namespace vlm {

namespace {

bool trayRequested(const wchar_t* cmdLine) {
    int argc = 0;
    LPWSTR* argvW = CommandLineToArgvW(cmdLine, &argc);
    if (!argvW) return false;
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(narrow(argvW[i]));
    LocalFree(argvW);
    std::vector<const char*> argv;
    for (const std::string& s : args) argv.push_back(s.c_str());
    return isTrayStart(argc, argv.data());
}

std::string joined(const std::vector<std::string>& items, const char* sep) {
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) s += sep;
        s += items[i];
    }
    return s;
}

}  // namespace

int runMessenger(const wchar_t* cmdLine) {
    const bool tray = trayRequested(cmdLine ? cmdLine : L"");

    // One copy per log-on. The mutex is held until the process ends; any
    // failure other than "already exists" lets this copy start.
    CreateMutexW(nullptr, FALSE, L"Local\\VelmoraLANMessengerMutex");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        msgBox(nullptr,
               "Velmora LAN Messenger is already running.\nLook for its icon in the taskbar tray (near the clock).",
               kBoxTitle, MB_ICONINFORMATION);
        return 0;
    }

    INITCOMMONCONTROLSEX icc = {};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&icc);

    // Never freed: the window procedures reach it until the process ends.
    App* app = new App();
    theApp = app;

    const std::string user = userName();
    const std::string host = hostName();
    app->cfg = loadConfig(user);
    const std::string uid = newUID();

    app->net = NewNet(uid, host, user);
    app->wireNetCallbacks();
    app->installEvents();  // complete before the network starts

    app->createWindow();

    if (Error err = app->net->Start()) {
        msgBox(nullptr,
               "Could not open network port:\n" + err.text() +
                   "\n\nMessenger may already be running, or another program is using this port.",
               kBoxTitle, MB_ICONERROR);
        return 0;
    }

    if (!tray) ShowWindow(app->hwnd, SW_SHOW);
    app->addTray();
    if (tray) app->trayHintOK = true;  // no "still running" hint in a tray run

    app->sysLine("", "Messenger started. This computer: " + host + " | User: " + user +
                         " | IP: " + joined(app->net->LocalIPs(), ", "));

    if (!app->cfg.FirstRun) app->firstRunQuestions();

    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }

    app->net->Stop();  // says goodbye and closes the sockets
    return 0;
}

}  // namespace vlm
