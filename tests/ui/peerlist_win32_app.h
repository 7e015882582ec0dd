// The real main window in the test's own process, with a network object that
// is never started: peers are entered into its table as announcements are.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app_win32.h"
#include "net/net.h"
#include "platform/os.h"
#include "platform/wide.h"
#include "ui/winhelp_win32.h"

namespace vlm::testing_app {

// Data folders of their own, so history files and settings stay in the test.
class TempHome {
public:
    // Uses a folder named from two random_device draws and points APPDATA and USERPROFILE at it,
    // saving the old values in that order so the destructor can put them back.
    TempHome() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("vlm-win-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        for (const char* v : {"APPDATA", "USERPROFILE"}) {
            saved_.push_back(os::getEnv(v));
            os::setEnv(v, dir_.string());
        }
    }
    // Restores the variables in the order they were saved. remove_all takes an error_code, so a
    // failure to delete does not throw from the destructor.
    ~TempHome() {
        const char* vars[] = {"APPDATA", "USERPROFILE"};
        for (size_t i = 0; i < saved_.size(); ++i) os::setEnv(vars[i], saved_[i]);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::vector<std::string> saved_;
};

// home_ is declared before app_, so the temporary folders exist before the App is made and are
// removed only after the App is destroyed.
class WindowApp {
public:
    WindowApp() {
        INITCOMMONCONTROLSEX icc{};
        icc.dwSize = sizeof icc;
        // The common control classes are registered before createWindow, because the main window
        // creates a list view among its children.
        icc.dwICC = ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES;
        InitCommonControlsEx(&icc);
        app_ = std::make_unique<App>();
        theApp = app_.get();
        app_->cfg.Nick = "Ana";
        app_->net = std::make_unique<Net>("0123456789abcdef0123456789abcdef", "PC-1", "ana");
        app_->createWindow();
    }
    // Destroys the window, runs what that queued, then clears any quit seen and the global App
    // pointer, so the next test starts clean.
    ~WindowApp() {
        if (IsWindow(app_->hwnd)) DestroyWindow(app_->hwnd);
        pump();
        drainQuit();
        theApp = nullptr;
    }
    App& app() { return *app_; }
    App* operator->() { return app_.get(); }

    // Runs what the window thread has queued (posted jobs, notifications).
    static void pump() {
        MSG m;
        // At most 10000 messages per call, so a handler that keeps posting cannot stop pump from
        // returning.
        for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (m.message == WM_QUIT) {
                // A quit is recorded in a static flag instead of ending the loop, so a test can
                // ask for it later through takeQuit.
                quitSeen_ = true;
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    // Pumps first, then returns the flag and clears it, so each quit is reported once.
    static bool takeQuit() {
        pump();
        bool q = quitSeen_;
        quitSeen_ = false;
        return q;
    }
    static void drainQuit() { quitSeen_ = false; }

    // A hello from a computer, as the discovery loop enters it.
    void announce(const std::string& ip, const std::string& user, const std::string& host, const std::string& nick) {
        // A hello packet with a fixed id, handed to touchPeer together with the sender's address,
        // as the discovery loop would do.
        Pkt p;
        p.T = "hello";
        p.ID = "fedcba9876543210fedcba9876543210";
        p.Host = host;
        p.User = user;
        p.Nick = nick;
        p.Port = 50511;
        p.Ver = "1.0";
        app_->net->touchPeer(p, ip);
    }

    // The list view as shown: every item's four columns.
    std::vector<std::vector<std::string>> listCells() {
        std::vector<std::vector<std::string>> out;
        // Each item's four sub-items are read into a 512-character buffer, so longer cell texts
        // come back cut off.
        int n = static_cast<int>(sendMsg(app_->hList, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            std::vector<std::string> cells;
            for (int sub = 0; sub < 4; ++sub) {
                wchar_t buf[512] = {};
                LVITEMW it{};
                it.iSubItem = sub;
                it.pszText = buf;
                it.cchTextMax = 512;
                sendMsg(app_->hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
                cells.push_back(narrow(buf));
            }
            out.push_back(cells);
        }
        return out;
    }
    int selectedItem() {
        // A start index of -1 searches from the first item; the result is -1 when nothing is
        // selected.
        return static_cast<int>(sendMsg(app_->hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    std::vector<std::string> comboItems() {
        std::vector<std::string> out;
        int n = static_cast<int>(sendMsg(app_->hTo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // CB_GETLBTEXTLEN excludes the terminator, so the buffer gets one more character and
            // is trimmed back after the copy.
            int len = static_cast<int>(sendMsg(app_->hTo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
            std::wstring w(static_cast<size_t>(len) + 1, L'\0');
            sendMsg(app_->hTo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(w.data()));
            w.resize(static_cast<size_t>(len));
            out.push_back(narrow(w));
        }
        return out;
    }

private:
    TempHome home_;
    std::unique_ptr<App> app_;
    // Shared by all instances and by the static pump, so a quit seen during one test must be
    // cleared before the next.
    static inline bool quitSeen_ = false;
};

// Counts the list-view messages that change the list's content.
class ListSpy {
public:
    // Subclasses the list, with self_ pointing at this spy. Only one spy can count at a time: a
    // second one replaces self_.
    explicit ListSpy(HWND list) : list_(list) {
        self_ = this;
        orig_ = setWndProc(list_, proc);
    }
    ~ListSpy() {
        setWndProc(list_, orig_);
        self_ = nullptr;
    }
    int rebuilds = 0;  // LVM_DELETEALLITEMS
    int changes = 0;   // every message that inserts, sets or deletes items
    void reset() { rebuilds = changes = 0; }

private:
    static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        if (self_) {
            if (msg == LVM_DELETEALLITEMS) ++self_->rebuilds;
            // rebuilds counts only full clears, while changes counts every insert, set or delete,
            // clears included.
            if (msg == LVM_DELETEALLITEMS || msg == LVM_INSERTITEMW || msg == LVM_SETITEMW ||
                msg == LVM_SETITEMSTATE || msg == LVM_SETITEMTEXTW || msg == LVM_DELETEITEM)
                ++self_->changes;
        }
        // Every message is passed on to the saved procedure after counting; once self_ is cleared,
        // DefWindowProcW is used instead.
        return CallWindowProcW(self_ ? self_->orig_ : DefWindowProcW, w, msg, wp, lp);
    }
    HWND list_;
    WNDPROC orig_ = nullptr;
    static inline ListSpy* self_ = nullptr;
};

}  // namespace vlm::testing_app
