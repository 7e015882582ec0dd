// Texts, checks and delivery loops of sending text and files, and the
// decision of adding a computer by address.
#include "chat/sending.h"

#include "history/display.h"
#include "platform/error.h"
#include "platform/os.h"
#include "platform/text.h"

namespace vlm {

std::string ownLabel(std::string_view nick, bool everybody) {
    std::string s = "You (" + std::string(nick) + ")";
    if (everybody) s += kToAllMark;
    return s;
}

// Returns empty for a send to everybody, to zero or several recipients, or to the chat already
// open. An empty list fails the size test, so targets[0] is never read. Example: one target "bob"
// while current is "" gives "bob".
std::string chatToOpen(const std::vector<target>& targets, bool everybody, std::string_view current) {
    if (everybody || targets.size() != 1 || targets[0].key == current) return {};
    return targets[0].key;
}

std::string sendingText(size_t targets) { return "Sending... (" + std::to_string(targets) + ")"; }

std::string textSummary(int delivered, size_t targets, std::string_view ts) {
    return "Message mokalyo: " + std::to_string(delivered) + " / " + std::to_string(targets) + "   (" +
           std::string(ts) + ")";
}

std::string notDeliveredText(std::string_view ip, std::string_view error) {
    return "Message not delivered (" + std::string(ip) + "): " + std::string(error);
}

// Sends one target at a time, in order. Each failure is reported through `failed` before the next
// send starts. An empty list returns 0 without calling either function.
int deliverText(const std::vector<target>& targets, const std::function<Error(const target&)>& send,
                const std::function<void(const target&, const Error&)>& failed) {
    int ok = 0;
    for (const target& t : targets) {
        Error err = send(t);
        if (err)
            failed(t, err);
        else
            ++ok;
    }
    return ok;
}

// Trailing separators are stripped first, so "C:\in\" gives "in" rather than an empty name. A path
// made only of separators gives "".
std::string baseName(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Example: "C:\dir", NUL, "a.txt", NUL, "b.txt", NUL, NUL splits into three pieces. These become
// "C:\dir\a.txt" and "C:\dir\b.txt". A buffer that starts with NUL yields nothing.
std::vector<std::string> splitDialogBuffer(std::u16string_view buf) {
    std::vector<std::string> pieces;
    size_t i = 0;
    while (i < buf.size()) {
        size_t end = buf.find(u'\0', i);
        if (end == std::u16string_view::npos) end = buf.size();
        if (end == i) break;  // two NULs in a row end the list
        pieces.push_back(utf16ToUtf8(buf.substr(i, end - i)));
        i = end + 1;
    }
    // A single piece is already the full path of the one file chosen.
    if (pieces.size() <= 1) return pieces;
    // Folder first, then names in it. The dialog gives "C:\" for a drive's
    // root, which already ends in a separator; don't double it.
    const std::string& dir = pieces[0];
    bool sep = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
    std::vector<std::string> paths;
    paths.reserve(pieces.size() - 1);
    for (size_t k = 1; k < pieces.size(); ++k) paths.push_back(sep ? dir + pieces[k] : dir + '\\' + pieces[k]);
    return paths;
}

// A non-zero result from statPath means the path could not be examined, and that path is skipped.
// A path listed twice is kept twice and its size counted twice.
FileCheck checkFiles(const std::vector<std::string>& paths) {
    FileCheck c;
    for (const std::string& p : paths) {
        os::FileInfo info;
        if (os::statPath(p, info)) continue;
        if (info.isDir) {
            c.folders.push_back(p);
            continue;
        }
        c.kept.push_back(p);
        c.total += info.size;
    }
    return c;
}

std::string folderText(std::string_view path) {
    return "A folder cannot be sent directly:\n" + std::string(path) +
           "\n\nPlease zip the folder and send the zip file (Right click > Send to > Compressed (zipped) folder).";
}

// With ten files, eight names are listed, followed by "... and 2 more". With exactly eight, all
// are listed and no tail is added.
std::string confirmText(const std::vector<std::string>& kept, int64_t total, size_t targets) {
    constexpr size_t kShown = 8;
    std::string list;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i == kShown) {
            list += "\n ... and " + std::to_string(kept.size() - kShown) + " more";
            break;
        }
        list += "\n - " + baseName(kept[i]);
    }
    return "Send " + std::to_string(kept.size()) + " file(s) (" + HumanSize(total) + ") to " +
           std::to_string(targets) + " computer(s)?\n" + list;
}

std::string fileSentText(const std::string& path) {
    os::FileInfo info;
    // A file that can no longer be examined shows size 0.
    int64_t size = os::statPath(path, info) ? 0 : info.size;
    return "[FILE SENT]  " + baseName(path) + "   (" + HumanSize(size) + ")";
}

std::string fileNotDeliveredText(std::string_view path, std::string_view ip, std::string_view error) {
    return "File '" + baseName(path) + "' not delivered (" + std::string(ip) + "): " + std::string(error);
}

std::string filesSummary(int ok, int failed, std::string_view ts) {
    return "Files sent: " + std::to_string(ok) + " successful, " + std::to_string(failed) + " failed   (" +
           std::string(ts) + ")";
}

// Makes targets × paths sends, so ok + failed always equals that product. Example: 2 recipients
// and 3 files give 6 sends.
FileTally deliverFiles(const std::vector<target>& targets, const std::vector<std::string>& paths,
                       const std::function<Error(const target&, const std::string& path)>& send,
                       const std::function<void(const target&, const std::string& path, const Error&)>& failed) {
    FileTally t;
    for (const target& to : targets) {
        for (const std::string& p : paths) {
            Error err = send(to, p);
            if (err) {
                failed(to, p, err);
                ++t.failed;
            } else {
                ++t.ok;
            }
        }
    }
    return t;
}

// When not confirmed, or when the trimmed text is empty, go stays false and `manual` is left
// untouched. Otherwise an absent list is created first.
AddIPPlan planAddIP(bool confirmed, std::string_view typed, std::optional<std::vector<std::string>>& manual) {
    AddIPPlan plan;
    if (!confirmed) return plan;
    plan.addr = trimSpace(typed);
    if (plan.addr.empty()) return plan;
    plan.go = true;
    if (!manual) manual.emplace();
    // The comparison is exact, after trimming only. A repeat returns go true with added false, so
    // nothing needs saving.
    for (const std::string& a : *manual)
        if (a == plan.addr) return plan;
    manual->push_back(plan.addr);
    plan.added = true;
    return plan;
}

std::string addIPStatus(std::string_view addr) {
    return std::string(addr) + ": request sent. If Messenger is running there, it will appear in the list.";
}

}  // namespace vlm
