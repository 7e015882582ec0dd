// Program entry: everything happens in runMessenger.
#include <windows.h>

#include "app/app_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return vlm::runMessenger(GetCommandLineW()); }
