// Linux-only socket behaviour: the transfer port after a restart.
#include <gtest/gtest.h>

#include "platform/socket.h"

using namespace vlm;
using namespace vlm::sock;

// A receiver closes each connection after its reply, so the served connections
// linger in TIME_WAIT on the listening port. A copy restarted at once must
// still be able to listen there, while a second live listener is refused.
TEST(SocketListenPosix, RebindsWhileServedConnectionsLinger) {
    Error err;
    TcpListener l = TcpListener::listen("127.0.0.1", 0, err);
    ASSERT_FALSE(err) << err.text();
    const int port = l.port();
    for (int i = 0; i < 3; ++i) {
        TcpConn c = TcpConn::dial("127.0.0.1", port, std::chrono::milliseconds(2000), err);
        ASSERT_FALSE(err) << err.text();
        TcpConn s = l.accept(err);
        ASSERT_FALSE(err) << err.text();
        size_t wrote = 0;
        ASSERT_FALSE(s.write("x\n", 2, wrote));
        s.close();  // the server side closes first: its end goes to TIME_WAIT
        char buf[4];
        size_t got = 0;
        c.setReadDeadline(Clock::now() + std::chrono::seconds(2));
        c.read(buf, sizeof buf, got);
        c.close();
    }
    TcpListener second = TcpListener::listen("127.0.0.1", port, err);
    EXPECT_TRUE(err) << "a second live listener must be refused";
    EXPECT_FALSE(second);

    l.close();
    TcpListener again = TcpListener::listen("127.0.0.1", port, err);
    EXPECT_FALSE(err) << err.text();
    EXPECT_TRUE(again);
}
