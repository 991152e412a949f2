// A language module: a data file "<tag>.lang" in INI form.
//
//   [Version]
//   ProductVersion=1.0.1.0
//   [Strings]
//   101=...
//
// Only modules whose product version is exactly 1.0.1.0 are used. A value may be put in
// double quotes to keep leading or trailing blanks ("CamNo %02d  "); the quotes are removed.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::config {
class IniFile;
}

namespace tessaly::i18n {

constexpr std::string_view kModuleExtension = ".lang";
constexpr std::string_view kModuleVersion = "1.0.1.0";
constexpr std::string_view kVersionSection = "Version";
constexpr std::string_view kVersionKey = "ProductVersion";
constexpr std::string_view kStringsSection = "Strings";
// Longest string a module supplies, in characters; longer texts are cut.
constexpr std::size_t kMaxStringChars = 500;

class LanguageModule {
 public:
  // The product version text of the module file; none when the file cannot be read or has no
  // version marker.
  static std::optional<std::string> ReadVersion(const std::string& path);

  // Loads the file when its version is kModuleVersion; none otherwise.
  static std::optional<LanguageModule> Open(const std::string& path);
  // The same from the file's text (for tests and the fuzz target).
  static std::optional<LanguageModule> FromText(std::string_view text);

  // The module's text of string id; empty when the module lacks it.
  std::string_view String(int id) const;
  std::size_t Size() const { return strings_.size(); }

 private:
  static std::optional<LanguageModule> FromIni(const config::IniFile& ini);

  std::map<int, std::string> strings_;
};

}  // namespace tessaly::i18n
