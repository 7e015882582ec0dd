// Settings ("config.json"), the data and receive folders, and the error log.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

struct Config {
    std::string Nick;
    std::optional<std::vector<std::string>> ManualIPs;  // nullopt: never set (null)
    bool Popup = true;
    bool Sound = true;
    bool FirstRun = false;

    // Writes config.json; failures are ignored.
    void save() const;
};

// Reads config.json; never fails (defaults for anything missing or bad).
Config loadConfig(const std::string& defaultNick);

// The exact bytes of config.json for a record.
std::string encodeConfig(const Config& c);
// Lenient reading onto an existing record: malformed JSON changes nothing,
// keys in any letter case, null or a wrong type leaves that field.
void decodeConfigOnto(std::string_view json, Config& c);

// "%APPDATA%\VelmoraLANMessenger" (or the home folder's); creates it and "history".
std::string appDataDir();
// "Velmora LAN Files" in Downloads (or the profile folder); created if missing.
std::string recvDir();
// Appends "YYYY-MM-DD hh:mm:ss  message\n" to error.log; never fails.
void logErr(const std::string& message);

}  // namespace vlm
