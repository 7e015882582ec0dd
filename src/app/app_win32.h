// The application object of the Windows program: every window handle, the
// settings, the network, the work queue and the state of the peer list, tray
// and open conversation. One instance per process, reached through theApp.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/work_queue.h"
#include "net/net.h"
#include "platform/error.h"
#include "ui/peerlist.h"
#include "ui/prompt_win32.h"
#include "ui/winhelp_win32.h"

namespace vlm {

struct target;  // one recipient of a send (conversations)

// Receives the recipients of a send and whether they mean everybody online.
using TargetsFn = std::function<void(std::vector<target> targets, bool everybody)>;

struct App {
    // ---- window (createWindow) ----
    HINSTANCE hInst = nullptr;
    HWND hwnd = nullptr;
    HICON hIcon = nullptr;
    HWND hHeader = nullptr;
    HWND hMe = nullptr;
    HWND hCount = nullptr;
    HWND hIPBtn = nullptr;
    HWND hRefBtn = nullptr;
    HWND hSearchLbl = nullptr;
    HWND hSearch = nullptr;
    HWND hList = nullptr;
    HWND hChatLbl = nullptr;
    HWND hRecvBtn = nullptr;
    HWND hChat = nullptr;
    HWND hToLbl = nullptr;
    HWND hTo = nullptr;
    HWND hBC = nullptr;
    HWND hHint = nullptr;
    HWND hIn = nullptr;
    HWND hSend = nullptr;
    HWND hFile = nullptr;
    HWND hStatus = nullptr;
    // Fonts, brush and icon live as long as the process; never freed.
    HFONT font = nullptr;
    HFONT fontBold = nullptr;
    HFONT fontHead = nullptr;
    HBRUSH brHead = nullptr;
    HMENU menuSettings = nullptr;
    WNDPROC origEditProc = nullptr;
    UINT msgTaskbarCreated = 0;

    // ---- settings and network ----
    Config cfg;
    std::unique_ptr<Net> net;

    // ---- work queue: mu guards q only ----
    std::mutex mu;
    JobList q;

    // ---- peer list, conversations, tray ----
    std::vector<row> rows;
    std::string listSig;
    std::string comboSig;
    std::string current;
    std::map<std::string, int> unread;
    bool updating = false;
    std::string balloonKey;
    bool trayAdded = false;
    bool trayHintOK = false;
    std::mutex histMu;  // serialises appends to history files

    // The network reads Nick and ManualIPs on its background tasks; the window
    // thread takes cfgMu while it changes them (display name, added address),
    // and the network's callbacks take it while they copy them.
    std::mutex cfgMu;

    // ================= main window (ui/mainwnd, ui/commands) =================
    void createWindow();
    void layout();
    void updateMeLabel();
    void updateMenuChecks();
    void setStatus(const std::string& text);
    HFONT mkFont(int height, int weight);
    HWND child(DWORD exStyle, const wchar_t* className, const std::string& text, DWORD style, int id);

    // Work queue: post from any thread; drain runs on WM_APP.
    void post(Job job);
    void drain();

    // Window procedure branches.
    void onCommand(int id, int code);
    void onNotify(const NMHDR* hdr);
    void onDropFiles(HDROP drop);
    void onTray(LPARAM event);
    void onClose();
    void onDestroy();
    void onMinMax(MINMAXINFO* mmi);
    LRESULT onCtlColorStatic(HDC dc, HWND ctl, bool& handled);
    void changeNick();
    void showAbout();
    void refreshInBackground();

    // Network callbacks (Nick, ManualIPs, RecvDir) wired by the entry sequence.
    void wireNetCallbacks();

    // ================= peer list (ui/peerlist) =================
    void refreshList();
    std::string labelOf(const std::string& key);

    // ================= tray (ui/tray) =================
    NOTIFYICONDATAW trayData();
    void addTray();
    void removeTray();
    void balloon(const std::string& key, const std::string& title, const std::string& text);
    void showMain();
    void trayMenu();

    // ================= history and chat pane (history/) =================
    void addEntry(const std::string& key, const std::string& entry);
    void appendChat(const std::string& text);
    void sysLine(const std::string& key, const std::string& text);
    void openChat(const std::string& key, bool fillTo);

    // ================= conversations (chat/) =================
    // Installs the five Events handlers of net (each copies and posts a job).
    void installEvents();
    void onMessage(const Pkt& header, const std::string& from);
    void onFile(const Pkt& header, const std::string& from, const std::string& path, const Error& err);
    void notify(const std::string& key, const std::string& title, const std::string& body);
    std::string whoOf(const Pkt& header);
    void resolveTargets(TargetsFn cont);
    void sendText();
    void chooseFiles();
    void sendFiles(std::vector<std::string> paths, bool confirm);
    void addIP();

    // ================= Windows integration (system/) =================
    // First start: saves FirstRun, asks about autostart and the firewall.
    void firstRunQuestions();
};

// The process-wide application; set before the main window is created.
extern App* theApp;

// Window procedures of the main window and of the subclassed input box.
LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK inputProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The whole program: entry sequence, message loop and shutdown. cmdLine is the
// full command line (GetCommandLineW). Returns the process exit code.
int runMessenger(const wchar_t* cmdLine);

}  // namespace vlm
