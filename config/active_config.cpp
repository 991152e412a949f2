#include "config/active_config.h"

#include <climits>

#include "config/profile_store.h"

namespace tessaly::config {

int ChannelCountForMaxCh(int maxCh) {
  switch (maxCh) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 8;
    case 3:
      return 9;
    default:
      return 16;
  }
}

PortPair PortPairAt(int position) {
  if (position < 0 || position >= kPortPairCount) position = 0;
  PortPair pair;
  pair.avPort = (position * 5 + 2500) * 2;
  pair.cmdPort = pair.avPort + 1;
  return pair;
}

std::vector<std::string> PortPairLabels() {
  std::vector<std::string> labels;
  for (int i = 0; i < kPortPairCount; ++i) labels.push_back(std::to_string(PortPairAt(i).avPort));
  return labels;
}

int LanguageInMemory(int listPosition) {
  return listPosition >= 2 ? 1 : 0;
}

ReconnectSetting ReconnectFromConnectTime(std::string_view text) {
  // A decimal integer parse: optional blanks, an optional sign, digits.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  constexpr long long kMaxMinutes = INT_MAX / 60000;
  long long minutes = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    minutes = minutes * 10 + (text[i] - '0');
    if (minutes > kMaxMinutes) minutes = kMaxMinutes;
  }
  ReconnectSetting setting;
  // A negative period cannot drive a timer; it disables reconnecting like 0 does.
  if (negative || minutes == 0) return setting;
  setting.enabled = 1;
  setting.periodMs = static_cast<int>(minutes * 60000);
  return setting;
}

ReconnectSetting ReadReconnectSetting(const std::string& timeIniPath) {
  TimeIniReader reader;
  if (!reader.SetPath(timeIniPath) || !reader.HasSection(kTimeSection)) return {};
  return ReconnectFromConnectTime(reader.GetString(kTimeSection, "ConnectTime", "30"));
}

}  // namespace tessaly::config
