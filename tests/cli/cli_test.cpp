// velmora-cli's command line, event lines, peer table and result texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "net/pkt.h"
#include "platform/error.h"

using namespace vlm;
using namespace vlm::cli;
using nlohmann::json;

namespace {

// Builds a Peer whose ID is "id-" plus the address and whose port is always 50511, so the expected
// JSON in PeersAreSortedByAddress can spell out both fields; the argument order is ip, host, user,
// nick.
Peer peer(const std::string& ip, const std::string& host, const std::string& user, const std::string& nick) {
    Peer p;
    p.IP = ip;
    p.Host = host;
    p.User = user;
    p.Nick = nick;
    p.ID = "id-" + ip;
    p.Port = 50511;
    return p;
}

}  // namespace

TEST(CliArgs, ValidCommandLines) {
    using V = std::vector<std::string>;
    // Each argument list leaves out the program name, and each lambda checks only the fields its
    // case sets. A "--help" after a command gives Help with helpFor naming that command,
    // "--nick=Bob" works like "--nick Bob", peers waits 3 seconds unless told otherwise and
    // accepts fractions, newlines around the message are trimmed, "--" makes the next word the
    // message even if it starts with dashes, and send-file keeps its paths in the order given.
    struct Case { V args; Command::Kind kind; std::function<void(const Command&)> check; } cases[] = {
        {{"--help"}, Command::Help, [](const Command& c) { EXPECT_EQ(c.helpFor, ""); }},
        {{"send", "--to", "bob", "--help"}, Command::Help, [](const Command& c) { EXPECT_EQ(c.helpFor, "send"); }},
        {{"listen"}, Command::Listen, [](const Command& c) { EXPECT_EQ(c.nick, ""); EXPECT_EQ(c.recvDir, ""); }},
        {{"listen", "--nick", "Front Desk", "--recv-dir", "/tmp/in"}, Command::Listen,
         [](const Command& c) { EXPECT_EQ(c.nick, "Front Desk"); EXPECT_EQ(c.recvDir, "/tmp/in"); }},
        {{"listen", "--nick=Bob"}, Command::Listen, [](const Command& c) { EXPECT_EQ(c.nick, "Bob"); }},
        {{"peers"}, Command::Peers, [](const Command& c) { EXPECT_EQ(c.waitSeconds, 3); }},
        {{"peers", "--wait", "0.5"}, Command::Peers, [](const Command& c) { EXPECT_EQ(c.waitSeconds, 0.5); }},
        {{"send", "--to", "bob@pc-7", "hi there"}, Command::Send,
         [](const Command& c) { EXPECT_EQ(c.to, "bob@pc-7"); EXPECT_FALSE(c.all); EXPECT_EQ(c.message, "hi there"); }},
        {{"send", "--all", "--wait", "1", "\n\nhello\n\n"}, Command::Send,
         [](const Command& c) { EXPECT_TRUE(c.all); EXPECT_EQ(c.waitSeconds, 1); EXPECT_EQ(c.message, "hello"); }},
        {{"send", "--to", "10.0.0.5", "--", "--not-an-option"}, Command::Send,
         [](const Command& c) { EXPECT_EQ(c.message, "--not-an-option"); }},
        {{"send-file", "--to", "pc-7", "a.txt", "dir/b.pdf"}, Command::SendFile,
         [](const Command& c) { EXPECT_EQ(c.paths, (std::vector<std::string>{"a.txt", "dir/b.pdf"})); }},
    };
    // ASSERT stops at the first list that fails to parse and prints its first word with the
    // reason, so later cases are not checked against an unfilled Command.
    for (const auto& c : cases) {
        Command cmd;
        std::string reason;
        ASSERT_TRUE(parseArgs(c.args, cmd, reason)) << c.args[0] << ": " << reason;
        EXPECT_EQ(cmd.kind, c.kind) << c.args[0];
        c.check(cmd);
    }
}

TEST(CliArgs, UsageErrorsHaveAOneLineReason) {
    using V = std::vector<std::string>;
    // Each list must be rejected with exactly this reason. Examples include a negative or
    // non-numeric --wait, a --to of only blanks, a message split over two arguments, a message of
    // only whitespace, and a value given to the --all flag.
    struct Case { V args; std::string reason; } cases[] = {
        {{}, "missing command"},
        {{"chat"}, "unknown command 'chat'"},
        {{"listen", "--wait", "3"}, "unknown option '--wait' for listen"},
        {{"listen", "extra"}, "unexpected argument 'extra'"},
        {{"peers", "--wait"}, "option --wait needs a value"},
        {{"peers", "--wait", "soon"}, "--wait needs a number of seconds, not 'soon'"},
        {{"peers", "--wait", "-1"}, "--wait needs a number of seconds, not '-1'"},
        {{"send", "hi"}, "give --to TEXT or --all"},
        {{"send", "--to", "a", "--all", "hi"}, "give either --to or --all, not both"},
        {{"send", "--to", "  ", "hi"}, "--to needs a name or an address"},
        {{"send", "--to", "bob"}, "missing MESSAGE"},
        {{"send", "--to", "bob", "hi", "there"}, "give the message as one argument (quote it)"},
        {{"send", "--to", "bob", " \n "}, "the message is empty"},
        {{"send", "--all=yes", "x"}, "option --all takes no value"},
        {{"send-file", "--all"}, "missing PATH"},
        {{"send-file", "--nick", "x", "--all", "a"}, "unknown option '--nick' for send-file"},
    };
    for (const auto& c : cases) {
        Command cmd;
        std::string reason;
        // The reason is streamed into the failure so the case that was unexpectedly accepted can
        // be identified.
        EXPECT_FALSE(parseArgs(c.args, cmd, reason)) << c.reason;
        EXPECT_EQ(reason, c.reason);
        // The reason has to fit on one line after the usage prefix, so no newline is allowed
        // anywhere in it.
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
}

// Each event builder returns one line of JSON. The tests compare parsed values, so key order and
// spacing are free, but a newline inside the text must be escaped rather than break the line.
TEST(CliEvents, LinesAreSingleJsonObjects) {
    Pkt h;
    h.T = "msg";
    h.ID = "abc";
    h.Host = "PC-7";
    h.User = "bob";
    h.Nick = "Bob";
    h.Port = 50511;
    h.Ver = "1.0";
    h.Text = "two\nlines <b> & \"quotes\"";
    h.TS = "05-03-2024 09:07 PM";

    json started = json::parse(startedEvent({"10.0.0.5", "192.168.1.20"}));
    EXPECT_EQ(started, json::parse(R"({"event":"started","ips":["10.0.0.5","192.168.1.20"]})"));
    EXPECT_EQ(json::parse(startedEvent({})), json::parse(R"({"event":"started","ips":[]})"));

    std::string m = messageEvent(h, "10.0.0.5");
    EXPECT_EQ(m.find('\n'), std::string::npos);
    json mj = json::parse(m);
    EXPECT_EQ(mj["event"], "message");
    EXPECT_EQ(mj["from"], "10.0.0.5");
    // The message event nests the packet exactly as encodePkt writes it, so a text with a newline,
    // a tag, an ampersand and quotes comes back unchanged.
    EXPECT_EQ(mj["header"], json::parse(encodePkt(h)));
    EXPECT_EQ(mj["header"]["text"], h.Text);

    // The same Pkt is reused as a file header: the type becomes "file", the text is cleared, and
    // the name and size are set.
    h.T = "file";
    h.Text.clear();
    h.Name = "report.pdf";
    h.Size = 1048576;
    json fs = json::parse(fileStartEvent(h, "10.0.0.5"));
    EXPECT_EQ(fs["event"], "file_start");
    EXPECT_EQ(fs["header"]["size"], 1048576);
    EXPECT_EQ(json::parse(fileProgressEvent("report.pdf", 32768, 1048576)),
              json::parse(R"({"event":"file_progress","name":"report.pdf","done":32768,"total":1048576})"));
    // A default Error() means success, which gives the saved path and an empty error field;
    // Error("EOF") gives an empty path and the error's text.
    json ok = json::parse(fileDoneEvent(h, "10.0.0.5", "/in/report (1).pdf", Error()));
    EXPECT_EQ(ok["event"], "file_done");
    EXPECT_EQ(ok["path"], "/in/report (1).pdf");
    EXPECT_EQ(ok["error"], "");
    json bad = json::parse(fileDoneEvent(h, "10.0.0.5", "", Error("EOF")));
    EXPECT_EQ(bad["path"], "");
    EXPECT_EQ(bad["error"], "EOF");
}

TEST(CliEvents, PeersAreSortedByAddress) {
    std::vector<Peer> peers = {
        peer("10.0.0.10", "C", "c", ""),
        peer("10.0.0.9", "B", "b", "Bee"),
        peer("192.168.1.2", "D", "d", ""),
        peer("10.0.0.100", "E", "e", ""),
        peer("9.255.0.1", "A", "a", ""),
    };
    json j = json::parse(peersEvent(peers));
    EXPECT_EQ(j["event"], "peers");
    std::vector<std::string> ips;
    for (auto& p : j["peers"]) ips.push_back(p["ip"]);
    EXPECT_EQ(ips, (std::vector<std::string>{"9.255.0.1", "10.0.0.9", "10.0.0.10", "10.0.0.100", "192.168.1.2"}));
    EXPECT_EQ(j["peers"][1], json::parse(R"({"ip":"10.0.0.9","host":"B","user":"b","nick":"Bee","id":"id-10.0.0.9","port":50511})"));
    EXPECT_EQ(json::parse(peersEvent({})), json::parse(R"({"event":"peers","peers":[]})"));
}

TEST(CliText, PeerTableAndResults) {
    std::string t = peerTable({peer("10.0.0.10", "PC-10", "zoë", "Zoë Z"), peer("10.0.0.9", "PC-9", "bob", "")});
    EXPECT_EQ(t,
              "IP         HOST   USER  NICK   PORT\n"
              "10.0.0.9   PC-9   bob          50511\n"
              "10.0.0.10  PC-10  zoë   Zoë Z  50511\n");
    // With no rows the header uses the header words' own widths, and a line explains that nobody
    // answered.
    EXPECT_EQ(peerTable({}), "IP  HOST  USER  NICK  PORT\n(no computer answered)\n");

    EXPECT_EQ(textResult("10.0.0.5", "bob@pc-7", Error()), "delivered to 10.0.0.5 (bob@pc-7)");
    EXPECT_EQ(textResult("10.0.0.5", "bob@pc-7", Error("receiver could not save")),
              "not delivered to 10.0.0.5 (bob@pc-7): receiver could not save");
    EXPECT_EQ(fileResult("a.pdf", "10.0.0.5", "bob@pc-7", Error("EOF")), "a.pdf: not delivered to 10.0.0.5 (bob@pc-7): EOF");
    // The bar width is 10 and 524288 of 1048576 is 50%, so 5 marks are drawn. Sizes use the
    // human-readable units.
    EXPECT_EQ(progressBar("a.bin", 524288, 1048576, 10), "[#####     ]  50%  a.bin  512 KB / 1.0 MB");
    // A total of 0 counts as complete: a full bar and 100%.
    EXPECT_EQ(progressBar("e", 0, 0, 4), "[####] 100%  e  0 bytes / 0 bytes");
    // 5 of 1000 is 0.5%, which truncates to 0, so the bar is empty.
    EXPECT_EQ(progressBar("x", 5, 1000, 4), "[    ]   0%  x  5 bytes / 1000 bytes");

    struct Case { size_t recipients; int failed; int code; } codes[] = {
        {0, 0, 1}, {1, 0, 0}, {3, 1, 2}, {2, 2, 2},
    };
    // No recipients gives 1, all delivered gives 0, and any failure gives 2, including when every
    // recipient failed.
    for (const auto& c : codes) EXPECT_EQ(sendExitCode(c.recipients, c.failed), c.code);
}

TEST(CliText, HelpNamesEveryCommand) {
    std::string all = usageText("");
    for (const char* c : {"listen", "peers", "send (--to", "send-file"}) EXPECT_NE(all.find(c), std::string::npos) << c;
    // rfind with position 0 tests that the per-command usage starts with this text.
    EXPECT_EQ(usageText("peers").rfind("usage: velmora-cli peers", 0), 0u);
}
