// Writes the batch file shipped beside the program, from the same text builder
// the program uses, so the two sets of firewall commands cannot drift apart.
// Usage: release_texts <output file>
#include <cstdio>
#include <fstream>

#include "net/pkt.h"
#include "system/firewall.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Firewall_Allow.bat>\n", argv[0]);
        return 2;
    }
    const std::string bat =
        vlm::firewallBatch(vlm::kFirewallRuleName, vlm::kExeFileName, vlm::kDiscoveryPort, vlm::kTransferPort);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << bat;
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
