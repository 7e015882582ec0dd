// A small modal window asking for one line of text.
#pragma once

#include <windows.h>

#include <string>

namespace vlm {

struct PromptResult {
    std::string text;  // as typed, not trimmed; empty when cancelled
    bool ok = false;   // accepted with "OK" or Enter
};

// Runs on the window thread; the owner is disabled while the prompt is open.
PromptResult prompt(HWND owner, const std::string& title, const std::string& label, const std::string& first);

}  // namespace vlm
