// The profile's global values and its list of saved sessions, on top of a ProfileStore.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/active_config.h"
#include "config/profile_store.h"

namespace tessaly::config {

// "INDEX_<n>", the section of session n.
std::string SessionSectionName(int n);

class SessionList {
 public:
  // defaultRecPath is the RecPath of a session that names none (see DefaultRecPath).
  SessionList(ProfileStore& store, std::string defaultRecPath);

  ProfileStore& Store() { return store_; }
  const std::string& DefaultRecPath() const { return defaultRecPath_; }

  // "Main"/count, bounded to 0..25 so a damaged file cannot make callers walk far.
  int Count();
  // Number of the first session whose ip equals ip exactly (case-sensitive); -1 when none.
  int FindSession(std::string_view ip);
  // The ip texts of sessions 0 .. count-1, in order.
  std::vector<std::string> ListSessions();

  // Every key of section n, with the defaults for absent keys; a negative AVI_fccsel reads
  // as 0.
  SessionRecord ReadSession(int n);
  // Writes every key of section n from record, with index = n.
  void WriteSessionSection(int n, const SessionRecord& record);

  // Reads section n into config (index, ports, ip, RecPath, OneCh, ConnCheck, MaxCh,
  // NetworkMode, AVI_*). Leaves channelCount as it is.
  void LoadSessionToActive(int n, ActiveConfig& config);

  // Saves the session entered in the settings dialog (Connect or Save). A known ip rewrites
  // its own section; a new one is appended as section count. Writes "Main" NetworkMode,
  // ConnectPorts, index and count, then every key of the section; config.index becomes its
  // number. Returns that number, or -1 when the list already holds 25 sessions and the ip is
  // new: nothing is written then (the caller shows strings::kSessionListFull).
  int SaveSession(const SessionRecord& record, ActiveConfig& config);

  // Removes session k when count ≥ 2 and 0 ≤ k < count: sessions above k move down by one,
  // count drops by one and "Main"/index becomes 0. The highest section stays in the file
  // beyond count. Returns 1 when removed, 0 when not allowed.
  int RemoveSession(int k);

  // The language choice of the settings dialog: writes "Main"/Language = listPosition and
  // "Main"/LanguageID, and sets config.Language to its in-memory value.
  void WriteLanguageChoice(int listPosition, std::uint16_t languageId, ActiveConfig& config);
  std::uint16_t StoredLanguageId();

 private:
  ProfileStore& store_;
  std::string defaultRecPath_;
};

// The start-up load: "Main" index/count/Language, the current session's section, Time.ini's
// reconnect period, AVI_fccsel ≥ 0 and channelCount from MaxCh.
void LoadStartupConfig(SessionList& sessions, const std::string& timeIniPath,
                       const std::string& executableDir, ActiveConfig& config);

}  // namespace tessaly::config
