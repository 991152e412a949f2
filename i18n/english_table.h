// The program's own English string table: the texts shown when no language module is active
// and for every id a module lacks.
#pragma once

#include <span>
#include <string_view>

namespace tessaly::i18n {

struct StringEntry {
  int id = 0;
  std::string_view text;
};

// Every entry, sorted by ascending id, ids unique.
std::span<const StringEntry> EnglishTable();

// The English text of string id; empty when the program has no such string.
std::string_view EnglishString(int id);

}  // namespace tessaly::i18n
