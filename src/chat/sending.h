// Sending text and files as plain logic: the sender's labels, the status and
// summary texts, the file dialog's result buffer, the checks and confirmation
// before files go out, the delivery loops of the send task, and the decision
// of adding a computer by address. The *_win32.cpp files only apply these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/targets.h"

namespace vlm {

class Error;

// Appended to a sender label when the send went to everybody.
inline constexpr std::string_view kToAllMark = "   [To All]";

// Label of the user's own entries: "You (nick)", plus the everybody mark.
std::string ownLabel(std::string_view nick, bool everybody);
// After a send to exactly one recipient (not everybody) whose chat is not the
// open one: that recipient's key, so its conversation is shown; else empty.
std::string chatToOpen(const std::vector<target>& targets, bool everybody, std::string_view current);

// ---- text ----
std::string sendingText(size_t targets);
std::string textSummary(int delivered, size_t targets, std::string_view ts);
std::string notDeliveredText(std::string_view ip, std::string_view error);

// Sends to every target in order, one after another; `failed` is told of each
// failure as it happens. Returns how many were delivered.
int deliverText(const std::vector<target>& targets, const std::function<Error(const target&)>& send,
                const std::function<void(const target&, const Error&)>& failed);

// ---- files ----
// Last element of a path, for either separator ("C:\\in\\a.txt" -> "a.txt").
std::string baseName(std::string_view path);

// The result buffer of a multi-selection file dialog: one full path, or a
// folder followed by names, each ended by a NUL, the list by an empty piece
// (or the buffer's end). Returns the full paths in the dialog's order.
std::vector<std::string> splitDialogBuffer(std::u16string_view buf);

// Looks at every path once: folders are refused, paths that cannot be
// examined dropped silently, the rest kept with their sizes added up.
struct FileCheck {
    std::vector<std::string> kept;
    std::vector<std::string> folders;
    int64_t total = 0;
};
FileCheck checkFiles(const std::vector<std::string>& paths);

std::string folderText(std::string_view path);
// "Send 3 file(s) (2.0 MB) to 1 computer(s)?" and at most eight names.
std::string confirmText(const std::vector<std::string>& kept, int64_t total, size_t targets);
// Body of the sender's entry for one file, with the size it has now (0 when
// it can no longer be examined).
std::string fileSentText(const std::string& path);
std::string fileNotDeliveredText(std::string_view path, std::string_view ip, std::string_view error);
std::string filesSummary(int ok, int failed, std::string_view ts);

struct FileTally {
    int ok = 0;
    int failed = 0;
};
// One transfer at a time: recipients in order, and for each every file in order.
FileTally deliverFiles(const std::vector<target>& targets, const std::vector<std::string>& paths,
                       const std::function<Error(const target&, const std::string& path)>& send,
                       const std::function<void(const target&, const std::string& path, const Error&)>& failed);

// ---- adding a computer by address ----
struct AddIPPlan {
    bool go = false;      // something to greet
    std::string addr;     // the typed text, trimmed, not validated
    bool added = false;   // new in the list: save the settings
};
// Adds the trimmed text to `manual` unless it holds exactly that text already.
AddIPPlan planAddIP(bool confirmed, std::string_view typed, std::optional<std::vector<std::string>>& manual);
std::string addIPStatus(std::string_view addr);

}  // namespace vlm
