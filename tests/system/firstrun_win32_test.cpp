// The first-run questions on a real main window: their order and texts, the
// settings saved before the first is asked, what each Yes does, the Settings
// menu's check mark, and silence on later starts.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/app_win32.h"
#include "box_watch_win32.h"
#include "net/net.h"
#include "platform/os.h"
#include "platform/wide.h"
#include "run_key_win32.h"
#include "system/system_win32.h"

using namespace vlm;
using namespace vlm::test;

namespace {

const char kAskAutoStart[] =
    "Start Velmora LAN Messenger automatically when Windows starts?\n"
    "(You can change this later from the Settings menu.)";
const char kAskFirewall[] =
    "To exchange messages and files with other computers, Messenger must be allowed in Windows Firewall.\n\n"
    "Allow it now? (Windows will ask for admin permission - click 'Yes'.)";
const char kNotAdded[] =
    "Firewall rule was not added (admin permission was not given).\n"
    "Right-click 'Firewall_Allow.bat' and choose 'Run as administrator'.";

int gShellCalls = 0;
HWND gShellOwner = nullptr;
HINSTANCE WINAPI refusedElevation(HWND owner, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) {
    ++gShellCalls;
    gShellOwner = owner;
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_ACCESSDENIED));
}

std::string freshDir() {
    wchar_t tmp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, tmp);
    static int serial = 0;
    const std::string dir = narrow(tmp) + "velmora-firstrun-" + std::to_string(::GetCurrentProcessId()) + "-" +
                            std::to_string(::GetTickCount()) + "-" + std::to_string(++serial);
    ::CreateDirectoryW(widen(dir).c_str(), nullptr);
    return dir;
}

void pump() {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) continue;
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
}

// A main window built the way the program builds it, with settings in a fresh
// data folder and the Run value and shell call under the test's control.
class FirstRunTest : public RunKeyTest {
protected:
    void SetUp() override {
        RunKeyTest::SetUp();
        savedAppData_ = os::getEnv("APPDATA");
        appData_ = freshDir();
        os::setEnv("APPDATA", appData_);
        gShellCalls = 0;
        gShellOwner = nullptr;
        prevShell_ = setShellExecuteForTest(&refusedElevation);

        app_ = std::make_unique<App>();
        theApp = app_.get();
        app_->cfg = loadConfig("ana");  // no settings file yet: a first run
        app_->net = std::make_unique<Net>("0123456789abcdef0123456789abcdef", "PC-3", "ana");
        app_->createWindow();
        ASSERT_TRUE(::IsWindow(app_->hwnd));
        pump();
    }
    void TearDown() override {
        if (app_ && ::IsWindow(app_->hwnd)) ::DestroyWindow(app_->hwnd);
        pump();
        theApp = nullptr;
        app_.reset();
        setShellExecuteForTest(prevShell_);
        os::setEnv("APPDATA", savedAppData_);
        RunKeyTest::TearDown();
    }

    std::string configPath() const { return os::joinPath(os::joinPath(appData_, "VelmoraLANMessenger"), "config.json"); }

    // "first_run_done" as config.json holds it now; absent or unreadable is false.
    bool savedFirstRunDone() const {
        std::string text;
        if (os::readFile(configPath(), text)) return false;
        const auto j = nlohmann::json::parse(text, nullptr, false);
        return j.is_object() && j.contains("first_run_done") && j["first_run_done"] == true;
    }

    bool autoStartChecked() const {
        return (::GetMenuState(app_->menuSettings, 203, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }

    void expectQuestion(const SeenBox& b, const char* text) const {
        EXPECT_EQ(b.title, "Velmora LAN Messenger");
        EXPECT_EQ(b.text, text);
        EXPECT_TRUE(b.yesNo);
        EXPECT_EQ(b.icon, SeenBox::Question);
        EXPECT_EQ(b.owner, app_->hwnd);
    }

    std::unique_ptr<App> app_;
    std::string appData_, savedAppData_;
    ShellExecuteFn prevShell_ = nullptr;
};

}  // namespace

TEST_F(FirstRunTest, AsksAutostartThenFirewallAndSavesTheFlagBeforeAsking) {
    ASSERT_FALSE(app_->cfg.FirstRun);
    std::vector<bool> savedWhileOpen;
    {
        BoxWatcher watch({IDNO, IDNO}, [&](const SeenBox&) { savedWhileOpen.push_back(savedFirstRunDone()); });
        app_->firstRunQuestions();
        const auto boxes = watch.seen();
        ASSERT_EQ(boxes.size(), 2u);
        expectQuestion(boxes[0], kAskAutoStart);
        expectQuestion(boxes[1], kAskFirewall);
    }
    // Written before the first question showed, and still true after two Noes.
    EXPECT_EQ(savedWhileOpen, (std::vector<bool>{true, true}));
    EXPECT_TRUE(savedFirstRunDone());
    EXPECT_TRUE(app_->cfg.FirstRun);
    EXPECT_EQ(readRunValue().status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(gShellCalls, 0);
    EXPECT_FALSE(autoStartChecked());
}

TEST_F(FirstRunTest, YesToAutostartWritesTheRunValueAndTicksTheMenu) {
    BoxWatcher watch({IDYES, IDNO});
    app_->firstRunQuestions();
    EXPECT_EQ(watch.seen().size(), 2u);
    const RunValue v = readRunValue();
    ASSERT_EQ(v.status, ERROR_SUCCESS);
    EXPECT_EQ(asText(v), L"\"" + selfPath() + L"\" /tray" + std::wstring(1, L'\0'));
    EXPECT_TRUE(isAutoStart());
    EXPECT_TRUE(autoStartChecked());
    EXPECT_EQ(gShellCalls, 0);
}

TEST_F(FirstRunTest, YesToFirewallAsksForElevationOwnedByTheMainWindow) {
    BoxWatcher watch({IDNO, IDYES, IDOK});
    app_->firstRunQuestions();
    const auto boxes = watch.seen();
    ASSERT_EQ(boxes.size(), 3u);
    expectQuestion(boxes[0], kAskAutoStart);
    expectQuestion(boxes[1], kAskFirewall);
    // The elevation was refused: the warning follows the question.
    EXPECT_EQ(boxes[2].text, kNotAdded);
    EXPECT_EQ(boxes[2].icon, SeenBox::Warning);
    EXPECT_EQ(boxes[2].owner, app_->hwnd);
    EXPECT_EQ(gShellCalls, 1);
    EXPECT_EQ(gShellOwner, app_->hwnd);
    EXPECT_EQ(readRunValue().status, ERROR_FILE_NOT_FOUND);
}

TEST_F(FirstRunTest, LaterStartsAskNothing) {
    {
        BoxWatcher watch({IDNO, IDNO});
        app_->firstRunQuestions();
        ASSERT_EQ(watch.seen().size(), 2u);
    }
    // The next start reads the saved settings.
    app_->cfg = loadConfig("ana");
    ASSERT_TRUE(app_->cfg.FirstRun);
    BoxWatcher watch;
    app_->firstRunQuestions();
    EXPECT_TRUE(watch.seen().empty());
    EXPECT_EQ(gShellCalls, 0);
}

TEST_F(FirstRunTest, StartWithWindowsMenuCheckFollowsTheRunValue) {
    EXPECT_FALSE(autoStartChecked());
    // Written by another tool: shown the next time the marks are set.
    setAutoStart(true);
    app_->updateMenuChecks();
    EXPECT_TRUE(autoStartChecked());

    // The menu command switches the value and the mark together.
    ::SendMessageW(app_->hwnd, WM_COMMAND, MAKEWPARAM(203, 0), 0);
    EXPECT_FALSE(isAutoStart());
    EXPECT_EQ(readRunValue().status, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(autoStartChecked());
    ::SendMessageW(app_->hwnd, WM_COMMAND, MAKEWPARAM(203, 0), 0);
    EXPECT_TRUE(isAutoStart());
    EXPECT_EQ(readRunValue().status, ERROR_SUCCESS);
    EXPECT_TRUE(autoStartChecked());
}
