// Test helper: watches for the message boxes this process shows, records what
// each said and answers it with a chosen button, so code that asks the user
// can run unattended and the questions can be checked.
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

struct SeenBox {
    std::string title;
    std::string text;
    HWND owner = nullptr;
    bool yesNo = false;  // has Yes and No buttons (and no OK)
    bool okOnly = false;  // has OK alone
    enum Icon { None, Information, Warning, Question, Error, Other } icon = None;
};

class BoxWatcher {
public:
    // answers: button id for each box in turn (IDYES, IDNO, IDOK); after the
    // list is used up, IDNO is given to Yes/No boxes and IDOK to the others.
    // onBox, when given, runs on the watcher's thread for each box before it is
    // answered: it sees the world as it is while the box is open.
    explicit BoxWatcher(std::vector<int> answers = {}, std::function<void(const SeenBox&)> onBox = {})
        : answers_(std::move(answers)), onBox_(std::move(onBox)) {
        thread_ = std::thread([this] { run(); });
    }
    ~BoxWatcher() {
        stop_ = true;
        thread_.join();
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    std::vector<SeenBox> seen() {
        std::lock_guard<std::mutex> lock(mu_);
        return seen_;
    }

private:
    static std::string textOf(HWND w) {
        wchar_t buf[2048] = {};
        ::GetWindowTextW(w, buf, 2048);
        return narrow(buf);
    }

    static bool isStatic(HWND c, bool icon) {
        wchar_t cls[32] = {};
        ::GetClassNameW(c, cls, 32);
        return lstrcmpiW(cls, L"Static") == 0 && ((::GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) == icon;
    }
    static BOOL CALLBACK findIcon(HWND c, LPARAM lp) {
        if (!isStatic(c, true)) return TRUE;
        *reinterpret_cast<HICON*>(lp) = reinterpret_cast<HICON>(::SendMessageW(c, STM_GETICON, 0, 0));
        return FALSE;
    }
    static BOOL CALLBACK findText(HWND c, LPARAM lp) {
        if (!isStatic(c, false)) return TRUE;
        std::string t = textOf(c);
        if (t.empty()) return TRUE;
        *reinterpret_cast<std::string*>(lp) = t;
        return FALSE;
    }
    // Visible dialog windows of this process: message boxes.
    static BOOL CALLBACK findBoxes(HWND w, LPARAM lp) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        wchar_t cls[16] = {};
        ::GetClassNameW(w, cls, 16);
        if (pid == ::GetCurrentProcessId() && lstrcmpW(cls, L"#32770") == 0 && ::IsWindowVisible(w)) {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
        }
        return TRUE;
    }

    static SeenBox::Icon iconOf(HWND box) {
        HICON icon = nullptr;
        ::EnumChildWindows(box, &findIcon, reinterpret_cast<LPARAM>(&icon));
        if (!icon) return SeenBox::None;
        if (icon == ::LoadIconW(nullptr, MAKEINTRESOURCEW(32516))) return SeenBox::Information;
        if (icon == ::LoadIconW(nullptr, MAKEINTRESOURCEW(32515))) return SeenBox::Warning;
        if (icon == ::LoadIconW(nullptr, MAKEINTRESOURCEW(32514))) return SeenBox::Question;
        if (icon == ::LoadIconW(nullptr, MAKEINTRESOURCEW(32513))) return SeenBox::Error;
        return SeenBox::Other;
    }

    // The box's message: the static control that is neither the icon nor empty.
    static std::string messageOf(HWND box) {
        if (HWND t = ::GetDlgItem(box, 0xFFFF)) return textOf(t);
        std::string found;
        ::EnumChildWindows(box, &findText, reinterpret_cast<LPARAM>(&found));
        return found;
    }

    void handle(HWND box) {
        SeenBox b;
        b.title = textOf(box);
        b.text = messageOf(box);
        b.owner = ::GetWindow(box, GW_OWNER);
        const bool yes = ::GetDlgItem(box, IDYES), no = ::GetDlgItem(box, IDNO), ok = ::GetDlgItem(box, IDOK);
        b.yesNo = yes && no && !ok;
        b.okOnly = ok && !yes && !no;
        b.icon = iconOf(box);
        int answer;
        {
            std::lock_guard<std::mutex> lock(mu_);
            answer = next_ < answers_.size() ? answers_[next_] : (b.yesNo ? IDNO : IDOK);
            ++next_;
            seen_.push_back(b);
        }
        if (onBox_) onBox_(b);
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(box, answer)));
    }

    void run() {
        while (!stop_) {
            std::vector<HWND> boxes;
            ::EnumWindows(&findBoxes, reinterpret_cast<LPARAM>(&boxes));
            // Forget boxes that are gone, so a later box that happens to get
            // the same handle is still seen.
            std::vector<HWND> still;
            for (HWND h : handled_) {
                for (HWND b : boxes) {
                    if (h == b) still.push_back(h);
                }
            }
            handled_.swap(still);
            for (HWND b : boxes) {
                bool known = false;
                for (HWND h : handled_) known = known || h == b;
                if (!known) {
                    handled_.push_back(b);
                    handle(b);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::vector<int> answers_;
    std::function<void(const SeenBox&)> onBox_;
    size_t next_ = 0;
    std::mutex mu_;
    std::vector<SeenBox> seen_;
    std::vector<HWND> handled_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vlm::test
