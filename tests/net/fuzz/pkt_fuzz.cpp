// libFuzzer target for the packet reader: the bytes of any datagram or header
// line go through decodePkt. It must never crash, hang or leak, and whatever
// it accepts must come back unchanged through the writer and the reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/pkt.h"

namespace {

bool same(const vlm::Pkt& a, const vlm::Pkt& b) {
    return a.T == b.T && a.ID == b.ID && a.Host == b.Host && a.User == b.User && a.Nick == b.Nick &&
           a.Port == b.Port && a.Reply == b.Reply && a.Ver == b.Ver && a.Text == b.Text && a.TS == b.TS &&
           a.BC == b.BC && a.Name == b.Name && a.Size == b.Size;
}

[[noreturn]] void fail(const char* what, const std::string& json) {
    std::fprintf(stderr, "pkt_fuzz: %s\nencoded: %s\n", what, json.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    vlm::Pkt p;
    if (vlm::decodePkt(in, p)) return 0;
    const std::string once = vlm::encodePkt(p);
    vlm::Pkt q;
    if (vlm::decodePkt(once, q)) fail("the writer's output does not read back", once);
    if (!same(p, q)) fail("a record changed on its way through writer and reader", once);
    if (vlm::encodePkt(q) != once) fail("writing the same record twice gave two texts", once);
    // The peer key of anything accepted is computable too.
    (void)vlm::peerKey(p.User, p.Host);
    return 0;
}
