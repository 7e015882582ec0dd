// The chat pane: entries appended to the history file and, for the open
// conversation, to the pane; system lines; opening a conversation.
#include "app/app_win32.h"
#include "history/history.h"
#include "ui/winhelp_win32.h"

namespace vlm {

void App::addEntry(const std::string& key, const std::string& entry) {
    appendHistory(histMu, key, entry);
    // Shown even when the file write failed; the key must match exactly.
    if (key == current) appendChat(entry);
}

void App::appendChat(const std::string& text) {
    // A NUL would end the text handed to the edit control, and u16 turns a
    // text holding one into a lone "?". Each NUL shows as "?" instead, so one
    // such message cannot blank a whole history tail.
    std::string shown = text;
    for (char& c : shown)
        if (c == '\0') c = '?';
    const int len = GetWindowTextLengthW(hChat);
    sendMsg(hChat, EM_SETSEL, static_cast<WPARAM>(len), static_cast<LPARAM>(len));
    std::wstring w = u16(shown);
    sendMsg(hChat, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(w.c_str()));
    sendMsg(hChat, EM_SCROLLCARET, 0, 0);
}

void App::sysLine(const std::string& key, const std::string& text) {
    const std::string line = systemLine(text);
    if (key.empty()) appendChat(line);  // shown now, never saved
    else addEntry(key, line);
}

void App::openChat(const std::string& key, bool fillTo) {
    current = key;
    unread.erase(key);
    setText(hChatLbl, "Chat:  " + labelOf(key));
    setText(hChat, "");
    appendChat(readTail(histPath(key), kTailLimit));
    if (fillTo) {
        const row* last = nullptr;  // one computer heard on two addresses: the last row
        for (const row& r : rows)
            if (r.key == key) last = &r;
        if (last) setText(hTo, last->user + "@" + last->host);
    }
    listSig.clear();
    refreshList();
}

}  // namespace vlm
