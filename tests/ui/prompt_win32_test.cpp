// The input prompt under Wine: accepting, cancelling, its placement over the
// owner, the selected first text, and a quit taken by its loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mainwnd_fixture_win32.h"
#include "ui/prompt_win32.h"
#include "ui/winhelp_win32.h"

namespace vlm::testing_win {
namespace {

// What the test does once the prompt is open, run from a thread timer that the
// prompt's own loop dispatches.
std::function<void(HWND prompt)> gAct;
// Counts ticks that found no prompt; after 200 ticks of 20 ms the timer stops without running the
// action.
int gTicks = 0;

// Looks the prompt up by its window class alone, so any open prompt on the desktop is found;
// nullptr when none is open.
HWND openPrompt() { return FindWindowW(L"VelmoraLANPrompt", nullptr); }

// A thread timer's WM_TIMER is dispatched by whatever loop is running, which here is the prompt's
// own loop, because ask is blocked inside prompt().
void CALLBACK onTick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND p = openPrompt();
    if (!p && ++gTicks < 200) return;  // not open yet
    // The timer is killed before the action runs, so the action runs at most once even if it pumps
    // messages or closes the prompt.
    KillTimer(nullptr, id);
    if (p && gAct) gAct(p);
}

// Fixture with the main window as the prompt's owner at a known place, so placement and disabling
// can be checked.
class Prompt : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The owner: the main window, shown with its outer rectangle 1000 x 640 at (100, 50).
        SetWindowPos(app->hwnd, nullptr, 100, 50, 1000, 640, SWP_NOZORDER | SWP_SHOWWINDOW);
        // Lets the window handle its move and show before any prompt reads the owner's rectangle.
        pump();
        // Resets the counter so every test gets its full 200 ticks.
        gTicks = 0;
    }

    // Stores the action, starts a 20 ms thread timer and then blocks in prompt(); on return it
    // checks that the prompt window is gone and the owner enabled again.
    PromptResult ask(std::function<void(HWND)> act, const std::string& first = "first text") {
        gAct = std::move(act);
        SetTimer(nullptr, 0, 20, onTick);
        PromptResult r = prompt(app->hwnd, "Display Name", "Your name:", first);
        // Clears the action, which may hold references to the caller's locals, once the prompt has
        // returned.
        gAct = nullptr;
        EXPECT_EQ(openPrompt(), nullptr) << "the prompt window is gone";
        EXPECT_TRUE(IsWindowEnabled(app->hwnd)) << "the owner is enabled again";
        return r;
    }

    // Control ID 3 is the prompt's edit box.
    static HWND edit(HWND p) { return GetDlgItem(p, 3); }
};

TEST_F(Prompt, OkReturnsTheTextAsTyped) {
    PromptResult r = ask([](HWND p) {
        setText(edit(p), "  Bo Li  ");
        // Sends OK the way the button's own click arrives: BN_CLICKED in the high word and the
        // button's handle as lParam.
        SendMessageW(p, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(p, IDOK)));
    });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "  Bo Li  ");
}

TEST_F(Prompt, EnterAcceptsThroughTheDefaultButton) {
    PromptResult r = ask([](HWND p) {
        setText(edit(p), "typed");
        SetFocus(edit(p));
        // Posted, not sent, so the key passes through the prompt's loop, where Enter is turned
        // into the default OK button.
        PostMessageW(edit(p), WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "typed");
}

TEST_F(Prompt, CancelEscapeAndCloseBoxReturnEmptyAndFalse) {
    const struct {
        const char* name;
        void (*act)(HWND);
    } cases[] = {
        {"Cancel button", [](HWND p) { SendMessageW(p, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }},
        {"Escape key",
         [](HWND p) {
             SetFocus(GetDlgItem(p, 3));
             PostMessageW(GetDlgItem(p, 3), WM_KEYDOWN, VK_ESCAPE, 0);
         }},
        {"close box", [](HWND p) { SendMessageW(p, WM_CLOSE, 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a new prompt, so its tick counter starts again at zero.
        gTicks = 0;
        PromptResult r = ask([&](HWND p) {
            setText(edit(p), "something typed");
            c.act(p);
        });
        EXPECT_FALSE(r.ok);
        // A cancelled prompt returns an empty text even though something was typed.
        EXPECT_EQ(r.text, "");
    }
}

TEST_F(Prompt, EmptyOkIsAccepted) {
    PromptResult r = ask([](HWND p) {
        setText(edit(p), "");
        // A bare IDOK with no notification code or handle also accepts, and an empty edit box
        // still counts as OK.
        SendMessageW(p, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "");
}

TEST_F(Prompt, OpensCentredOverOwnerWithItsControlsAndOwnerDisabled) {
    RECT owner;
    GetWindowRect(app->hwnd, &owner);
    ASSERT_EQ(owner.left, 100);
    ASSERT_EQ(owner.top, 50);
    RECT at = {};
    bool ownerEnabled = true;
    DWORD sel = 0;
    std::string label, okText, cancelText, caption;
    HWND focus = nullptr;
    ask([&](HWND p) {
        GetWindowRect(p, &at);
        ownerEnabled = IsWindowEnabled(app->hwnd);
        sel = DWORD(SendMessageW(edit(p), EM_GETSEL, 0, 0));
        focus = GetFocus() == edit(p) ? edit(p) : nullptr;
        caption = getText(p);
        okText = getText(GetDlgItem(p, IDOK));
        cancelText = getText(GetDlgItem(p, IDCANCEL));
        // The prompt's first child window is its label.
        label = getText(GetWindow(p, GW_CHILD));
        SendMessageW(p, WM_COMMAND, IDCANCEL, 0);
    });
    // Same numbers as promptOrigin's first case: 100 + (1000 - 440) / 2 = 380 and 50 + (640 - 170)
    // / 2 = 285.
    EXPECT_EQ(at.left, 380);
    EXPECT_EQ(at.top, 285);
    EXPECT_EQ(at.right - at.left, 440);
    EXPECT_EQ(at.bottom - at.top, 170);
    EXPECT_FALSE(ownerEnabled) << "the owner is disabled while the prompt is open";
    EXPECT_NE(focus, nullptr) << "the edit box has the focus";
    EXPECT_EQ(loword(sel), 0u) << "the whole first text is selected";
    // "first text" is 10 characters, so the selection runs from 0 to 10.
    EXPECT_EQ(hiword(sel), 10u);
    EXPECT_EQ(caption, "Display Name");
    EXPECT_EQ(label, "Your name:");
    EXPECT_EQ(okText, "OK");
    EXPECT_EQ(cancelText, "Cancel");
}

TEST_F(Prompt, TypingReplacesTheSelectedFirstText) {
    PromptResult r = ask([](HWND p) {
        // The first text is still wholly selected, so one typed character replaces all of it.
        SendMessageW(edit(p), WM_CHAR, 'x', 0);
        SendMessageW(p, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "x");
}

// Tab presses go through the prompt's loop (IsDialogMessageW); a second timer
// records where the focus went after each one.
struct TabWalk {
    HWND prompt = nullptr;
    // seen[0] is taken by the action, seen[1] and seen[2] by onTabTick after each Tab.
    int seen[3] = {};  // control IDs, read while the prompt is open
    int step = 0;
} gTab;

void CALLBACK onTabTick(HWND, UINT, UINT_PTR id, DWORD) {
    // The step is incremented before the store, so the first tick fills seen[1].
    gTab.seen[++gTab.step] = GetDlgCtrlID(GetFocus());
    if (gTab.step < 2) {
        // Posted to the focused control so the prompt's loop, not the control, handles the Tab.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        return;
    }
    KillTimer(nullptr, id);
    SendMessageW(gTab.prompt, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Prompt, TabMovesFromEditToOkToCancel) {
    gTab = {};
    ask([](HWND p) {
        gTab.prompt = p;
        gTab.seen[0] = GetDlgCtrlID(GetFocus());
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        // A second 30 ms timer is needed because the first one was killed before this action ran.
        SetTimer(nullptr, 0, 30, onTabTick);
    });
    ASSERT_EQ(gTab.step, 2);
    EXPECT_EQ(gTab.seen[0], 3) << "edit box first";
    EXPECT_EQ(gTab.seen[1], IDOK);
    EXPECT_EQ(gTab.seen[2], IDCANCEL);
}

TEST_F(Prompt, QuitTakenByItsLoopCancelsAndIsPostedAgain) {
    PromptResult r = ask([](HWND p) {
        setText(edit(p), "not accepted");
        // The quit code 7 is consumed by the prompt's loop, which treats the quit as a cancel.
        PostQuitMessage(7);
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "");
    MSG m;
    // PM_REMOVE takes the quit posted again so it cannot end a later loop in the test run.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit reaches the main loop";
    EXPECT_EQ(m.wParam, 0u) << "posted again with exit code 0";
}

TEST_F(Prompt, WorkQueueJobsRunWhileThePromptIsOpen) {
    bool ran = false;
    bool promptWasOpen = false;
    ask([&](HWND p) {
        // The job goes through the app's work queue, so it only runs if the prompt's loop also
        // dispatches the main window's queued jobs.
        app->post([&ran, &promptWasOpen, p] {
            ran = true;
            promptWasOpen = openPrompt() != nullptr;
            SendMessageW(p, WM_COMMAND, IDCANCEL, 0);
        });
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(promptWasOpen);
}

}  // namespace
}  // namespace vlm::testing_win
