// The first start: two questions, about starting with Windows and about the
// firewall, asked once in the life of the settings file.
#include <windows.h>

#include "app/app_win32.h"
#include "system/system_win32.h"
#include "ui/winhelp_win32.h"

namespace vlm {

namespace {

constexpr const char* kTitle = "Velmora LAN Messenger";
constexpr const char* kAskAutoStart =
    "Start Velmora LAN Messenger automatically when Windows starts?\n"
    "(You can change this later from the Settings menu.)";
constexpr const char* kAskFirewall =
    "To exchange messages and files with other computers, Messenger must be allowed in Windows Firewall.\n\n"
    "Allow it now? (Windows will ask for admin permission - click 'Yes'.)";

}  // namespace

void App::firstRunQuestions() {
    if (cfg.FirstRun) return;
    // Saved before asking: the questions come at most once, whatever the
    // answers, even when the program is ended while one is open.
    cfg.FirstRun = true;
    cfg.save();

    if (msgBox(hwnd, kAskAutoStart, kTitle, MB_YESNO | MB_ICONQUESTION) == IDYES) setAutoStart(true);
    if (msgBox(hwnd, kAskFirewall, kTitle, MB_YESNO | MB_ICONQUESTION) == IDYES) allowFirewall(hwnd);
    updateMenuChecks();
}

}  // namespace vlm
