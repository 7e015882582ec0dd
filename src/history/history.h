// Per-peer history files: their names, the entry layout, appending an entry
// and reading the end of a file back for the chat pane.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace vlm {

// Bytes of a history file shown when a conversation is opened (96 KiB).
inline constexpr int64_t kTailLimit = 98304;
// Put in front of a tail that does not start at the beginning of its file.
inline constexpr std::string_view kOlderHistoryLine =
    "   *** (older history: Menu > Open Chat History Folder) ***\r\n\r\n";

// File name of a peer key's history: "frontdesk@pc-07" -> "frontdesk_at_pc-07.txt".
std::string histFileName(std::string_view key);
// Full path of the key's history file in the data folder's "history" folder
// (created on the way).
std::string histPath(std::string_view key);

// "[ts]  label\r\n      line\r\n      line\r\n\r\n": every CRLF or lone LF of the
// text starts a new indented line; a lone CR stays as it is.
std::string formatEntry(std::string_view label, std::string_view ts, std::string_view text);
// "   *** text ***\r\n\r\n", the one-line notes of the chat pane.
std::string systemLine(std::string_view text);

// Every run of bytes that is not valid UTF-8 becomes one "?".
std::string replaceInvalidUtf8(std::string_view s);
// The text shown for bytes read from offset `cut` of a file (cut > 0: the
// reading began inside the file): aligned to the next entry boundary with the
// older-history line in front, invalid UTF-8 shown as "?".
std::string tailText(std::string_view bytes, bool cut);
// At most the last `limit` bytes of the file as tailText; empty when the file
// cannot be opened. bytesRead, when given, receives the number of bytes read.
std::string readTail(const std::string& path, int64_t limit, int64_t* bytesRead = nullptr);

// The file half of adding an entry: open, append in one write, close, all
// under mu so entries of two threads never interleave. Failures are dropped.
void appendHistory(std::mutex& mu, std::string_view key, std::string_view entry);
// The same under the process-wide history lock (programs without an App).
void appendHistory(std::string_view key, std::string_view entry);
std::mutex& historyMutex();

}  // namespace vlm
