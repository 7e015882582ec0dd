// A small console program that drives a running copy of the messenger from
// outside, the way a user would: it finds the main window by its class, sets
// the texts of its controls, sends it commands, drops files on it, reads the
// status line and other labels, and answers its message boxes and prompt.
// Used by the whole-system tests; only messages that cross processes are used
// (WM_SETTEXT, WM_GETTEXT, WM_COMMAND, BM_SETCHECK), plus a drop whose data is
// written into the program's own memory, as the shell does.
//
//   drive wait [SECONDS]                 wait for the main window
//   drive set to|input|search TEXT       set a control's text
//   drive check 0|1                      untick / tick "Send to All"
//   drive command ID                     post WM_COMMAND with ID
//   drive enter                          press Enter in the input box
//   drive get status|count|chat|chatlabel|to|input   print a control's text
//   drive answer yes|no|ok [SECONDS]     wait for a message box, print its
//                                        title and text, press the button
//   drive nobox [SECONDS]                fail when a message box shows up
//   drive prompt TEXT [SECONDS]          type TEXT into the prompt, press OK
//   drive drop PATH...                   drop files onto the main window
//   drive wait-text WHAT SUBSTR [SECONDS]  wait until a control's text holds SUBSTR
//
// Texts are UTF-8 on the command line and on standard output.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "drive: %s\n", why.c_str());
    return 1;
}

constexpr DWORD kCallLimitMs = 5000;

// WM_GETTEXT through SendMessageTimeout, so a busy program cannot hang us.
std::wstring textOf(HWND w) {
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kCallLimitMs, &len)) return {};
    std::wstring buf(len + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG,
                        kCallLimitMs, &got);
    buf.resize(got);
    return buf;
}

HWND mainWindow() { return FindWindowW(L"VelmoraLANMessengerWnd", nullptr); }

std::wstring classOf(HWND w) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return cls;
}

struct Statics {
    HWND status = nullptr;
    int statusBottom = -1;
    HWND count = nullptr;
    HWND chatLabel = nullptr;
    HWND chat = nullptr;
};

BOOL CALLBACK scanChild(HWND c, LPARAM lp) {
    auto* s = reinterpret_cast<Statics*>(lp);
    if (GetParent(c) != GetAncestor(c, GA_ROOT)) return TRUE;  // direct children only
    std::wstring cls = classOf(c);
    if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
        std::wstring t = textOf(c);
        if (t.rfind(L"Online: ", 0) == 0) s->count = c;
        if (t.rfind(L"Chat:", 0) == 0 || t.rfind(L"Select a user", 0) == 0) s->chatLabel = c;
        // The status line is the label lowest in the window.
        RECT r;
        GetWindowRect(c, &r);
        if (r.bottom > s->statusBottom) {
            s->statusBottom = r.bottom;
            s->status = c;
        }
    } else if (lstrcmpiW(cls.c_str(), L"Edit") == 0) {
        LONG style = GetWindowLongW(c, GWL_STYLE);
        if ((style & ES_READONLY) && (style & ES_MULTILINE)) s->chat = c;
    }
    return TRUE;
}

HWND control(HWND main, const std::string& what) {
    if (what == "to") return GetDlgItem(main, 1003);
    if (what == "input") return GetDlgItem(main, 1005);
    if (what == "search") return GetDlgItem(main, 1001);
    if (what == "all") return GetDlgItem(main, 1004);
    Statics s;
    EnumChildWindows(main, &scanChild, reinterpret_cast<LPARAM>(&s));
    if (what == "status") return s.status;
    if (what == "count") return s.count;
    if (what == "chatlabel") return s.chatLabel;
    if (what == "chat") return s.chat;
    return nullptr;
}

struct BoxFind {
    DWORD pid = 0;
    const wchar_t* cls = L"#32770";
    HWND found = nullptr;
};

BOOL CALLBACK findTop(HWND w, LPARAM lp) {
    auto* f = reinterpret_cast<BoxFind*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == f->pid && classOf(w) == f->cls && IsWindowVisible(w)) {
        f->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND waitTop(HWND main, const wchar_t* cls, double seconds) {
    BoxFind f;
    f.cls = cls;
    GetWindowThreadProcessId(main, &f.pid);
    DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    for (;;) {
        f.found = nullptr;
        EnumWindows(&findTop, reinterpret_cast<LPARAM>(&f));
        if (f.found) return f.found;
        if (static_cast<LONG>(GetTickCount() - end) >= 0) return nullptr;
        Sleep(50);
    }
}

BOOL CALLBACK firstEdit(HWND c, LPARAM lp) {
    if (lstrcmpiW(classOf(c).c_str(), L"Edit") == 0) {
        *reinterpret_cast<HWND*>(lp) = c;
        return FALSE;
    }
    return TRUE;
}

void press(HWND dlg, int id) {
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// The shell hands a drop over as global memory holding a DROPFILES record and
// the paths; here that memory is made inside the program's own process.
int drop(HWND main, const std::vector<std::string>& paths) {
    std::wstring list;
    for (const std::string& p : paths) {
        list += widen(p);
        list += L'\0';
    }
    list += L'\0';
    DROPFILES head = {};
    head.pFiles = sizeof head;
    head.fWide = TRUE;
    std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
    bytes.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t));

    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!proc) return fail("cannot open the program's process");
    void* remote = VirtualAllocEx(proc, nullptr, bytes.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T wrote = 0;
    bool ok = remote && WriteProcessMemory(proc, remote, bytes.data(), bytes.size(), &wrote) && wrote == bytes.size();
    CloseHandle(proc);
    if (!ok) return fail("cannot write the drop into the program's memory");
    if (!PostMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0)) return fail("cannot post the drop");
    return 0;
}

double secondsArg(int argc, char** argv, int i, double dflt) { return i < argc ? std::atof(argv[i]) : dflt; }

int run(int argc, char** argv) {
    if (argc < 2) return fail("no command");
    const std::string cmd = argv[1];
    if (cmd == "wait") {
        DWORD end = GetTickCount() + static_cast<DWORD>(secondsArg(argc, argv, 2, 30) * 1000);
        while (!mainWindow()) {
            if (static_cast<LONG>(GetTickCount() - end) >= 0) return fail("no main window");
            Sleep(100);
        }
        return 0;
    }
    HWND main = mainWindow();
    if (!main) return fail("no main window");
    if (cmd == "set" && argc >= 4) {
        HWND c = control(main, argv[2]);
        if (!c) return fail(std::string("no control ") + argv[2]);
        std::wstring w = widen(argv[3]);
        DWORD_PTR r = 0;
        if (!SendMessageTimeoutW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()), SMTO_ABORTIFHUNG, kCallLimitMs,
                                 &r))
            return fail("WM_SETTEXT failed");
        return 0;
    }
    if (cmd == "check" && argc >= 3) {
        HWND c = control(main, "all");
        DWORD_PTR r = 0;
        SendMessageTimeoutW(c, BM_SETCHECK, std::atoi(argv[2]) ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG,
                            kCallLimitMs, &r);
        return 0;
    }
    if (cmd == "command" && argc >= 3) {
        // Posted: the command may open a modal box, which would hold a send.
        if (!PostMessageW(main, WM_COMMAND, MAKEWPARAM(std::atoi(argv[2]), 0), 0)) return fail("post failed");
        return 0;
    }
    if (cmd == "enter") {
        // What the keyboard delivers for Enter: the key, then its character.
        HWND in = control(main, "input");
        PostMessageW(in, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        PostMessageW(in, WM_CHAR, 13, 0x001C0001);
        PostMessageW(in, WM_KEYUP, VK_RETURN, 0xC01C0001);
        return 0;
    }
    if (cmd == "get" && argc >= 3) {
        HWND c = control(main, argv[2]);
        if (!c) return fail(std::string("no control ") + argv[2]);
        std::printf("%s\n", narrow(textOf(c)).c_str());
        return 0;
    }
    if (cmd == "wait-text" && argc >= 4) {
        const std::wstring want = widen(argv[3]);
        DWORD end = GetTickCount() + static_cast<DWORD>(secondsArg(argc, argv, 4, 30) * 1000);
        std::wstring last;
        for (;;) {
            HWND c = control(main, argv[2]);
            if (c) last = textOf(c);
            if (last.find(want) != std::wstring::npos) {
                std::printf("%s\n", narrow(last).c_str());
                return 0;
            }
            if (static_cast<LONG>(GetTickCount() - end) >= 0) {
                std::printf("%s\n", narrow(last).c_str());
                return fail(std::string("timed out waiting for ") + argv[2]);
            }
            Sleep(100);
        }
    }
    if (cmd == "answer" && argc >= 3) {
        const std::string b = argv[2];
        int id = b == "yes" ? IDYES : b == "no" ? IDNO : IDOK;
        HWND box = waitTop(main, L"#32770", secondsArg(argc, argv, 3, 30));
        if (!box) return fail("no message box");
        Sleep(200);  // let the box finish laying itself out
        HWND text = GetDlgItem(box, 0xFFFF);
        std::printf("%s\n%s\n", narrow(textOf(box)).c_str(), text ? narrow(textOf(text)).c_str() : "");
        std::fflush(stdout);
        press(box, id);
        return 0;
    }
    if (cmd == "nobox") {
        HWND box = waitTop(main, L"#32770", secondsArg(argc, argv, 2, 2));
        if (!box) return 0;
        HWND text = GetDlgItem(box, 0xFFFF);
        std::printf("%s\n", text ? narrow(textOf(text)).c_str() : "");
        return fail("a message box is open");
    }
    if (cmd == "prompt" && argc >= 3) {
        HWND p = waitTop(main, L"VelmoraLANPrompt", secondsArg(argc, argv, 3, 30));
        if (!p) return fail("no prompt");
        Sleep(200);
        HWND edit = nullptr;
        EnumChildWindows(p, &firstEdit, reinterpret_cast<LPARAM>(&edit));
        if (!edit) return fail("prompt without an edit box");
        std::wstring w = widen(argv[2]);
        DWORD_PTR r = 0;
        SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()), SMTO_ABORTIFHUNG, kCallLimitMs,
                            &r);
        press(p, IDOK);
        return 0;
    }
    if (cmd == "drop" && argc >= 3) {
        std::vector<std::string> paths(argv + 2, argv + argc);
        return drop(main, paths);
    }
    return fail("unknown command " + cmd);
}

}  // namespace

int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(narrow(wargv[i]));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    int rc = run(argc, argv.data());
    std::fflush(stdout);
    return rc;
}
