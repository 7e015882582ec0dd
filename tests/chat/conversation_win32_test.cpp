// Conversations in a real main window: arrivals from other copies, choosing
// recipients with its boxes, sending text and files to copies listening on
// loopback addresses of their own, and what the histories and the status line
// say afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_win32.h"
#include "chat/box_answer_win32.h"
#include "history/history.h"
#include "net/net.h"
#include "platform/os.h"
#include "platform/socket.h"
#include "ui/mainwnd_fixture_win32.h"

using namespace vlm;
using namespace std::chrono_literals;
using vlm::testing_win::MainWindowTest;
using vlm::testing_win::freshDir;
using vlm::testing_win::pump;
using vlm::testing_win::readAll;

namespace {

// The listener is bound to port 0, so the system hands out any free port, and only that number is
// returned. The port is known to be free only at that moment; some other socket could take it
// before a copy binds it. If listening fails, the test is marked failed but the function still
// returns whatever port() gives.
int freeTcpPort(const std::string& ip) {
    Error e;
    sock::TcpListener l = sock::TcpListener::listen(ip, 0, e);
    EXPECT_FALSE(e) << e.text();
    return l.port();
}
// This is the UDP counterpart of freeTcpPort. It has the same port-0 choice, the same window in
// which the port could be taken, and the same behaviour on failure.
int freeUdpPort(const std::string& ip) {
    Error e;
    sock::UdpSocket u = sock::UdpSocket::bind(ip, 0, e);
    EXPECT_FALSE(e) << e.text();
    return u.port();
}

// Ports of their own on a loopback address, and no announcement that could
// leave it: no broadcast, no interfaces.
NetOptions loopOptions(const std::string& ip) {
    NetOptions o;
    o.bindIP = ip;
    // Each call picks both ports afresh. Two copies on different loopback addresses therefore
    // never share a port number by design, only by chance.
    o.udpPort = freeUdpPort(ip);
    o.tcpPort = freeTcpPort(ip);
    o.limitedBroadcast = "";
    o.interfaces = [] { return std::vector<sock::Interface>{}; };
    return o;
}

// Another copy of the program, reduced to its network object.
struct Other {
    // The std::mutex member makes Other neither copyable nor movable. That keeps valid the this
    // pointer captured by every callback installed below.
    Other(const std::string& ip, const std::string& user, const std::string& host, const std::string& nick)
        : ip(ip), user(user), host(host), nick(nick), recv(freshDir("recv")) {
        NetOptions o = loopOptions(ip);
        // The id is "id-" plus the address, so each Other in one test gets a distinct id as long
        // as their addresses differ.
        net = std::make_unique<Net>("id-" + ip, host, user, o);
        // Nick and RecvDir read the members at call time, so later changes to nick or recv affect
        // what is sent and where files land.
        net->Nick = [this] { return this->nick; };
        net->RecvDir = [this] { return recv; };
        // The message and file callbacks are invoked by Net, while messages() and received() read
        // from the test thread. Both sides therefore take mu.
        net->Ev.Message = [this](const Pkt& h, const std::string&) {
            std::lock_guard<std::mutex> lock(mu);
            msgs.push_back(h);
        };
        net->Ev.FileDone = [this](const Pkt& h, const std::string&, const std::string& path, const Error& err) {
            std::lock_guard<std::mutex> lock(mu);
            // A successful receive is recorded as its saved path and a failed one as "error:" plus
            // the announced name. received().size() counts both, so tests that check the size
            // count failures too.
            files.push_back(err ? "error:" + h.Name : path);
        };
        // A failed Start only records a test failure. The object is still built, and the
        // destructor still calls Stop.
        Error e = net->Start();
        EXPECT_FALSE(e) << e.text();
    }
    ~Other() { net->Stop(); }

    int port() const { return net->options().tcpPort; }
    // The tests also spell such keys out by hand, as "dave@pc-4" for user dave on PC-4. They rely
    // on the form peerKey produces for the pair.
    std::string key() const { return peerKey(user, host); }
    Pkt hello() const {
        // This is this copy's own "hello" packet. list() feeds it to the window's peer table, so
        // the window knows the copy without any UDP announcement.
        Pkt p = net->me("hello");
        return p;
    }
    // A copy is returned under the lock, so the caller can read it while deliveries keep arriving.
    std::vector<Pkt> messages() {
        std::lock_guard<std::mutex> lock(mu);
        return msgs;
    }
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> lock(mu);
        return files;
    }

    std::string ip, user, host, nick, recv;
    std::unique_ptr<Net> net;
    std::mutex mu;
    std::vector<Pkt> msgs;
    std::vector<std::string> files;
};

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

class ConversationTest : public MainWindowTest {
protected:
    void SetUp() override {
        // If the base fixture failed fatally there is no usable window, so the rest of SetUp is
        // skipped.
        MainWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // This window's own copy listens on 127.0.0.1; the others elsewhere in 127/8.
        app->net = std::make_unique<Net>("0123456789abcdef0123456789abcdef", "PC-3", "ana", loopOptions("127.0.0.1"));
        // The callbacks are wired only after app->net has been replaced, so they attach to the
        // loopback Net. Start comes last, so nothing can arrive before RecvDir and the events are
        // in place.
        app->wireNetCallbacks();
        myRecv = freshDir("myrecv");
        app->net->RecvDir = [d = myRecv] { return d; };
        app->installEvents();
        Error e = app->net->Start();
        ASSERT_FALSE(e) << e.text();
        setText(app->hStatus, "");  // the window starts with the maker's line there
    }
    void TearDown() override {
        // The network is stopped before the base fixture tears the window down.
        app->net->Stop();
        MainWindowTest::TearDown();
    }

    // Runs the window's messages until cond holds or the time is up.
    bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit = 20s) {
        // The condition is polled about every 10 ms, with the window's messages pumped between
        // checks. The return is false once the limit passes. Passing a condition that is never
        // true just pumps for the whole limit, which is how tests wait to see that nothing more
        // happens.
        auto end = std::chrono::steady_clock::now() + limit;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pump();
            std::this_thread::sleep_for(10ms);
        }
        // One more pump after success lets the window handle messages posted by the very step that
        // made the condition true.
        pump();
        return true;
    }

    void list(const Other& o) { app->net->touchPeer(o.hello(), o.ip); }
    std::string history(const std::string& key) { return readAll(histPath(key)); }
    std::string status() { return getText(app->hStatus); }
    void tickAll(bool on) { sendMsg(app->hBC, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

    std::string myRecv;
};

// File i holds size+i copies of the letter 'a'+i. With size 100, doc7.txt is 107 bytes of 'h', and
// the ten files total 101+…+110 = 1055 bytes.
std::vector<std::string> makeFiles(const std::string& dir, int n, size_t size) {
    std::vector<std::string> paths;
    for (int i = 1; i <= n; ++i) {
        std::string p = os::joinPath(dir, "doc" + std::to_string(i) + ".txt");
        EXPECT_FALSE(os::writeFile(p, std::string(size + i, static_cast<char>('a' + i))));
        paths.push_back(p);
    }
    return paths;
}

}  // namespace

TEST_F(ConversationTest, FirstMessageOpensTheSendersChatOthersCountAsUnread) {
    Other bob("127.0.0.2", "bob", "PC-7", "Bob"), carol("127.0.0.3", "carol", "PC-9", "");
    list(bob);
    list(carol);
    ASSERT_TRUE(app->current.empty());

    // The arguments are the window copy's address, its port, the text, the sender's timestamp and
    // the to-all flag. A returned Error that tests false means the send went out.
    ASSERT_FALSE(bob.net->SendText("127.0.0.1", app->net->options().tcpPort, "hello\nthere", "01-02-2024 10:00 AM", true));
    ASSERT_TRUE(pumpUntil([&] { return app->current == bob.key(); }));
    EXPECT_EQ(history(bob.key()), formatEntry("Bob  (bob @ PC-7)   [To All]", "01-02-2024 10:00 AM", "hello\nthere"));
    // Opening the chat cleared the count the arrival had added.
    EXPECT_EQ(app->unread.count(bob.key()), 0u);
    EXPECT_TRUE(contains(getText(app->hChat), "hello"));

    // Another computer while Bob's chat is open: counted, chat not switched.
    ASSERT_FALSE(carol.net->SendText("127.0.0.1", app->net->options().tcpPort, "hi", "", false));
    // Here operator[] inserts a zero entry while Carol's message is still on its way. The poll
    // then waits for it to reach 1.
    ASSERT_TRUE(pumpUntil([&] { return app->unread[carol.key()] == 1; }));
    EXPECT_EQ(app->current, bob.key());
    std::string h = history(carol.key());
    // Carol sent no timestamp and has an empty nick. The header is stamped on arrival and shows
    // her user name in the nick's place.
    EXPECT_TRUE(contains(h, "]  carol  (carol @ PC-9)\r\n      hi\r\n\r\n")) << h;  // stamped here, no [To All]
    EXPECT_FALSE(contains(getText(app->hChat), "hi\r\n"));
}

TEST_F(ConversationTest, FilesArriveOrFailWithoutBeingCounted) {
    Other bob("127.0.0.2", "bob", "PC-7", "Bob");
    app->current = "somebody@else";  // a chat is open, so nothing opens by itself
    std::string dir = freshDir("src");
    std::string p = os::joinPath(dir, "report.pdf");
    ASSERT_FALSE(os::writeFile(p, std::string(3000, 'r')));
    // report.pdf and report (1).pdf already exist, so the arriving file has to be saved under the
    // next free name, report (2).pdf. Its 3000 bytes are shown as 3 KB.
    ASSERT_FALSE(os::writeFile(os::joinPath(myRecv, "report.pdf"), "already here"));
    ASSERT_FALSE(os::writeFile(os::joinPath(myRecv, "report (1).pdf"), "and this one"));

    ASSERT_FALSE(bob.net->SendFile("127.0.0.1", app->net->options().tcpPort, p, "", false, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return app->unread[bob.key()] == 1; }));
    const std::string saved = os::joinPath(myRecv, "report (2).pdf");
    EXPECT_TRUE(contains(history(bob.key()), "]  Bob  (bob @ PC-7)\r\n      [FILE RECEIVED]  report (2).pdf   (3 KB)\r\n"
                                             "      Saved: " + saved + "\r\n\r\n"))
        << history(bob.key());
    EXPECT_EQ(status(), "File received: report (2).pdf (3 KB) from Bob   |   Click 'Received Files' to open");

    // A header announcing more bytes than ever come: the receive fails.
    Error e;
    sock::TcpConn c = sock::TcpConn::dial("127.0.0.1", app->net->options().tcpPort, 5s, e);
    ASSERT_FALSE(e) << e.text();
    // The header comes from Bob's own me(), so the failure is filed under Bob's key. Only 16 bytes
    // follow a header that announces 1000, and the connection is then closed.
    Pkt h = bob.net->me("file");
    h.Name = "x.zip";
    h.Size = 1000;
    std::string line = encodePkt(h) + "\nonly a few bytes";
    size_t wrote = 0;
    ASSERT_FALSE(c.write(line.data(), line.size(), wrote));
    c.close();
    ASSERT_TRUE(pumpUntil([&] { return status() == "File receive error: x.zip"; }));
    EXPECT_TRUE(contains(history(bob.key()), "   *** File 'x.zip' could not be received: ")) << history(bob.key());
    EXPECT_EQ(app->unread[bob.key()], 1);  // the failure did not count
}

TEST_F(ConversationTest, NobodyToSendToShowsItsBoxAndSendsNothing) {
    struct Case {
        bool all;
        const char* to;
        const char* text;
        UINT icon;
    } cases[] = {
        {false, "", "Type a Computer Name or User Name in 'To', or select a user from the list.\n"
                    "(To send to everyone, tick 'Send to All'.)", MB_ICONINFORMATION},
        {false, "  \t ", "Type a Computer Name or User Name in 'To', or select a user from the list.\n"
                         "(To send to everyone, tick 'Send to All'.)", MB_ICONINFORMATION},
        {true, "bob", "No computer is online right now.", MB_ICONINFORMATION},
        {false, "no-such-computer.invalid",
         "No computer or user named 'no-such-computer.invalid' was found.\n\nPlease check:\n"
         " - Is Messenger running on the other computer?\n"
         " - Are both computers on the same network (LAN)?\n"
         " - Is Messenger allowed in the Firewall?", MB_ICONWARNING},
    };
    // Each case gets its own BoxAnswerer. The default answer is OK, or No for a yes/no box, and
    // the answerer's thread stops when the iteration ends.
    for (const auto& c : cases) {
        test::BoxAnswerer boxes;
        // With Send to All ticked and no peer listed, the typed To text plays no part. The box
        // only says that nobody is online.
        tickAll(c.all);
        setText(app->hTo, c.to);
        setText(app->hIn, "  the message  ");
        app->sendText();
        ASSERT_TRUE(pumpUntil([&] { return !boxes.seen().empty(); })) << c.to;
        if (c.icon == MB_ICONWARNING) {  // the lookup's box: the search text is cleared after it
            EXPECT_TRUE(pumpUntil([&] { return status().empty(); })) << status();
        }
        // The extra 200 ms of pumping gives any second box time to appear, so the count of one
        // below is meaningful.
        pumpUntil([] { return false; }, 200ms);
        auto seen = boxes.seen();
        ASSERT_EQ(seen.size(), 1u) << c.to;
        EXPECT_EQ(seen[0].text, c.text);
        EXPECT_EQ(seen[0].title, "Velmora LAN Messenger");
        EXPECT_EQ(seen[0].icon, c.icon) << c.to;
        EXPECT_EQ(getText(app->hIn), "  the message  ") << c.to;  // kept for another try
        EXPECT_TRUE(app->current.empty()) << c.to;
    }
}

TEST_F(ConversationTest, TextToEverybodyReportsTheDeadOneAndCounts) {
    Other bob("127.0.0.2", "bob", "PC-7", "Bob"), carol("127.0.0.3", "carol", "PC-9", "Carol");
    list(bob);
    list(carol);
    // Dave's port was free at the moment it was picked, and nothing listens there afterwards. He
    // stays in the table, but delivery to him fails.
    Pkt gone = bob.hello();  // a copy that was heard and has since died without a goodbye
    gone.User = "dave";
    gone.Host = "PC-4";
    gone.Port = freeTcpPort("127.0.0.4");
    app->net->touchPeer(gone, "127.0.0.4");

    tickAll(true);
    setText(app->hTo, "somebody typed here");
    // Leading blank lines and trailing blanks are dropped from what is sent. The blank line inside
    // is kept, and in the history it becomes an indented empty line.
    setText(app->hIn, "\r\n\r\n  Lunch at one?\r\n\r\nBring cups.  \r\n ");
    app->sendText();
    // The count of recipients is shown as soon as sendText returns, before any delivery has
    // finished.
    EXPECT_EQ(status(), "Sending... (3)");
    EXPECT_EQ(getText(app->hIn), "");
    // Every history has the entry before anything has been delivered.
    const std::string want = "Lunch at one?\r\n\r\nBring cups.";
    for (const std::string& k : {bob.key(), carol.key(), std::string("dave@pc-4")})
        EXPECT_TRUE(contains(history(k), "]  You (Ana)   [To All]\r\n      Lunch at one?\r\n      \r\n      Bring cups.\r\n\r\n"))
            << k << ": " << history(k);

    ASSERT_TRUE(pumpUntil([&] { return contains(status(), "Message mokalyo"); }));
    // Two of the three recipients took the message; Dave's failure makes up the difference.
    EXPECT_TRUE(contains(status(), "Message mokalyo: 2 / 3   (")) << status();
    for (Other* o : {&bob, &carol}) {
        auto got = o->messages();
        ASSERT_EQ(got.size(), 1u) << o->user;
        EXPECT_EQ(got[0].Text, want);
        EXPECT_TRUE(got[0].BC);
        EXPECT_EQ(got[0].Nick, "Ana");
        // The sender's history carries the same time as the header.
        EXPECT_TRUE(contains(history(o->key()), "[" + got[0].TS + "]  You (Ana)   [To All]")) << o->user;
        EXPECT_FALSE(contains(history(o->key()), "***")) << o->user;
    }
    EXPECT_TRUE(contains(history("dave@pc-4"), "   *** Message not delivered (127.0.0.4): ")) << history("dave@pc-4");
    EXPECT_TRUE(app->current.empty());  // a send to everybody opens no chat
}

TEST_F(ConversationTest, TextToANamedComputerOpensItsChat) {
    Other bob("127.0.0.2", "bob", "PC-7", "Bob");
    list(bob);
    tickAll(false);
    // The padded, upper-case text still selects Bob's entry, as the current chat shows right after
    // the call.
    setText(app->hTo, "  BOB  ");
    setText(app->hIn, "one line");
    app->sendText();
    EXPECT_EQ(app->current, bob.key());
    ASSERT_TRUE(pumpUntil([&] { return contains(status(), "Message mokalyo"); }));
    EXPECT_TRUE(contains(status(), "Message mokalyo: 1 / 1   (")) << status();
    ASSERT_EQ(bob.messages().size(), 1u);
    EXPECT_FALSE(bob.messages()[0].BC);
    EXPECT_EQ(history(bob.key()), formatEntry("You (Ana)", bob.messages()[0].TS, "one line"));
    EXPECT_EQ(getText(app->hTo), "  BOB  ");  // the To box is left as typed
}

TEST_F(ConversationTest, TextToAnAddressNobodyListsIsLookedUp) {
    // Not in the table: found through the lookup, sent to the transfer port
    // (nothing listens there for this test's copy), filed under the typed text.
    setText(app->hTo, "127.0.0.2");
    setText(app->hIn, "are you there?");
    app->sendText();
    EXPECT_EQ(status(), "Searching for '127.0.0.2'...");
    EXPECT_EQ(getText(app->hIn), "are you there?");  // kept while the lookup runs
    ASSERT_TRUE(pumpUntil([&] { return contains(status(), "Message mokalyo"); }));
    EXPECT_EQ(getText(app->hIn), "");

    // A draft typed while a lookup runs is the user's next message: it stays.
    setText(app->hIn, "first");
    // A second lookup starts for "first". The draft typed afterwards must survive its completion
    // and must not be sent.
    app->sendText();
    setText(app->hIn, "second, typed meanwhile");
    ASSERT_TRUE(pumpUntil([&] { return contains(history("127.0.0.2"), "      first\r\n"); }));
    EXPECT_EQ(getText(app->hIn), "second, typed meanwhile");
    EXPECT_FALSE(contains(history("127.0.0.2"), "second"));
    EXPECT_TRUE(contains(status(), "Message mokalyo: ")) << status();
    EXPECT_EQ(app->current, "127.0.0.2");
    std::string h = history("127.0.0.2");
    EXPECT_TRUE(contains(h, "]  You (Ana)\r\n      are you there?\r\n\r\n")) << h;
}

TEST_F(ConversationTest, TenFilesToTwoComputersAskFirstAndCountTwenty) {
    // Both copies share the user name bob on different computers. Typing "bob" reaches both, so
    // ten files make twenty sends.
    Other bob("127.0.0.2", "bob", "PC-7", "Bob"), bob2("127.0.0.3", "bob", "PC-8", "Bob");
    list(bob);
    list(bob2);
    std::vector<std::string> files = makeFiles(freshDir("ten"), 10, 100);
    // Every yes/no box is answered Yes and any other box OK, so the send goes ahead.
    test::BoxAnswerer boxes([](const test::Box& b) { return b.yesNo ? IDYES : IDOK; });
    setText(app->hTo, "bob");  // one user name, two computers
    app->sendFiles(files, false);

    ASSERT_TRUE(pumpUntil([&] { return contains(status(), "Files sent:"); }, 60s));
    EXPECT_TRUE(contains(status(), "Files sent: 20 successful, 0 failed   (")) << status();
    auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].yesNo);
    EXPECT_EQ(seen[0].icon, static_cast<UINT>(MB_ICONQUESTION));
    std::string list8;
    for (int i = 1; i <= 8; ++i) list8 += "\n - doc" + std::to_string(i) + ".txt";
    // The question lists at most eight names and then counts the rest. The 1055 bytes are shown as
    // 1 KB.
    EXPECT_EQ(seen[0].text, "Send 10 file(s) (1 KB) to 2 computer(s)?\n" + list8 + "\n ... and 2 more");
    for (Other* o : {&bob, &bob2}) {
        EXPECT_EQ(o->received().size(), 10u) << o->host;
        std::string h = history(o->key());
        for (int i = 1; i <= 10; ++i)
            EXPECT_TRUE(contains(h, "  [FILE SENT]  doc" + std::to_string(i) + ".txt   (" + std::to_string(100 + i) +
                                        " bytes)\r\n"))
                << o->host << " " << i;
        std::string sent;
        ASSERT_FALSE(os::readFile(os::joinPath(o->recv, "doc7.txt"), sent));
        EXPECT_EQ(sent, std::string(107, 'h'));
    }
    EXPECT_TRUE(app->current.empty());  // two recipients: no chat opened
}

TEST_F(ConversationTest, NoAnswerYesSendsNothing) {
    Other bob("127.0.0.2", "bob", "PC-7", "Bob");
    list(bob);
    std::vector<std::string> files = makeFiles(freshDir("no"), 1, 10);
    test::BoxAnswerer boxes([](const test::Box&) { return IDNO; });
    setText(app->hTo, "PC-7");
    // Here the second argument is true, and the question is asked even though only one computer is
    // chosen. Answering No must leave no history, no file and no status.
    app->sendFiles(files, true);  // dropped: asked even for one computer
    ASSERT_TRUE(pumpUntil([&] { return boxes.seen().size() == 1; }));
    pumpUntil([] { return false; }, 300ms);
    // The single file is 10+1 bytes.
    EXPECT_EQ(boxes.seen()[0].text, "Send 1 file(s) (11 bytes) to 1 computer(s)?\n\n - doc1.txt");
    EXPECT_EQ(history(bob.key()), "");
    EXPECT_TRUE(bob.received().empty());
    EXPECT_EQ(status(), "");  // nothing was started
}

TEST_F(ConversationTest, DroppedFolderIsRefusedAndAFileGoneDuringTheQuestionFails) {
    Other bob("127.0.0.2", "bob", "PC-7", "Bob");
    list(bob);
    std::string dir = freshDir("drop");
    std::vector<std::string> files = makeFiles(dir, 2, 2000);
    std::string folder = os::joinPath(dir, "Projects");
    ASSERT_FALSE(os::makeDirs(folder));
    // The decider runs on the answerer's thread while the box is open. doc2 is removed after the
    // send was confirmed but before it is read.
    test::BoxAnswerer boxes([&](const test::Box& b) {
        if (!b.yesNo) return IDOK;
        os::removeFile(files[1]);  // gone while the question is on screen
        return IDYES;
    });
    setText(app->hTo, "bob@pc-7");
    // The folder gets its own warning box before the question. The question then counts only the
    // two files, 2001 and 2002 bytes, shown as 4 KB.
    app->sendFiles({files[0], folder, files[1]}, true);

    ASSERT_TRUE(pumpUntil([&] { return contains(status(), "Files sent:"); }, 60s));
    EXPECT_TRUE(contains(status(), "Files sent: 1 successful, 1 failed   (")) << status();
    auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "A folder cannot be sent directly:\n" + folder +
                                "\n\nPlease zip the folder and send the zip file (Right click > Send to > "
                                "Compressed (zipped) folder).");
    EXPECT_EQ(seen[0].icon, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(seen[1].text, "Send 2 file(s) (4 KB) to 1 computer(s)?\n\n - doc1.txt\n - doc2.txt");
    std::string h = history(bob.key());
    EXPECT_TRUE(contains(h, "  [FILE SENT]  doc1.txt   (2 KB)\r\n")) << h;
    // The vanished file still gets a sent entry, with size 0, followed by its failure line.
    EXPECT_TRUE(contains(h, "  [FILE SENT]  doc2.txt   (0 bytes)\r\n")) << h;
    EXPECT_TRUE(contains(h, "   *** File 'doc2.txt' not delivered (127.0.0.2): ")) << h;
    EXPECT_FALSE(contains(h, "Projects"));
    EXPECT_EQ(bob.received().size(), 1u);
    EXPECT_EQ(app->current, bob.key());
}

TEST_F(ConversationTest, FoldersOnlyGiveTheirBoxesAndNothingElse) {
    std::string dir = freshDir("folders");
    std::string a = os::joinPath(dir, "A"), b = os::joinPath(dir, "B");
    ASSERT_FALSE(os::makeDirs(a));
    ASSERT_FALSE(os::makeDirs(b));
    test::BoxAnswerer boxes;
    setText(app->hTo, "");  // would give its own box if recipients were asked for
    // There are only folders and a missing file. Each folder gets a warning, while the missing
    // file, the empty To box and the question give no box at all.
    app->sendFiles({a, os::joinPath(dir, "missing.txt"), b}, true);
    pumpUntil([] { return false; }, 300ms);
    auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(contains(seen[0].text, "\n" + a + "\n"));
    EXPECT_TRUE(contains(seen[1].text, "\n" + b + "\n"));
}
