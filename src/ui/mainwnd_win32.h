// Names and numbers of the main window: class, title, control IDs, menu
// commands and the private messages.
#pragma once

#include <windows.h>

namespace vlm {

inline constexpr const wchar_t* kMainClass = L"VelmoraLANMessengerWnd";
inline constexpr const char* kMainTitle = "Velmora LAN Messenger - Velmora Infotech";
inline constexpr const char* kBoxTitle = "Velmora LAN Messenger";

// Control IDs (they arrive as WM_COMMAND ids).
inline constexpr int kIdSearch = 1001;
inline constexpr int kIdList = 1002;
inline constexpr int kIdTo = 1003;
inline constexpr int kIdBC = 1004;
inline constexpr int kIdIn = 1005;
inline constexpr int kIdSend = 1006;
inline constexpr int kIdFile = 1007;
inline constexpr int kIdRecvBtn = 1008;
inline constexpr int kIdIPBtn = 1009;
inline constexpr int kIdRefBtn = 1010;

// Menu commands (menu bar and tray menu).
inline constexpr int kCmdChangeName = 101;
inline constexpr int kCmdAddIP = 102;
inline constexpr int kCmdRefresh = 103;
inline constexpr int kCmdOpenHistory = 104;
inline constexpr int kCmdOpenReceived = 105;
inline constexpr int kCmdExit = 106;
inline constexpr int kCmdPopup = 201;
inline constexpr int kCmdSound = 202;
inline constexpr int kCmdAutoStart = 203;
inline constexpr int kCmdFirewall = 204;
inline constexpr int kCmdAbout = 301;
inline constexpr int kCmdOpenMain = 401;

// Private messages: the work queue's wake-up and the tray icon's callback.
inline constexpr UINT kMsgWake = WM_APP;
inline constexpr UINT kMsgTray = WM_APP + 1;

// Smallest outer size the user can drag the window to.
inline constexpr int kMinTrackW = 820;
inline constexpr int kMinTrackH = 520;

}  // namespace vlm
