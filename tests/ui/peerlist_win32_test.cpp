// The peer list in the real window: rows and columns, rebuilds only on change,
// the open chat's row kept selected, the To box's names and typing.
#include <gtest/gtest.h>

#include "ui/peerlist_win32_app.h"

using namespace vlm;
using vlm::testing_app::ListSpy;
using vlm::testing_app::WindowApp;
using Cells = std::vector<std::vector<std::string>>;

namespace {

void threePeers(WindowApp& w) {
    w.announce("10.0.0.9", "dave", "HR-9", "");
    w.announce("192.168.1.7", "bob", "PC-7", "Bob");
    w.announce("10.0.0.10", "erin", "HR-10", "Erin");
}

}  // namespace

TEST(PeerListWindow, RowsInOrderWithTheirFourColumns) {
    WindowApp w;
    threePeers(w);
    w->unread["erin@hr-10"] = 3;
    w->refreshList();
    EXPECT_EQ(w.listCells(), (Cells{
                                 {"Bob", "bob", "PC-7", "192.168.1.7"},
                                 {"dave", "dave", "HR-9", "10.0.0.9"},  // user name stands in
                                 {"* Erin  (3 new)", "erin", "HR-10", "10.0.0.10"},
                             }));
    ASSERT_EQ(w->rows.size(), 3u);  // row i of the view is rows[i]
    EXPECT_EQ(w->rows[0].key, "bob@pc-7");
    EXPECT_EQ(w->rows[2].key, "erin@hr-10");
    EXPECT_EQ(getText(w->hCount), "Online: 3");
}

TEST(PeerListWindow, SearchFiltersTheListNotTheCountOrTheToBox) {
    WindowApp w;
    threePeers(w);
    w->refreshList();
    setText(w->hSearch, "  10.0.0 ");  // EN_CHANGE refreshes, as each keystroke does
    WindowApp::pump();
    EXPECT_EQ(w.listCells(), (Cells{
                                 {"dave", "dave", "HR-9", "10.0.0.9"},
                                 {"Erin", "erin", "HR-10", "10.0.0.10"},
                             }));
    EXPECT_EQ(getText(w->hCount), "Online: 3");
    EXPECT_EQ(w.comboItems(), (std::vector<std::string>{"bob", "dave", "erin", "HR-10", "HR-9", "PC-7"}));
}

TEST(PeerListWindow, RepeatedAnnouncementDoesNotRebuild) {
    WindowApp w;
    threePeers(w);
    ListSpy spy(w->hList);
    w->refreshList();
    EXPECT_EQ(spy.rebuilds, 1);

    spy.reset();
    for (int i = 0; i < 3; ++i) {
        threePeers(w);  // the same hellos again: only their last-seen time changes
        w->refreshList();
    }
    EXPECT_EQ(spy.rebuilds, 0);
    EXPECT_EQ(spy.changes, 0);

    w.announce("192.168.1.7", "bob", "PC-7", "Robert");  // a new display name is shown: rebuild
    w->refreshList();
    EXPECT_EQ(spy.rebuilds, 1);
    EXPECT_EQ(w.listCells()[2][0], "Robert");
}

TEST(PeerListWindow, RebuildKeepsTheOpenChatSelectedAndOpensNoChat) {
    WindowApp w;
    threePeers(w);
    w->openChat("erin@hr-10", false);
    WindowApp::pump();
    ASSERT_EQ(w.selectedItem(), 2);

    // The user has since typed elsewhere and ticked "Send to All": a chat
    // opened by the selection notice would overwrite both.
    setText(w->hTo, "someone");
    sendMsg(w->hBC, BM_SETCHECK, BST_CHECKED, 0);
    ListSpy spy(w->hList);
    w.announce("10.0.0.1", "amy", "PC-0", "Amy");  // sorts first: Erin's row moves down
    w->refreshList();
    WindowApp::pump();
    EXPECT_EQ(spy.rebuilds, 1);
    EXPECT_EQ(w.selectedItem(), 3);
    EXPECT_EQ(w.listCells()[3][3], "10.0.0.10");
    EXPECT_EQ(w->current, "erin@hr-10");
    EXPECT_EQ(getText(w->hTo), "someone");
    EXPECT_EQ(sendMsg(w->hBC, BM_GETCHECK, 0, 0), BST_CHECKED);

    // The same selection made by the user does open the chat.
    LVITEMW st{};
    st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    sendMsg(w->hList, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
    WindowApp::pump();
    EXPECT_EQ(w->current, "amy@pc-0");
    EXPECT_EQ(getText(w->hTo), "amy@PC-0");
    EXPECT_EQ(sendMsg(w->hBC, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST(PeerListWindow, ToBoxKeepsWhatTheUserTyped) {
    WindowApp w;
    w.announce("10.0.0.1", "frontdesk", "PC-1", "");
    w->refreshList();
    EXPECT_EQ(w.comboItems(), (std::vector<std::string>{"frontdesk", "PC-1"}));
    setText(w->hTo, "fro");

    w.announce("10.0.0.2", "ana", "frontdesk", "Ana");  // a computer named like the other's user
    w->refreshList();
    EXPECT_EQ(w.comboItems(), (std::vector<std::string>{"ana", "frontdesk", "PC-1"}));
    EXPECT_EQ(getText(w->hTo), "fro");
}

TEST(PeerListWindow, LabelOfOnlineAndOffline) {
    WindowApp w;
    w.announce("10.0.0.7", "Bob", "PC-7", "Bobby");
    EXPECT_EQ(w->labelOf("bob@pc-7"), "Bobby   (User: Bob  |  Computer: PC-7  |  10.0.0.7)");
    EXPECT_EQ(w->labelOf("carol@pc-9"), "carol@pc-9");
}
