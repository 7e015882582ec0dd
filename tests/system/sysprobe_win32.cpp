// sysprobe: drives the program from outside its process for the whole-system
// suites (tests/extra/winver.sh): what Windows version Wine reports, whether
// the main window is there, which questions it asks (answered as told), and
// menu commands. Only messages that work across processes are used.
//
//   sysprobe version                 print major.minor.build as the system reports it
//   sysprobe window <ms>             wait for the main window; print "visible"/"hidden" and its title
//   sysprobe answer <ms> <yes|no|ok>...  answer that many boxes of the program in turn;
//                                    print one line per box: main window state and the text
//   sysprobe quiet <ms>              fail if the program shows a box within ms
//   sysprobe command <id>            post WM_COMMAND id to the main window
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kMainClass[] = L"VelmoraLANMessengerWnd";
const wchar_t kBoxTitle[] = L"Velmora LAN Messenger";

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring textOf(HWND w) {
    // WM_GETTEXT is marshalled across processes, GetWindowTextW is not.
    wchar_t buf[4096] = {};
    SendMessageTimeoutW(w, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
    return buf;
}

// Line feeds and backslashes escaped, so each box is one output line.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

HWND mainWindow() { return FindWindowW(kMainClass, nullptr); }

struct BoxList {
    std::vector<HWND> boxes;
};

BOOL CALLBACK collectBoxes(HWND w, LPARAM lp) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(w) && textOf(w) == kBoxTitle) {
        reinterpret_cast<BoxList*>(lp)->boxes.push_back(w);
    }
    return TRUE;
}

HWND findBox(const std::vector<HWND>& answered) {
    BoxList list;
    EnumWindows(&collectBoxes, reinterpret_cast<LPARAM>(&list));
    for (HWND b : list.boxes) {
        bool done = false;
        for (HWND a : answered) done = done || (a == b && IsWindow(a));
        if (!done) return b;
    }
    return nullptr;
}

int buttonId(const char* name) {
    if (!std::strcmp(name, "yes")) return IDYES;
    if (!std::strcmp(name, "no")) return IDNO;
    if (!std::strcmp(name, "ok")) return IDOK;
    return 0;
}

void describe(HWND box) {
    HWND main = mainWindow();
    const char* state = !main ? "nomain" : IsWindowVisible(main) ? "mainvisible" : "mainhidden";
    const char* kind = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) ? "yesno" : "ok";
    std::printf("box\t%s\t%s\t%s\n", state, kind, escaped(utf8(textOf(GetDlgItem(box, 0xFFFF)))).c_str());
    std::fflush(stdout);
}

bool press(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    if (!button) return false;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

int cmdAnswer(DWORD ms, int argc, char** argv) {
    std::vector<HWND> answered;
    for (int i = 0; i < argc; ++i) {
        const int id = buttonId(argv[i]);
        if (!id) {
            std::fprintf(stderr, "unknown answer %s\n", argv[i]);
            return 2;
        }
        const DWORD start = GetTickCount();
        HWND box = nullptr;
        while (!(box = findBox(answered))) {
            if (GetTickCount() - start > ms) {
                std::printf("timeout waiting for box %d\n", i + 1);
                return 1;
            }
            Sleep(50);
        }
        Sleep(100);  // let the box finish laying out its text
        describe(box);
        if (!press(box, id)) {
            std::printf("box %d has no button %s\n", i + 1, argv[i]);
            return 1;
        }
        answered.push_back(box);
        // Wait until it is gone, so the next one found is really the next.
        const DWORD closing = GetTickCount();
        while (IsWindow(box) && IsWindowVisible(box) && GetTickCount() - closing < 15000) Sleep(50);
    }
    return 0;
}

int cmdQuiet(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        if (HWND box = findBox({})) {
            describe(box);
            press(box, GetDlgItem(box, IDNO) ? IDNO : IDOK);
            return 1;
        }
        Sleep(50);
    }
    return 0;
}

int cmdWindow(DWORD ms) {
    const DWORD start = GetTickCount();
    HWND w = nullptr;
    while (!(w = mainWindow())) {
        if (GetTickCount() - start > ms) {
            std::printf("no main window\n");
            return 1;
        }
        Sleep(50);
    }
    std::printf("%s\t%s\n", IsWindowVisible(w) ? "visible" : "hidden", utf8(textOf(w)).c_str());
    return 0;
}

int cmdVersion() {
    // RtlGetVersion tells the version Windows (or Wine) claims, without the
    // manifest-dependent capping of GetVersionExW.
    using Fn = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof(v);
    if (!fn || fn(&v) != 0) return 1;
    std::printf("%lu.%lu.%lu\n", v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "version")) return cmdVersion();
    if (argc == 3 && !std::strcmp(argv[1], "window")) return cmdWindow(std::strtoul(argv[2], nullptr, 10));
    if (argc >= 4 && !std::strcmp(argv[1], "answer"))
        return cmdAnswer(std::strtoul(argv[2], nullptr, 10), argc - 3, argv + 3);
    if (argc == 3 && !std::strcmp(argv[1], "quiet")) return cmdQuiet(std::strtoul(argv[2], nullptr, 10));
    if (argc == 3 && !std::strcmp(argv[1], "command")) {
        HWND w = mainWindow();
        if (!w) return 1;
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(std::atoi(argv[2]), 0), 0);
        return 0;
    }
    std::fprintf(stderr, "usage: sysprobe version | window MS | answer MS ANSWER... | quiet MS | command ID\n");
    return 2;
}
