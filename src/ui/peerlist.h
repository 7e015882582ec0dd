// One line of the peer list: the peer it stands for and the texts it shows.
#pragma once

#include <string>

namespace vlm {

struct row {
    std::string key;
    std::string ip;
    std::string user;
    std::string host;
    std::string nick;
};

}  // namespace vlm
