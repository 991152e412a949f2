// Profile and Time.ini text from an untrusted file: parse, read every kind of value, change
// one value and parse the written text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/active_config.h"
#include "config/ini_file.h"
#include "config/profile_store.h"

namespace {

std::string NonBlankLines(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.append(text, start, end - start + 1);
    start = end + 1;
  }
  return out;
}

}  // namespace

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
  // Writing the same value again never makes the file grow: a profile saved many times over
  // stays its size (blank lines may settle, and junk the library reads differently once it is
  // laid out, such as a key made of byte-order marks, may shrink).
  const std::string second = again.ToText();
  IniFile third;
  if (!third.LoadText(second)) __builtin_trap();
  third.SetValue("Main", "count", "3");
  if (NonBlankLines(third.ToText()).size() > NonBlankLines(second).size()) __builtin_trap();
  return 0;
}
