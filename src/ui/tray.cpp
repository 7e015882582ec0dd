// The tray icon's texts.
#include "ui/tray.h"

#include "platform/text.h"

namespace vlm {

std::string trayTip(std::string_view nick) {
    std::string tip = "Velmora LAN Messenger - ";
    tip += nick;
    return tip;
}

std::string balloonText(std::string_view text) {
    size_t i = 0;
    size_t chars = 0;
    // Each pass steps i over one code point; if the text ends within kBalloonChars code points it
    // is returned whole, otherwise the bytes up to i get "..." appended.
    while (i < text.size() && chars < kBalloonChars) {
        char32_t cp;
        i += decodeUtf8(text, i, cp);
        ++chars;
    }
    if (i >= text.size()) return std::string(text);
    std::string out(text.substr(0, i));
    out += "...";
    return out;
}

}  // namespace vlm
