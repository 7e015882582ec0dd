// Test helper: answers the message boxes this process shows, one by one, with
// what a function of their text decides. The function runs on the helper's
// own thread while the box is open, so a test can change the world at exactly
// that moment (delete a file while a question is on screen).
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wide.h"

namespace vlm::test {

struct Box {
    std::string title;
    std::string text;
    UINT icon = 0;       // MB_ICONINFORMATION, MB_ICONWARNING, MB_ICONQUESTION or 0
    bool yesNo = false;  // Yes and No buttons, no OK
};

class BoxAnswerer {
public:
    // Returns the button to press (IDOK, IDYES, IDNO) for a box.
    using Decide = std::function<int(const Box&)>;

    explicit BoxAnswerer(Decide decide = {}) : decide_(std::move(decide)) {
        thread_ = std::thread([this] { run(); });
    }
    ~BoxAnswerer() {
        stop_ = true;
        thread_.join();
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    std::vector<Box> seen() {
        std::lock_guard<std::mutex> lock(mu_);
        return seen_;
    }

private:
    static std::string textOf(HWND w) {
        std::wstring buf(8192, L'\0');
        int n = GetWindowTextW(w, buf.data(), static_cast<int>(buf.size()));
        buf.resize(n > 0 ? n : 0);
        return narrow(buf);
    }
    static BOOL CALLBACK collect(HWND w, LPARAM lp) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        if (pid == GetCurrentProcessId() && lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(w))
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
        return TRUE;
    }
    struct IconFind {
        HICON icon = nullptr;
        std::string text;
    };
    static BOOL CALLBACK child(HWND c, LPARAM lp) {
        auto* f = reinterpret_cast<IconFind*>(lp);
        wchar_t cls[16] = {};
        GetClassNameW(c, cls, 16);
        if (lstrcmpiW(cls, L"Static") != 0) return TRUE;
        if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            f->icon = reinterpret_cast<HICON>(SendMessageW(c, STM_GETICON, 0, 0));
        else if (f->text.empty())
            f->text = textOf(c);
        return TRUE;
    }

    void handle(HWND w) {
        Box b;
        b.title = textOf(w);
        IconFind f;
        EnumChildWindows(w, &child, reinterpret_cast<LPARAM>(&f));
        HWND msg = GetDlgItem(w, 0xFFFF);
        b.text = msg ? textOf(msg) : f.text;
        if (f.icon == LoadIconW(nullptr, IDI_INFORMATION)) b.icon = MB_ICONINFORMATION;
        if (f.icon == LoadIconW(nullptr, IDI_WARNING)) b.icon = MB_ICONWARNING;
        if (f.icon == LoadIconW(nullptr, IDI_QUESTION)) b.icon = MB_ICONQUESTION;
        b.yesNo = GetDlgItem(w, IDYES) && GetDlgItem(w, IDNO) && !GetDlgItem(w, IDOK);
        int answer = decide_ ? decide_(b) : (b.yesNo ? IDNO : IDOK);
        {
            std::lock_guard<std::mutex> lock(mu_);
            seen_.push_back(b);
        }
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, answer)));
    }

    void run() {
        std::vector<HWND> done;
        while (!stop_) {
            std::vector<HWND> boxes;
            EnumWindows(&collect, reinterpret_cast<LPARAM>(&boxes));
            std::vector<HWND> still;
            for (HWND b : boxes) {
                bool known = false;
                for (HWND d : done) known = known || d == b;
                if (!known) handle(b);
                still.push_back(b);
            }
            done.swap(still);  // a later box may get a gone one's handle
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    Decide decide_;
    std::mutex mu_;
    std::vector<Box> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vlm::test
