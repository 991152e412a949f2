#include "config/session_list.h"

#include <algorithm>

namespace tessaly::config {

namespace {

// The values of a session that both the start-up load and LoadSessionToActive take (the ports
// truncated to 16 bits). ConnCheck and NetworkMode are not among them: at start-up they are
// set only when a connection is made through the settings dialog.
void CopyConnectionValues(const SessionRecord& r, ActiveConfig& config) {
  config.avPort = static_cast<std::uint16_t>(r.avPort);
  config.cmdPort = static_cast<std::uint16_t>(r.cmdPort);
  config.ip = r.ip;
  config.RecPath = r.RecPath;
  config.OneCh = r.OneCh;
  config.MaxCh = r.MaxCh;
  config.AVI_format = r.AVI_format;
  config.AVI_frame = r.AVI_frame;
  config.AVI_fullsize = r.AVI_fullsize;
  config.AVI_fccsel = r.AVI_fccsel;  // never negative (ReadSession)
  config.AVI_codec = r.AVI_codec;
}

}  // namespace

std::string SessionSectionName(int n) {
  return "INDEX_" + std::to_string(n);
}

SessionList::SessionList(ProfileStore& store, std::string defaultRecPath)
    : store_(store), defaultRecPath_(std::move(defaultRecPath)) {}

int SessionList::Count() {
  return std::clamp(store_.GetProfileInt(kMainSection, "count", 0), 0, kMaxSessions);
}

int SessionList::FindSession(std::string_view ip) {
  const int count = Count();
  for (int n = 0; n < count; ++n) {
    if (store_.GetProfileString(SessionSectionName(n), "ip") == ip) return n;
  }
  return -1;
}

std::vector<std::string> SessionList::ListSessions() {
  std::vector<std::string> ips;
  const int count = Count();
  for (int n = 0; n < count; ++n)
    ips.push_back(store_.GetProfileString(SessionSectionName(n), "ip"));
  return ips;
}

SessionRecord SessionList::ReadSession(int n) {
  const std::string s = SessionSectionName(n);
  SessionRecord r;
  r.index = store_.GetProfileInt(s, "index", 0);
  r.ip = store_.GetProfileString(s, "ip");
  r.avPort = store_.GetProfileInt(s, "avPort", kDefaultAvPort);
  r.cmdPort = store_.GetProfileInt(s, "cmdPort", kDefaultCmdPort);
  r.RecPath = store_.GetProfileString(s, "RecPath", defaultRecPath_);
  r.OneCh = store_.GetProfileInt(s, "OneCh", 1);
  r.ConnCheck = store_.GetProfileInt(s, "ConnCheck", 0);
  r.MaxCh = store_.GetProfileInt(s, "MaxCh", 4);
  r.NetworkMode = store_.GetProfileInt(s, "NetworkMode", 0);
  r.ConnectPorts = store_.GetProfileInt(s, "ConnectPorts", 0);
  r.AVI_format = store_.GetProfileInt(s, "AVI_format", 0);
  r.AVI_frame = store_.GetProfileInt(s, "AVI_frame", 15);
  r.AVI_fullsize = store_.GetProfileInt(s, "AVI_fullsize", 0);
  r.AVI_fccsel = std::max(0, store_.GetProfileInt(s, "AVI_fccsel", 0));
  r.AVI_codec = store_.GetProfileString(s, "AVI_codec");
  return r;
}

void SessionList::WriteSessionSection(int n, const SessionRecord& r) {
  ProfileStore::Batch batch(store_);
  const std::string s = SessionSectionName(n);
  store_.WriteProfileInt(s, "index", n);
  store_.WriteProfileInt(s, "avPort", r.avPort);
  store_.WriteProfileInt(s, "cmdPort", r.cmdPort);
  store_.WriteProfileString(s, "ip", r.ip);
  store_.WriteProfileString(s, "RecPath", r.RecPath);
  store_.WriteProfileInt(s, "OneCh", r.OneCh);
  store_.WriteProfileInt(s, "ConnCheck", r.ConnCheck);
  store_.WriteProfileInt(s, "MaxCh", r.MaxCh);
  store_.WriteProfileInt(s, "NetworkMode", r.NetworkMode);
  store_.WriteProfileInt(s, "ConnectPorts", r.ConnectPorts);
  store_.WriteProfileInt(s, "AVI_format", r.AVI_format);
  store_.WriteProfileInt(s, "AVI_frame", r.AVI_frame);
  store_.WriteProfileInt(s, "AVI_fullsize", r.AVI_fullsize);
  store_.WriteProfileInt(s, "AVI_fccsel", r.AVI_fccsel);
  store_.WriteProfileString(s, "AVI_codec", r.AVI_codec);
}

void SessionList::LoadSessionToActive(int n, ActiveConfig& config) {
  const SessionRecord r = ReadSession(n);
  CopyConnectionValues(r, config);
  config.index = r.index;
  config.ConnCheck = r.ConnCheck;
  config.NetworkMode = r.NetworkMode;
}

int SessionList::SaveSession(const SessionRecord& record, ActiveConfig& config) {
  int count = Count();
  int n = FindSession(record.ip);
  if (n < 0) {
    n = count;
    // Checked before anything is written, so a refused session leaves the file unchanged.
    if (n >= kMaxSessions) return -1;
    ++count;
  }
  ProfileStore::Batch batch(store_);
  store_.WriteProfileInt(kMainSection, "NetworkMode", record.NetworkMode);
  store_.WriteProfileInt(kMainSection, "ConnectPorts", record.ConnectPorts);
  store_.WriteProfileInt(kMainSection, "index", n);
  store_.WriteProfileInt(kMainSection, "count", count);
  WriteSessionSection(n, record);
  config.index = n;
  config.count = count;
  return n;
}

int SessionList::RemoveSession(int k) {
  const int count = Count();
  if (count < 2 || k < 0 || k >= count) return 0;
  ProfileStore::Batch batch(store_);
  for (int j = k + 1; j < count; ++j) WriteSessionSection(j - 1, ReadSession(j));
  store_.WriteProfileInt(kMainSection, "count", count - 1);
  store_.WriteProfileInt(kMainSection, "index", 0);
  return 1;
}

void SessionList::WriteLanguageChoice(int listPosition, std::uint16_t languageId,
                                      ActiveConfig& config) {
  ProfileStore::Batch batch(store_);
  store_.WriteProfileInt(kMainSection, "Language", listPosition);
  store_.WriteProfileInt(kMainSection, "LanguageID", languageId);
  config.Language = LanguageInMemory(listPosition);
}

std::uint16_t SessionList::StoredLanguageId() {
  return static_cast<std::uint16_t>(store_.GetProfileInt(kMainSection, "LanguageID", 0));
}

void LoadStartupConfig(SessionList& sessions, const std::string& timeIniPath,
                       const std::string& executableDir, ActiveConfig& config) {
  ProfileStore& store = sessions.Store();
  config.executableDir = executableDir;
  config.index = store.GetProfileInt(kMainSection, "index", 0);
  config.count = sessions.Count();
  config.Language = store.GetProfileInt(kMainSection, "Language", 0);

  // ConnCheck and NetworkMode are not taken here: a connection made through the settings
  // dialog sets them.
  CopyConnectionValues(sessions.ReadSession(config.index), config);

  const ReconnectSetting reconnect = ReadReconnectSetting(timeIniPath);
  config.reconnectEnabled = reconnect.enabled;
  config.reconnectPeriodMs = reconnect.periodMs;

  config.channelCount = ChannelCountForMaxCh(config.MaxCh);
}

}  // namespace tessaly::config
