// Choosing the recipients of a send from the "Send to All" box and the To box,
// with a name lookup in the background when the To text names nobody listed.
#include "app/app_win32.h"
#include "chat/targets.h"
#include "platform/thread.h"
#include "ui/about.h"

namespace vlm {

// The resolver may want more stack than a socket wait does.
constexpr size_t kLookupStack = 512 * 1024;

void App::resolveTargets(TargetsFn cont) {
    const bool all = sendMsg(hBC, BM_GETCHECK, 0, 0) == BST_CHECKED;
    Resolution r = resolveNow(
        all, all ? std::string() : getText(hTo), [this] { return net->Peers(); },
        [this](const std::string& q) { return net->Match(q); });
    switch (r.kind) {
    case Resolution::NoneOnline:
        msgBox(hwnd, kNoneOnlineText, kAppTitle, MB_ICONINFORMATION);
        return;
    case Resolution::EmptyQuery:
        msgBox(hwnd, kEmptyToText, kAppTitle, MB_ICONINFORMATION);
        return;
    case Resolution::Found:
        cont(std::move(r.targets), r.everybody);
        return;
    case Resolution::NeedLookup:
        break;
    }
    // The lookup may wait on the resolver: it runs apart and touches nothing
    // of App; its answer comes back as a job, which takes a fresh copy of the
    // peer table because the table may have changed meanwhile.
    setStatus(searchingText(r.query));
    auto answer = [this](std::string query, std::string ip, Error err, TargetsFn cont) {
        if (err) {
            // The resolver's own text means nothing to the user.
            msgBox(hwnd, notFoundText(query), kAppTitle, MB_ICONWARNING);
            setStatus("");
            return;
        }
        cont({lookupTarget(query, ip, net->Peers())}, false);
    };
    Error started = os::startThread(
        [this, answer, query = r.query, cont]() {
            std::string ip;
            Error err = Lookup(query, ip);
            post([answer, query, ip, err, cont] { answer(query, ip, err, cont); });
        },
        kLookupStack);
    if (started) answer(r.query, "", started, cont);
}

}  // namespace vlm
