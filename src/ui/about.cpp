// The maker line of the status bar and the About box text.
#include "ui/about.h"

#include "net/pkt.h"

namespace vlm {

std::string makerLine() {
    return std::string(kMakerName) + "  |  " + kMakerWeb + "  |  " + kMakerPhone;
}

std::string aboutText(const std::string& recvDir) {
    std::string s;
    s += std::string(kAppTitle) + "  v" + kAppVersion + "\n\n";
    s += std::string("Developed by ") + kMakerName + "\n";
    s += std::string(kMakerAddress) + "\n\n";
    s += std::string(kMakerWeb) + "\n";
    s += std::string(kMakerPhone) + "\n\n";
    s += "Network ports: UDP " + std::to_string(kDiscoveryPort) + " (list), TCP " + std::to_string(kTransferPort) +
         " (message & file)\n";
    s += "Received files: " + recvDir;
    return s;
}

}  // namespace vlm
