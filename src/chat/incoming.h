// What an arriving message or file becomes: the sender's labels, the history
// entry's parts, the status and balloon texts, and how loudly to tell the
// user. incoming_win32.cpp only applies these.
#pragma once

#include <string>
#include <string_view>

namespace vlm {

struct Pkt;
class Error;

// The sender's display name: Nick, or User when Nick is empty.
std::string displayName(const Pkt& h);
// Heading of an incoming entry: "Nick  (user @ host)", with "   [To All]"
// appended when the sender sent to everybody.
std::string whoOf(const Pkt& h);
// The sender's own time text, or `now` when the header carries none.
std::string entryTime(const Pkt& h, std::string_view now);
// Status line while a file arrives: "Receiving file: name (size) from nick".
std::string fileStartText(const Pkt& h);

// One arrival, ready to be written and shown.
struct Incoming {
    std::string key;         // the sender's peer key
    bool failed = false;     // a file that did not arrive: sysText only, no notify
    std::string label;       // entry heading (whoOf)
    std::string ts;          // entry time
    std::string text;        // entry body
    std::string sysText;     // system line for a failed file
    std::string status;      // status line; empty leaves it alone
    std::string title;       // balloon title
    std::string body;        // balloon text
};

Incoming incomingMessage(const Pkt& h, std::string_view now);
// savedPath is where the receiver put the file; err is set when it failed.
Incoming incomingFile(const Pkt& h, std::string_view savedPath, const Error& err, std::string_view now);

// How loudly an arrival is announced.
struct NotifyPlan {
    bool unread = false;   // count it: the user is not looking at this chat
    bool balloon = false;
    bool flash = false;
    bool beep = false;
    bool open = false;     // no chat is open: open the sender's
};

// The user is looking at a conversation only when it is the open one and the
// main window is both in front and visible.
bool lookingAt(std::string_view key, std::string_view current, bool mainInFront, bool mainVisible);
NotifyPlan planNotify(std::string_view key, std::string_view current, bool mainInFront, bool mainVisible,
                      bool popup, bool sound);

}  // namespace vlm
