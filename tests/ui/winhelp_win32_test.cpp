// The window helpers against real windows: text in and out, moving, menus,
// subclassing, messages and the shell.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "mainwnd_fixture_win32.h"
#include "ui/winhelp_win32.h"

namespace vlm::testing_win {
namespace {

using namespace std::string_literals;

// The helpers are constexpr and checked at compile time; 0xFFFFFFFF gives 0xFFFF, so the high word
// is not sign-extended.
static_assert(loword(0x12345678u) == 0x5678u);
static_assert(hiword(0x12345678u) == 0x1234u);
static_assert(hiword(0xFFFFFFFFu) == 0xFFFFu);
static_assert(loword(0xFFFF0000u) == 0u);

class Helpers : public ::testing::Test {
protected:
    void SetUp() override {
        // A parentless popup edit box gives the text helpers a real window; TearDown destroys it.
        edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 200, 30, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(edit, nullptr);
    }
    void TearDown() override {
        DestroyWindow(edit);
        // Handles the messages left by the destruction before the next test.
        pump();
    }
    HWND edit = nullptr;
};

TEST_F(Helpers, U16NulRuleAndEmptyText) {
    // A NUL anywhere turns the whole text into "?".
    EXPECT_EQ(u16("a\0b"s), L"?");
    std::wstring empty = u16("");
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.c_str()[0], L'\0') << "a single NUL unit";
    EXPECT_EQ(u16("\xC3\x84nne"), L"\u00C4nne");
    wchar_t tip[128];
    wmemset(tip, L'#', 128);
    // No size is passed, so copyU16 cuts to the array itself: 128 units hold 127 characters and
    // the closing NUL.
    copyU16(tip, std::string(300, 'x'));
    EXPECT_EQ(std::wstring(tip), std::wstring(127, L'x'));
}

TEST_F(Helpers, GetTextRoundTripsAndEmptyCases) {
    EXPECT_EQ(getText(edit), "") << "an edit control holding 0 characters";
    // A handle value that names no window reads as empty.
    EXPECT_EQ(getText(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFF0))), "") << "not a window";
    EXPECT_EQ(getText(nullptr), "");
    // Two-, three- and four-byte UTF-8 characters; they make 10 UTF-16 units, the emoji taking
    // two, which fit in raw[16].
    const std::string text = "\xC5\xBD" "ofie \xE6\x9D\x8E \xF0\x9F\x98\x80";
    setText(edit, text);
    EXPECT_EQ(getText(edit), text);
    wchar_t raw[16] = {};
    GetWindowTextW(edit, raw, 16);
    EXPECT_STREQ(raw, L"\u017Dofie \u674E \U0001F600");
    setText(edit, "line\0cut"s);
    EXPECT_EQ(getText(edit), "?") << "a NUL character shows as ?";
    // A lone high surrogate followed by x.
    SetWindowTextW(edit, L"\xD800x");
    EXPECT_EQ(getText(edit), "\xEF\xBF\xBDx") << "a lone surrogate reads as U+FFFD";
}

TEST_F(Helpers, MoveMakesNegativeSizesZero) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HWND c = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
    // Negative widths or heights become 0 while x and y stay as given.
    const struct { int x, y, w, h, wantW, wantH; } cases[] = {
        {5, 6, -5, 20, 0, 20}, {7, 8, 30, -1, 30, 0}, {1, 2, -9, -9, 0, 0}, {3, 4, 50, 60, 50, 60}};
    for (auto k : cases) {
        move(c, k.x, k.y, k.w, k.h);
        RECT r;
        GetWindowRect(c, &r);
        // Maps the screen rectangle into the parent's client coordinates, the ones move was given.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, k.x);
        EXPECT_EQ(r.top, k.y);
        EXPECT_EQ(r.right - r.left, k.wantW);
        EXPECT_EQ(r.bottom - r.top, k.wantH);
    }
    DestroyWindow(parent);
}

TEST_F(Helpers, AppendMenuItemsAndSeparators) {
    HMENU m = CreatePopupMenu();
    appendMenu(m, MF_STRING, 42, "Zo\xC3\xAB");
    // The separator's text and ID 77 are both dropped; it reads back with ID 0.
    appendMenu(m, MF_SEPARATOR, 77, "ignored");
    ASSERT_EQ(GetMenuItemCount(m), 2);
    EXPECT_EQ(GetMenuItemID(m, 0), 42u);
    wchar_t buf[16] = {};
    GetMenuStringW(m, 0, buf, 16, MF_BYPOSITION);
    EXPECT_STREQ(buf, L"Zo\u00EB");
    MENUITEMINFOW mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoW(m, 1, TRUE, &mi));
    EXPECT_TRUE(mi.fType & MFT_SEPARATOR);
    EXPECT_EQ(mi.wID, 0u) << "a separator's id is ignored";
    DestroyMenu(m);
}

int gSeen = 0;
WNDPROC gPrev = nullptr;
// Counts WM_CHAR and passes every message on to the saved procedure, so the edit box keeps its own
// behaviour.
LRESULT CALLBACK counting(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CHAR) ++gSeen;
    return CallWindowProcW(gPrev, w, msg, wp, lp);
}

TEST_F(Helpers, SetWndProcSubclassesAndReturnsThePrevious) {
    gSeen = 0;
    gPrev = setWndProc(edit, counting);
    ASSERT_NE(gPrev, nullptr);
    SendMessageW(edit, WM_CHAR, 'a', 0);
    SendMessageW(edit, WM_CHAR, 'b', 0);
    EXPECT_EQ(gSeen, 2);
    EXPECT_EQ(getText(edit), "ab") << "the edit control still does its own work";
    // Putting the old procedure back returns the counting one, and after it a 'c' is no longer
    // counted.
    EXPECT_EQ(setWndProc(edit, gPrev), &counting) << "the second call returns the first's procedure";
    SendMessageW(edit, WM_CHAR, 'c', 0);
    EXPECT_EQ(gSeen, 2);
}

TEST_F(Helpers, PostAndSendPassValuesUnchanged) {
    pump();
    // The posted values are read back with PeekMessage without being dispatched.
    postMsg(edit, WM_APP + 7, 0x1234, 0x5678);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, edit, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(0x1234));
    EXPECT_EQ(m.lParam, LPARAM(0x5678));
    setText(edit, "four");
    EXPECT_EQ(sendMsg(edit, WM_GETTEXTLENGTH, 0, 0), 4);
}

// Sets the flag when a window of this process has class "#32770", the dialog class message boxes
// use; it returns TRUE to keep enumerating.
BOOL CALLBACK anyBox(HWND w, LPARAM lp) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (pid == GetCurrentProcessId() && wcscmp(cls, L"#32770") == 0) *reinterpret_cast<bool*>(lp) = true;
    return TRUE;
}

TEST_F(Helpers, ShellOpenOfAMissingFolderSaysNothing) {
    // The tick count makes the missing path differ on each run.
    shellOpen("C:\\velmora\\no such folder\\" + std::to_string(GetTickCount()));
    pump();
    bool box = false;
    EnumWindows(anyBox, reinterpret_cast<LPARAM>(&box));
    EXPECT_FALSE(box) << "no message box";
}

}  // namespace
}  // namespace vlm::testing_win
