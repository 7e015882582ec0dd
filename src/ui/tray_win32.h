// The tray record's balloon fields, kept apart so they can be checked without
// the shell.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace vlm {

// NIF_INFO, the cut text and title, NIIF_INFO and the 10-second time-out, on
// top of the record given (the tray record of the main window).
void fillBalloon(NOTIFYICONDATAW& nid, const std::string& title, const std::string& text);

}  // namespace vlm
