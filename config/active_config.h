// The settings of the session in use (ActiveConfig), one saved DVR connection
// (SessionRecord), and the rules that derive values from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::config {

constexpr std::string_view kMainSection = "Main";
constexpr std::string_view kTimeSection = "MAIN";
constexpr int kMaxSessions = 25;
constexpr int kDefaultAvPort = 5000;
constexpr int kDefaultCmdPort = 5001;
constexpr int kPortPairCount = 20;

// One saved DVR connection: section "INDEX_<n>" of the profile. The DVR user name and password
// are deliberately not part of it; they are asked for on every connection.
struct SessionRecord {
  int index = 0;
  std::string ip;  // as typed: dotted IPv4 address or host name; identifies the session
  int avPort = kDefaultAvPort;
  int cmdPort = kDefaultCmdPort;
  std::string RecPath;    // recording and export folder
  int OneCh = 1;          // one-channel transfer enabled
  int ConnCheck = 0;      // periodic connection check enabled
  int MaxCh = 4;          // position in "1-CH", "4-CH", "8-CH", "9-CH", "16-CH"
  int NetworkMode = 0;    // position in "Local", "LAN", "WAN"; stored only
  int ConnectPorts = 0;   // port pair position 0..19
  int AVI_format = 0;     // 0 NTSC, 1 PAL
  int AVI_frame = 15;     // export frames per second, 1..30
  int AVI_fullsize = 0;   // 1 full size, 0 half size
  int AVI_fccsel = 0;     // position in the compressor list
  std::string AVI_codec;  // text of the chosen compressor entry
};

// The session in use; owned by the application object for the whole run. Only the GUI
// thread writes it.
struct ActiveConfig {
  std::string RecPath;
  std::string ip;
  std::uint16_t cmdPort = kDefaultCmdPort;
  std::uint16_t avPort = kDefaultAvPort;
  int OneCh = 1;
  int MaxCh = 4;
  // 16 before any configuration is read; then from MaxCh, and from the DVR on logon.
  int channelCount = 16;
  int count = 0;  // sessions in the list
  int index = 0;  // current session
  std::string AVI_codec;
  int AVI_fccsel = 0;
  int AVI_frame = 15;
  int AVI_fullsize = 0;
  int AVI_format = 0;
  int osClass = 0;
  int Language = 0;  // 0 or 1 once chosen in the dialog; selects the background picture
  int NetworkMode = 0;
  int ConnCheck = 0;
  std::string executableDir;
  int reconnectPeriodMs = 0;
  int reconnectEnabled = 0;
};

// MaxCh list position to channel count: 0 → 1, 1 → 4, 2 → 8, 3 → 9, anything else → 16.
int ChannelCountForMaxCh(int maxCh);

// Port pair at list position i: AV port 5000 + 10 × i, command port one above it.
struct PortPair {
  int avPort = kDefaultAvPort;
  int cmdPort = kDefaultCmdPort;
};
PortPair PortPairAt(int position);
// The list texts "5000", "5010", ..., "5190".
std::vector<std::string> PortPairLabels();

// The in-memory Language value for dialog list position p: 1 when p ≥ 2, else 0.
int LanguageInMemory(int listPosition);

// Reconnect period from Time.ini's MAIN/ConnectTime (whole minutes, default "30").
struct ReconnectSetting {
  int enabled = 0;
  int periodMs = 0;
};
// From the ConnectTime text: a decimal integer parse; 0, text that is not a number, a
// negative number or a missing section disables reconnecting. Periods beyond the range of a
// millisecond timer are capped to the largest whole number of minutes that fits.
ReconnectSetting ReconnectFromConnectTime(std::string_view connectTime);
// Reads the file; a missing file or a file without section "MAIN" disables reconnecting.
ReconnectSetting ReadReconnectSetting(const std::string& timeIniPath);

}  // namespace tessaly::config
