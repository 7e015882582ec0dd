// The main window: class, menus, the nineteen controls, their layout, the
// header label and the Settings check marks.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "app/app_win32.h"
#include "platform/os.h"
#include "system/system_win32.h"
#include "ui/about.h"
#include "ui/commands.h"
#include "ui/layout.h"
#include "ui/mainwnd_win32.h"

namespace vlm {

namespace {

constexpr COLORREF kHeaderColour = RGB(11, 79, 138);  // 0x008A4F0B

// LVCOLUMNW takes a non-const text pointer, so the literal is copied into a local wide string; the
// list view copies the text while handling the insert, so t only needs to live until sendMsg
// returns.
void addColumn(HWND list, int index, const wchar_t* text, int width) {
    std::wstring t = text;
    LVCOLUMNW col = {};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = width;
    col.pszText = t.data();
    sendMsg(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
}

// Returns the bar and hands back the Settings popup through settings, since updateMenuChecks sets
// that popup's check marks by command id. Submenus appended with MF_POPUP belong to the bar and
// are destroyed with it.
HMENU buildMenuBar(HMENU& settings) {
    HMENU bar = CreateMenu();
    HMENU menu = CreatePopupMenu();
    appendMenu(menu, MF_STRING, kCmdChangeName, "Change My Display Name...");
    appendMenu(menu, MF_STRING, kCmdAddIP, "Add Computer by IP...");
    appendMenu(menu, MF_STRING, kCmdRefresh, "Refresh List");
    appendMenu(menu, MF_SEPARATOR, 0, "");
    appendMenu(menu, MF_STRING, kCmdOpenReceived, "Open Received Files Folder");
    appendMenu(menu, MF_STRING, kCmdOpenHistory, "Open Chat History Folder");
    appendMenu(menu, MF_SEPARATOR, 0, "");
    appendMenu(menu, MF_STRING, kCmdExit, "Exit Messenger");

    settings = CreatePopupMenu();
    appendMenu(settings, MF_STRING, kCmdPopup, "Show Popup on New Message");
    appendMenu(settings, MF_STRING, kCmdSound, "Sound");
    appendMenu(settings, MF_STRING, kCmdAutoStart, "Start with Windows");
    appendMenu(settings, MF_SEPARATOR, 0, "");
    appendMenu(settings, MF_STRING, kCmdFirewall, "Allow in Windows Firewall (Admin)...");

    HMENU help = CreatePopupMenu();
    appendMenu(help, MF_STRING, kCmdAbout, "About");

    // With MF_POPUP the id slot carries the submenu handle, hence the cast.
    appendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), "Menu");
    appendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(settings), "Settings");
    appendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "Help");
    return bar;
}

}  // namespace

// A negative height asks for that character height without internal leading, rather than the full
// cell height; width 0 lets the font mapper choose.
HFONT App::mkFont(int height, int weight) {
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, L"Segoe UI");
}

// Needs hwnd, hInst and font set first. Each control starts at 10 by 10 in the corner until layout
// moves it; the menu slot carries the id that WM_COMMAND reports. Every child gets the normal
// font, and callers wanting bold or the header font send WM_SETFONT again.
HWND App::child(DWORD exStyle, const wchar_t* className, const std::string& text, DWORD style, int id) {
    HWND w = CreateWindowExW(exStyle, className, u16(text).c_str(), style | WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                             hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), hInst, nullptr);
    sendMsg(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    return w;
}

// Order matters: fonts before any child, since child applies font; the class before the main
// window; the main window before its children; hMe before updateMeLabel; and layout last, once
// every handle in its table exists.
void App::createWindow() {
    hInst = GetModuleHandleW(nullptr);
    // Takes the first icon stored in this program's own file.
    hIcon = ExtractIconW(hInst, u16(os::exePath()).c_str(), 0);
    // 0: the file has no icon; 1: it is not a program or icon file.
    if (reinterpret_cast<UINT_PTR>(hIcon) <= 1) hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    // Fonts, brush and icon are made once and last as long as the process.
    font = mkFont(15, FW_NORMAL);
    fontBold = mkFont(15, FW_BOLD);
    fontHead = mkFont(21, FW_BOLD);
    brHead = CreateSolidBrush(kHeaderColour);
    // A registered message's id is fixed only at run time, so it is kept for comparing incoming
    // messages against.
    msgTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = hInst;
    wc.hIcon = hIcon;
    wc.hCursor = arrow;
    // A system colour index plus one is accepted where a brush handle goes; it paints the
    // button-face colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kMainClass;
    wc.hIconSm = hIcon;
    RegisterClassExW(&wc);  // fails harmlessly when already registered

    HMENU bar = buildMenuBar(menuSettings);
    hwnd = CreateWindowExW(WS_EX_ACCEPTFILES, kMainClass, u16(kMainTitle).c_str(),
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 1000, 640, nullptr,
                           bar, hInst, nullptr);

    hHeader = child(0, L"STATIC", "  Velmora Infotech   |   LAN Messenger", SS_NOPREFIX | SS_CENTERIMAGE, 0);
    sendMsg(hHeader, WM_SETFONT, reinterpret_cast<WPARAM>(fontHead), 1);
    hMe = child(0, L"STATIC", "", SS_RIGHT | SS_NOPREFIX | SS_CENTERIMAGE, 0);
    // net may still be null here; updateMeLabel then shows empty user and computer parts.
    updateMeLabel();
    hCount = child(0, L"STATIC", "Online: 0", SS_NOPREFIX, 0);
    sendMsg(hCount, WM_SETFONT, reinterpret_cast<WPARAM>(fontBold), 1);
    hIPBtn = child(0, L"BUTTON", "+ IP", WS_TABSTOP | BS_PUSHBUTTON, kIdIPBtn);
    hRefBtn = child(0, L"BUTTON", "Refresh", WS_TABSTOP | BS_PUSHBUTTON, kIdRefBtn);
    hSearchLbl = child(0, L"STATIC", "Search:", SS_CENTERIMAGE, 0);
    hSearch = child(WS_EX_CLIENTEDGE, L"EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, kIdSearch);
    hList = child(WS_EX_CLIENTEDGE, WC_LISTVIEWW, "", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                  kIdList);
    // Extended list-view styles are set by message, not at creation.
    sendMsg(hList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    addColumn(hList, 0, L"Name", 130);
    addColumn(hList, 1, L"User Name", 105);
    addColumn(hList, 2, L"Computer Name", 125);
    addColumn(hList, 3, L"IP Address", 105);
    hChatLbl = child(0, L"STATIC", "Select a user from the list on the left, or type a name in 'To' below",
                     SS_ENDELLIPSIS | SS_CENTERIMAGE | SS_NOPREFIX, 0);
    sendMsg(hChatLbl, WM_SETFONT, reinterpret_cast<WPARAM>(fontBold), 1);
    hRecvBtn = child(0, L"BUTTON", "Received Files", WS_TABSTOP | BS_PUSHBUTTON, kIdRecvBtn);
    hChat = child(WS_EX_CLIENTEDGE, L"EDIT", "", WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 0);
    sendMsg(hChat, EM_LIMITTEXT, 0, 0);  // 0 lifts the 32K default to the system maximum
    hToLbl = child(0, L"STATIC", "To:", SS_CENTERIMAGE, 0);
    sendMsg(hToLbl, WM_SETFONT, reinterpret_cast<WPARAM>(fontBold), 1);
    // CBS_DROPDOWN allows typing any name as well as picking one; the 300 height from layout is
    // how far the list drops.
    hTo = child(0, L"COMBOBOX", "", WS_VSCROLL | WS_TABSTOP | CBS_AUTOHSCROLL | CBS_DROPDOWN, kIdTo);
    hBC = child(0, L"BUTTON", "Send to All", WS_TABSTOP | BS_AUTOCHECKBOX, kIdBC);
    hHint = child(0, L"STATIC",
                  "Type Computer Name, User Name, Name or IP.   Enter = Send,  Shift+Enter = New line,  Drag files "
                  "onto the window to send",
                  SS_ENDELLIPSIS | SS_NOPREFIX, 0);
    // ES_WANTRETURN keeps Enter in the edit instead of pressing the default button; the subclass
    // installed below receives its keys first.
    hIn = child(WS_EX_CLIENTEDGE, L"EDIT", "",
                WS_VSCROLL | WS_TABSTOP | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE, kIdIn);
    hSend = child(0, L"BUTTON", "Send  >>", WS_TABSTOP | BS_DEFPUSHBUTTON, kIdSend);
    sendMsg(hSend, WM_SETFONT, reinterpret_cast<WPARAM>(fontBold), 1);
    hFile = child(0, L"BUTTON", "Send File...", WS_TABSTOP | BS_PUSHBUTTON, kIdFile);
    hStatus = child(0, L"STATIC", makerLine(), SS_ENDELLIPSIS | SS_NOPREFIX, 0);

    // Must come after hIn exists; the edit's previous procedure is returned and kept in
    // origEditProc.
    origEditProc = setWndProc(hIn, inputProc);
    DragAcceptFiles(hwnd, TRUE);
    updateMenuChecks();
    layout();
}

void App::layout() {
    RECT rc = {};
    GetClientRect(hwnd, &rc);
    // Indexed by Ctl, in its declaration order.
    const HWND byCtl[kLaidOut] = {hHeader, hMe,     hCount, hRefBtn, hIPBtn, hSearchLbl, hSearch,
                                  hList,   hStatus, hChatLbl, hRecvBtn, hToLbl, hTo, hBC,
                                  hHint,   hChat,   hIn,    hSend,   hFile};
    // Ctl values index byCtl, so the table must follow Ctl's order: Ctl::List is 7 and byCtl[7] is
    // hList. A new control means changing Ctl, kLaidOut, computeLayout and this table together.
    // Client left and top are 0.
    for (const Placement& p : computeLayout(rc.right - rc.left, rc.bottom - rc.top))
        move(byCtl[static_cast<int>(p.ctl)], p.r.x, p.r.y, p.r.w, p.r.h);
}

void App::updateMeLabel() { setText(hMe, meLabel(cfg.Nick, net ? net->User : "", net ? net->Host : "")); }

void App::updateMenuChecks() {
    // MF_BYCOMMAND finds the item by its command id within the Settings popup.
    auto mark = [this](UINT id, bool on) { CheckMenuItem(menuSettings, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    mark(kCmdPopup, cfg.Popup);
    mark(kCmdSound, cfg.Sound);
    mark(kCmdAutoStart, isAutoStart());  // read from the system every time
}

void App::setStatus(const std::string& text) { setText(hStatus, text); }

}  // namespace vlm
