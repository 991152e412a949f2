// Profile and Time.ini text from an untrusted file: parse, read every kind of value, change
// one value and parse the written text again. The profile round-trips: what a load reads, a
// save and a second load read the same, and saving that is byte for byte the same file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/active_config.h"
#include "config/ini_file.h"
#include "config/profile_store.h"

namespace {

using Settings =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Settings AllSettings(const tessaly::config::IniFile& ini) {
  Settings out;
  for (const std::string& section : ini.SectionNames()) {
    auto& keys = out.emplace_back(section, std::vector<std::pair<std::string, std::string>>{});
    for (const std::string& key : ini.KeyNames(section)) {
      auto value = ini.GetValue(section, key);
      if (!value) __builtin_trap();  // a listed key must be readable
      keys.second.emplace_back(key, *value);
    }
  }
  return out;
}

void CheckRoundTrip(const tessaly::config::IniFile& loaded) {
  using tessaly::config::IniFile;
  const std::string saved = loaded.ToText();
  IniFile reloaded;
  if (!reloaded.LoadText(saved)) __builtin_trap();
  if (AllSettings(reloaded) != AllSettings(loaded)) __builtin_trap();
  if (reloaded.ToText() != saved) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::config;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  IniFile ini;
  if (!ini.LoadText(text)) return 0;
  for (const auto& [section, keys] : AllSettings(ini)) {
    for (const auto& [key, value] : keys) {
      (void)ParseProfileInt(value);
      (void)TruncateChars(value, kMaxProfileStringChars);
      (void)ReconnectFromConnectTime(value);
    }
  }
  CheckRoundTrip(ini);
  (void)ini.KeyCount("MAIN");
  ini.SetValue("Main", "count", "3");
  IniFile again;
  const std::string changed = ini.ToText();
  if (!again.LoadText(changed)) __builtin_trap();  // the writer's output must parse
  // A changed profile, saved, reads back as it was saved.
  if (again.ToText() != changed) __builtin_trap();
  auto count = again.GetValue("main", "COUNT");
  if (!count || *count != "3") __builtin_trap();
  CheckRoundTrip(again);
  // Writing the same value again leaves the file as it is, byte for byte: a profile saved many
  // times over neither grows nor changes.
  const std::string second = again.ToText();
  IniFile third;
  if (!third.LoadText(second)) __builtin_trap();
  third.SetValue("Main", "count", "3");
  if (third.ToText() != second) __builtin_trap();
  return 0;
}
