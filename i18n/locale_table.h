// The languages the program knows: LANGID, module tag and name string, in the order the
// settings dialog lists them; and the mapping of a POSIX locale name onto those LANGIDs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "config/config_paths.h"

namespace tessaly::i18n {

constexpr std::uint16_t kLangIdEnglish = 0x0409;

struct LocaleRow {
  std::uint16_t langId = 0;
  std::string_view tag;        // the module's file name without extension
  std::uint32_t codePage = 0;  // informational only
  int nameId = 0;              // the language's name in the string table
  std::string_view endonym;    // the language's name in that language, UTF-8
};

// Every row, in table order (the end marker with LANGID 0 is not part of the span).
std::span<const LocaleRow> LocaleRows();

// LANGID for a POSIX locale name such as "de_DE.UTF-8", "pt_BR", "zh_TW.Big5" or "C".
// "C", "POSIX" and an empty name are English; a language without a row gives 0.
std::uint16_t LangIdFromLocaleName(std::string_view localeName);

// True for the languages written right to left (Arabic, Hebrew): the windows of the program
// are laid out mirrored while one of them is in effect.
bool IsRightToLeft(std::uint16_t langId);

// The thread locale's language: the first set of LC_ALL, LC_MESSAGES and LANG.
std::uint16_t ThreadLocaleLangId(const config::EnvironmentLookup& env);

}  // namespace tessaly::i18n
