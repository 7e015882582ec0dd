// History files: naming, entry layout, appends and the tail read back for the
// chat pane. Portable; the window half is chat_win32.cpp.
#include "history/history.h"

#include <algorithm>

#include "app/config.h"
#include "net/transfer.h"
#include "platform/os.h"
#include "platform/text.h"

namespace vlm {

namespace {

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    for (;;) {
        size_t j = s.find(from, i);
        if (j == std::string_view::npos) break;
        out.append(s.substr(i, j - i));
        out.append(to);
        i = j + from.size();
    }
    out.append(s.substr(i));
    return out;
}

}  // namespace

std::string histFileName(std::string_view key) {
    // "@" is spelled out first so the separator survives SafeFileName; keys
    // with a slash keep only their last part, as any outside name does.
    return SafeFileName(replaceAll(key, "@", "_at_")) + ".txt";
}

std::string histPath(std::string_view key) {
    return os::joinPath(os::joinPath(appDataDir(), "history"), histFileName(key));
}

std::string formatEntry(std::string_view label, std::string_view ts, std::string_view text) {
    std::string body = replaceAll(text, "\r\n", "\n");
    body = replaceAll(body, "\n", "\r\n      ");
    std::string out;
    out.reserve(label.size() + ts.size() + body.size() + 16);
    out += '[';
    out += ts;
    out += "]  ";
    out += label;
    out += "\r\n      ";
    out += body;
    out += "\r\n\r\n";
    return out;
}

std::string systemLine(std::string_view text) {
    std::string out = "   *** ";
    out += text;
    out += " ***\r\n\r\n";
    return out;
}

std::string replaceInvalidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool inBadRun = false;
    size_t i = 0;
    while (i < s.size()) {
        size_t len = 1;
        if (validUtf8At(s, i, len)) {
            out.append(s.substr(i, len));
            inBadRun = false;
        } else if (!inBadRun) {
            out += '?';
            inBadRun = true;
        }
        i += len;
    }
    return out;
}

std::string tailText(std::string_view bytes, bool cut) {
    if (!cut) return replaceInvalidUtf8(bytes);
    size_t end = bytes.find("\r\n\r\n");
    // The tail lies inside one entry (longer than the limit): show it from the
    // cut. An empty line that merely closes the tail counts as none, or such an
    // entry would vanish behind the older-history line.
    if (end == std::string_view::npos || end + 4 == bytes.size()) return replaceInvalidUtf8(bytes);
    std::string out(kOlderHistoryLine);
    out += bytes.substr(end + 4);
    return replaceInvalidUtf8(out);
}

std::string readTail(const std::string& path, int64_t limit, int64_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    Error err;
    os::File f = os::File::open(path, os::OpenMode::Read, err);
    if (err || !f) return {};
    int64_t size = 0;
    if (f.size(size)) return {};
    if (limit < 0) limit = 0;
    int64_t start = size > limit ? size - limit : 0;
    if (start > 0 && f.seek(start)) return {};

    // Read no more than the size seen above: a file that grows meanwhile
    // must not push the read past the limit.
    std::string bytes;
    bytes.resize(static_cast<size_t>(size - start));
    size_t have = 0;
    while (have < bytes.size()) {
        size_t got = 0;
        if (f.read(bytes.data() + have, bytes.size() - have, got) || got == 0) break;
        have += got;
    }
    bytes.resize(have);
    if (bytesRead) *bytesRead = static_cast<int64_t>(have);
    f.close();
    return tailText(bytes, start > 0);
}

std::mutex& historyMutex() {
    static std::mutex mu;
    return mu;
}

void appendHistory(std::mutex& mu, std::string_view key, std::string_view entry) {
    const std::string path = histPath(key);
    std::lock_guard<std::mutex> lock(mu);
    // Lost silently when the folder is missing, the disk full or access denied.
    (void)os::appendFile(path, entry);
}

void appendHistory(std::string_view key, std::string_view entry) { appendHistory(historyMutex(), key, entry); }

}  // namespace vlm
