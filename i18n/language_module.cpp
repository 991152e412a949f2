#include "i18n/language_module.h"

#include <charconv>

#include "config/ini_file.h"
#include "config/profile_store.h"
#include "i18n/string_ids.h"

namespace tessaly::i18n {

namespace {

std::string Unquote(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::optional<std::string> VersionOf(const config::IniFile& ini) {
  auto version = ini.GetValue(kVersionSection, kVersionKey);
  if (!version) return std::nullopt;
  return Unquote(std::move(*version));
}

// A string id: decimal digits only, within the program's id range.
std::optional<int> ParseId(std::string_view key) {
  int id = 0;
  auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (ec != std::errc() || ptr != key.data() + key.size()) return std::nullopt;
  if (id < strings::kFirstId || id > strings::kLastId) return std::nullopt;
  return id;
}

}  // namespace

std::optional<std::string> LanguageModule::ReadVersion(const std::string& path) {
  config::IniFile ini;
  if (ini.LoadFile(path) != config::LoadResult::kLoaded) return std::nullopt;
  return VersionOf(ini);
}

std::optional<LanguageModule> LanguageModule::Open(const std::string& path) {
  config::IniFile ini;
  if (ini.LoadFile(path) != config::LoadResult::kLoaded) return std::nullopt;
  return FromIni(ini);
}

std::optional<LanguageModule> LanguageModule::FromText(std::string_view text) {
  if (text.size() > config::kMaxIniFileBytes) return std::nullopt;
  config::IniFile ini;
  if (!ini.LoadText(text)) return std::nullopt;
  return FromIni(ini);
}

std::string_view LanguageModule::String(int id) const {
  auto it = strings_.find(id);
  if (it == strings_.end()) return {};
  return it->second;
}

std::optional<LanguageModule> LanguageModule::FromIni(const config::IniFile& ini) {
  auto version = VersionOf(ini);
  if (!version || *version != kModuleVersion) return std::nullopt;
  LanguageModule module;
  for (const std::string& key : ini.KeyNames(kStringsSection)) {
    auto id = ParseId(key);
    if (!id) continue;  // not a string id: ignored
    auto value = ini.GetValue(kStringsSection, key);
    if (!value || value->empty()) continue;
    module.strings_[*id] = config::TruncateChars(Unquote(std::move(*value)), kMaxStringChars);
  }
  return module;
}

}  // namespace tessaly::i18n
