// A real main window in the test's own process: App with a fresh data folder,
// created hidden, driven by SendMessage/PostMessage and a message pump.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/app_win32.h"
#include "platform/os.h"
#include "platform/wide.h"

namespace vlm::testing_win {

// A new empty folder under the system's temporary folder.
inline std::string freshDir(const char* tag) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    static unsigned serial = 0;
    std::string dir = narrow(tmp) + "velmora-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(GetTickCount()) + "-" + std::to_string(++serial);
    CreateDirectoryW(widen(dir).c_str(), nullptr);
    return dir;
}

// Runs every message waiting for this thread; a quit message is taken and
// reported, not passed on.
inline bool pump() {
    bool quit = false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            quit = true;
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return quit;
}

inline std::string readAll(const std::string& path) {
    std::string s;
    if (os::readFile(path, s)) return {};
    return s;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        appData = freshDir("appdata");
        os::setEnv("APPDATA", appData);
        // Lives as long as the process, as in the program: background tasks
        // started by a command may still hold its network object.
        app = new App();
        theApp = app;
        app->cfg.Nick = "Ana";
        app->cfg.Popup = true;
        app->cfg.Sound = false;
        app->cfg.FirstRun = true;
        app->net = std::make_unique<Net>("0123456789abcdef0123456789abcdef", "PC-3", "ana");
        app->wireNetCallbacks();
        app->createWindow();
        ASSERT_TRUE(IsWindow(app->hwnd));
        pump();
    }

    void TearDown() override {
        if (IsWindow(app->hwnd)) DestroyWindow(app->hwnd);
        pump();
        theApp = nullptr;
    }

    std::string dataDir() const { return os::joinPath(appData, "VelmoraLANMessenger"); }

    std::string appData;
    App* app = nullptr;
};

}  // namespace vlm::testing_win
