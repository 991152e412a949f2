// Profile and Time.ini text from an untrusted file: parse, read every kind of value, change
// one value and parse the written text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/config/active_config.h"
#include "shell/config/ini_file.h"
#include "shell/config/profile_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::config;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  IniFile ini;
  if (!ini.LoadText(text)) return 0;
  for (const std::string& section : ini.SectionNames()) {
    for (const std::string& key : ini.KeyNames(section)) {
      auto value = ini.GetValue(section, key);
      if (!value) __builtin_trap();  // a listed key must be readable
      (void)ParseProfileInt(*value);
      (void)TruncateChars(*value, kMaxProfileStringChars);
      (void)ReconnectFromConnectTime(*value);
    }
  }
  (void)ini.KeyCount("MAIN");
  ini.SetValue("Main", "count", "3");
  IniFile again;
  if (!again.LoadText(ini.ToText())) __builtin_trap();  // the writer's output must parse
  auto count = again.GetValue("main", "COUNT");
  if (!count || *count != "3") __builtin_trap();
  return 0;
}
