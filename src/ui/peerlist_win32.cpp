// The peer list view, the online count and the To box's names, brought up to
// date from the peer table; the rows and signatures come from peerlist.cpp.
#include "app/app_win32.h"

#include <commctrl.h>

#include "ui/peerlist.h"
#include "ui/winhelp_win32.h"

namespace vlm {

namespace {

void setCell(HWND list, UINT msg, int item, int sub, const std::string& text) {
    std::wstring w = u16(text);
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = item;
    it.iSubItem = sub;
    it.pszText = w.data();
    sendMsg(list, msg, 0, reinterpret_cast<LPARAM>(&it));
}

}  // namespace

void App::refreshList() {
    std::vector<Peer> peers;
    if (net) peers = net->Peers();
    PeerListView v = buildPeerList(std::move(peers), unread, getText(hSearch));
    setText(hCount, onlineText(v.online));

    // A repeated announcement that changes nothing shown costs only the
    // signature: no flicker, and the scroll position stays.
    if (v.sig != listSig) {
        listSig = v.sig;
        updating = true;
        sendMsg(hList, WM_SETREDRAW, FALSE, 0);
        sendMsg(hList, LVM_DELETEALLITEMS, 0, 0);
        int selected = -1;
        for (size_t i = 0; i < v.rows.size(); ++i) {
            const row& r = v.rows[i];
            const int item = static_cast<int>(i);
            setCell(hList, LVM_INSERTITEMW, item, 0, rowName(r, unreadOf(unread, r.key)));
            setCell(hList, LVM_SETITEMW, item, 1, r.user);
            setCell(hList, LVM_SETITEMW, item, 2, r.host);
            setCell(hList, LVM_SETITEMW, item, 3, r.ip);
            if (r.key == current) selected = item;
        }
        rows = std::move(v.rows);
        if (selected >= 0) {
            // The change notice this raises is ignored while updating is set.
            LVITEMW st{};
            st.state = LVIS_SELECTED | LVIS_FOCUSED;
            st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            sendMsg(hList, LVM_SETITEMSTATE, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&st));
        }
        sendMsg(hList, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(hList, nullptr, TRUE);
        updating = false;
    }

    // The drop-down list is reset only when the names change, and what the
    // user is typing in the To box is put back afterwards.
    if (v.comboSig == comboSig) return;
    comboSig = v.comboSig;
    const std::string typed = getText(hTo);
    sendMsg(hTo, CB_RESETCONTENT, 0, 0);
    for (const std::string& name : v.toNames) {
        std::wstring w = u16(name);
        sendMsg(hTo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
    }
    setText(hTo, typed);
}

std::string App::labelOf(const std::string& key) {
    std::vector<Peer> peers;
    if (net) peers = net->Peers();
    return vlm::labelOf(peers, key);
}

}  // namespace vlm
