// Texts and decisions for arriving messages and files.
#include "chat/incoming.h"

#include "chat/sending.h"
#include "history/display.h"
#include "net/pkt.h"
#include "platform/error.h"

namespace vlm {

std::string displayName(const Pkt& h) { return h.Nick.empty() ? h.User : h.Nick; }

std::string whoOf(const Pkt& h) {
    std::string s = displayName(h) + "  (" + h.User + " @ " + h.Host + ")";
    if (h.BC) s += kToAllMark;
    return s;
}

std::string entryTime(const Pkt& h, std::string_view now) { return h.TS.empty() ? std::string(now) : h.TS; }

std::string fileStartText(const Pkt& h) {
    return "Receiving file: " + h.Name + " (" + HumanSize(h.Size) + ") from " + h.Nick;
}

Incoming incomingMessage(const Pkt& h, std::string_view now) {
    Incoming in;
    in.key = peerKey(h.User, h.Host);
    in.label = whoOf(h);
    in.ts = entryTime(h, now);
    in.text = h.Text;
    in.title = "Message: " + displayName(h) + " (" + h.Host + ")";
    in.body = h.Text;
    return in;
}

Incoming incomingFile(const Pkt& h, std::string_view savedPath, const Error& err, std::string_view now) {
    Incoming in;
    in.key = peerKey(h.User, h.Host);
    if (err) {
        // The name as the sender announced it: nothing was saved under any other.
        in.failed = true;
        in.sysText = "File '" + h.Name + "' could not be received: " + err.text();
        in.status = "File receive error: " + h.Name;
        return in;
    }
    // The saved name can differ from the announced one (made safe, made unique).
    std::string base = baseName(savedPath);
    std::string size = HumanSize(h.Size);
    in.label = whoOf(h);
    in.ts = entryTime(h, now);
    in.text = "[FILE RECEIVED]  " + base + "   (" + size + ")\r\nSaved: " + std::string(savedPath);
    in.status = "File received: " + base + " (" + size + ") from " + displayName(h) +
                "   |   Click 'Received Files' to open";
    in.title = "File: " + displayName(h) + " (" + h.Host + ")";
    in.body = base + "  (" + size + ")";
    return in;
}

bool lookingAt(std::string_view key, std::string_view current, bool mainInFront, bool mainVisible) {
    return key == current && mainInFront && mainVisible;
}

NotifyPlan planNotify(std::string_view key, std::string_view current, bool mainInFront, bool mainVisible,
                      bool popup, bool sound) {
    NotifyPlan p;
    if (!lookingAt(key, current, mainInFront, mainVisible)) {
        p.unread = true;
        p.balloon = popup;
        // A window hidden in the tray is not flashed: the balloon is all there is.
        p.flash = mainVisible;
    }
    p.beep = sound;
    p.open = current.empty();
    return p;
}

}  // namespace vlm
