// The program started as users start it: one copy per log-on, the tray
// switch, and a start that cannot open its network port.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/config.h"
#include "platform/os.h"
#include "platform/wide.h"

namespace vlm {
namespace {

using namespace std::chrono_literals;

// Must equal, byte for byte, one child text of the second copy's message box.
const char* const kAlreadyRunning =
    "Velmora LAN Messenger is already running.\nLook for its icon in the taskbar tray (near the clock).";

// The program's path as Windows sees it (the build gives a Unix path).
std::wstring exePath() {
    // The build gives a Unix path. Under Wine, kernel32 exports wine_get_dos_file_name; its result
    // lives on the process heap and is freed here. Without that export, slashes become backslashes
    // and a rooted path gets "Z:", so "/opt/v.exe" gives "Z:\opt\v.exe".
    std::string unix = VELMORA_EXE;
    using DosNameFn = LPWSTR(CDECL*)(LPCSTR);
    auto dosName = reinterpret_cast<DosNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (dosName && !unix.empty() && unix[0] == '/') {
        if (LPWSTR w = dosName(unix.c_str())) {
            std::wstring s = w;
            HeapFree(GetProcessHeap(), 0, w);
            return s;
        }
    }
    std::wstring w = widen(unix);
    for (auto& c : w)
        if (c == L'/') c = L'\\';
    return w[0] == L'\\' ? L"Z:" + w : w;
}

// One started process of the program. If it still runs when the test ends, the destructor kills it
// with code 99, so no copy is left running into the next test.
class Copy {
public:
    explicit Copy(const std::wstring& args) {
        std::wstring exe = exePath();
        // The path is quoted so spaces in it survive, followed by the arguments if there are any.
        std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        // The environment pointer is null, so the child inherits the APPDATA and USERPROFILE this
        // process set.
        started_ = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
        // Waits up to 15 s for the new process to be idle waiting for input.
        if (started_) WaitForInputIdle(pi_.hProcess, 15000);
    }
    ~Copy() {
        if (!started_) return;
        if (running()) TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, 5000);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    bool started() const { return started_ != 0; }
    bool running() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    // Exit code once it ended within the time, else -1.
    long exitCode(DWORD waitMs) const {
        if (WaitForSingleObject(pi_.hProcess, waitMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return long(code);
    }
    DWORD pid() const { return pi_.dwProcessId; }

private:
    BOOL started_ = FALSE;
    PROCESS_INFORMATION pi_ = {};
};

// Search key (process id and class) and result for one EnumWindows pass.
struct Find {
    DWORD pid;
    const wchar_t* cls;
    HWND found = nullptr;
};

// Matches on process and class; for the dialog class "#32770" the title must also be "Velmora LAN
// Messenger", so other dialogs are skipped. Returning FALSE stops enumeration at the first match.
BOOL CALLBACK findTop(HWND w, LPARAM lp) {
    auto* f = reinterpret_cast<Find*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (pid == f->pid && wcscmp(cls, f->cls) == 0) {
        wchar_t title[128] = {};
        GetWindowTextW(w, title, 128);
        if (wcscmp(f->cls, L"#32770") != 0 || wcscmp(title, L"Velmora LAN Messenger") == 0) {
            f->found = w;
            return FALSE;
        }
    }
    return TRUE;
}

// A top-level window of the process: its main window or its message box.
HWND findWindow(DWORD pid, const wchar_t* cls) {
    Find f{pid, cls};
    EnumWindows(findTop, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Polls every 100 ms until the window appears or the limit (default 20 s) ends; nullptr on
// time-out.
HWND waitWindow(DWORD pid, const wchar_t* cls, std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (HWND w = findWindow(pid, cls)) return w;
        std::this_thread::sleep_for(100ms);
    }
    return nullptr;
}

BOOL CALLBACK collectText(HWND w, LPARAM lp) {
    // WM_GETTEXT works across processes.
    wchar_t buf[1024] = {};
    // The 2 s time-out with SMTO_ABORTIFHUNG keeps a hung child from hanging the test; on failure
    // the buffer stays zeroed and an empty string is added.
    SendMessageTimeoutW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
    reinterpret_cast<std::vector<std::string>*>(lp)->push_back(narrow(buf));
    return TRUE;
}

std::vector<std::string> childTexts(HWND box) {
    std::vector<std::string> texts;
    EnumChildWindows(box, collectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The message text is taken to be the longest child text, since button captions are short; on a
// tie the first is kept.
std::string longestText(HWND box) {
    std::string best;
    for (const std::string& t : childTexts(box))
        if (t.size() > best.size()) best = t;
    return best;
}

class Entry : public ::testing::Test {
protected:
    // The folder is unique per test process and tick count, and holds settings that have already
    // run once; both variables point there so each child finds them.
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        dir_ = narrow(tmp) + "velmora-entry-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount());
        os::makeDirs(os::joinPath(dir_, "VelmoraLANMessenger"));
        // Settings of a copy that has run before: no first-run questions.
        Config c;
        c.Nick = "Entry";
        c.FirstRun = true;
        os::writeFile(os::joinPath(os::joinPath(dir_, "VelmoraLANMessenger"), "config.json"), encodeConfig(c));
        os::setEnv("APPDATA", dir_);
        os::setEnv("USERPROFILE", dir_);
    }

    std::string dir_;
};

// A copy that could not open its ports shows the error box instead.
bool portsBusy(const Copy& c) {
    HWND box = findWindow(c.pid(), L"#32770");
    return box && longestText(box).rfind("Could not open network port:", 0) == 0;
}

TEST_F(Entry, SecondCopyShowsAlreadyRunningAndEndsWhileTheFirstRuns) {
    // The single-instance check comes before the network: this holds whether
    // or not the first copy could open its ports.
    Copy first(L"");
    ASSERT_TRUE(first.started());
    HWND main1 = waitWindow(first.pid(), L"VelmoraLANMessengerWnd");
    ASSERT_NE(main1, nullptr) << "the first copy made its main window";

    Copy second(L"");
    ASSERT_TRUE(second.started());
    HWND box = waitWindow(second.pid(), L"#32770");
    ASSERT_NE(box, nullptr) << "the second copy shows a message box";
    std::vector<std::string> texts = childTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), kAlreadyRunning), texts.end())
        << "box texts: " << ::testing::PrintToString(texts);
    EXPECT_EQ(findWindow(second.pid(), L"VelmoraLANMessengerWnd"), nullptr) << "the second copy made no window";

    // Closing the box with OK must end the second copy with exit code 0 while the first keeps its
    // window.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.exitCode(15000), 0) << "the second copy ends when its box is closed";
    EXPECT_TRUE(first.running()) << "the first copy keeps running";
    EXPECT_TRUE(IsWindow(main1));

    // If the first copy could not open its ports it shows its error box instead; either way it
    // must end with code 0.
    if (HWND err = findWindow(first.pid(), L"#32770")) {
        PostMessageW(err, WM_COMMAND, IDOK, 0);  // ports busy: the first copy ends through its box
    } else {
        PostMessageW(main1, WM_COMMAND, 106, 0);  // Exit from the menu
    }
    EXPECT_EQ(first.exitCode(15000), 0);
}

// "/TRAY" in capitals after another argument must still start hidden; the window is checked after
// one second.
TEST_F(Entry, TrayArgumentInAnyCaseAndPositionKeepsTheWindowHidden) {
    Copy copy(L"x /TRAY");
    ASSERT_TRUE(copy.started());
    HWND main = waitWindow(copy.pid(), L"VelmoraLANMessengerWnd");
    ASSERT_NE(main, nullptr);
    if (portsBusy(copy)) GTEST_SKIP() << "ports 50510/50511 are busy on this machine";
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_TRUE(copy.running());
    PostMessageW(main, WM_COMMAND, 106, 0);
    EXPECT_EQ(copy.exitCode(15000), 0);
}

// Polls up to 10 s for the window to become visible, then checks its title.
TEST_F(Entry, PlainStartShowsTheWindow) {
    Copy copy(L"");
    ASSERT_TRUE(copy.started());
    HWND main = waitWindow(copy.pid(), L"VelmoraLANMessengerWnd");
    ASSERT_NE(main, nullptr);
    if (portsBusy(copy)) GTEST_SKIP() << "ports 50510/50511 are busy on this machine";
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!IsWindowVisible(main) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(IsWindowVisible(main));
    wchar_t title[128] = {};
    GetWindowTextW(main, title, 128);
    EXPECT_STREQ(title, L"Velmora LAN Messenger - Velmora Infotech");
    PostMessageW(main, WM_COMMAND, 106, 0);
    EXPECT_EQ(copy.exitCode(15000), 0);
}

// Holds UDP 50510 with SO_EXCLUSIVEADDRUSE so the program's bind fails.
TEST_F(Entry, HeldUdpPortShowsTheErrorBoxAndNoWindowStays) {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(s, INVALID_SOCKET);
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(50510);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // When another program holds it already, the port is just as taken.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);

    Copy copy(L"");
    ASSERT_TRUE(copy.started());
    HWND box = waitWindow(copy.pid(), L"#32770");
    ASSERT_NE(box, nullptr);
    std::string text = longestText(box);
    const std::string head = "Could not open network port:\nUDP port 50510: ";
    const std::string tail = "\n\nMessenger may already be running, or another program is using this port.";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    // Needs text between head and tail, so the system's reason for the failure is shown.
    ASSERT_GT(text.size(), head.size() + tail.size()) << "the system's reason is named: " << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    HWND main = findWindow(copy.pid(), L"VelmoraLANMessengerWnd");
    // The main window may exist, but must never be visible.
    EXPECT_TRUE(main == nullptr || !IsWindowVisible(main)) << "the window is never shown";

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(copy.exitCode(15000), 0) << "the program ends";
    EXPECT_EQ(findWindow(copy.pid(), L"VelmoraLANMessengerWnd"), nullptr) << "no window stays";
    closesocket(s);
    WSACleanup();
}

}  // namespace
}  // namespace vlm
