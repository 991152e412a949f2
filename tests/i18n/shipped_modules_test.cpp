// The language modules shipped with the program: every file in the source tree's lang/ folder
// is checked, so a module added there is held to the same rules without touching this test.
// A module must be complete, know no id the program lacks, keep English's format placeholders
// in order (a translated printf-style format must never read the wrong argument), keep the
// accelerator marks and the blanks the layout relies on, and load through the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/english_table.h"
#include "i18n/language_manager.h"
#include "i18n/language_module.h"
#include "i18n/locale_table.h"
#include "i18n/string_ids.h"

namespace tessaly::i18n {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Placeholders(std::string_view text) {
  static const std::regex kFormat(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?[a-zA-Z%])");
  std::vector<std::string> out;
  const std::string s(text);
  for (auto it = std::sregex_iterator(s.begin(), s.end(), kFormat); it != std::sregex_iterator();
       ++it) {
    out.push_back(it->str());
  }
  return out;
}

// Accelerator marks: a single '&' before a character ("&&" is a literal ampersand).
std::vector<std::size_t> Accelerators(std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    out.push_back(i);
  }
  return out;
}

// The Arabic letter (U+0620..U+064A) encoded in text[at, at + 2), or 0.
char32_t ArabicLetterAt(std::string_view text, std::size_t at) {
  if (at + 2 > text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[at]);
  const auto trail = static_cast<unsigned char>(text[at + 1]);
  if (lead < 0xD8 || lead > 0xD9 || (trail & 0xC0) != 0x80) return 0;
  const char32_t c = (static_cast<char32_t>(lead & 0x1F) << 6) | (trail & 0x3F);
  return c >= 0x0620 && c <= 0x064A ? c : 0;
}

// An accelerator mark between two Arabic letters that join splits the word into separately
// shaped pieces on screen. Letters that never join the next one (alef, dal, reh, waw, ...) may
// stand before it.
bool SplitsAJoin(std::string_view text, std::size_t mark) {
  if (mark < 2) return false;
  const char32_t before = ArabicLetterAt(text, mark - 2);
  const char32_t after = ArabicLetterAt(text, mark + 1);
  if (before == 0 || after == 0) return false;
  constexpr std::u32string_view kRightJoining =
      U"\u0621\u0622\u0623\u0624\u0625\u0627\u0629\u062F\u0630\u0631\u0632\u0648";
  return kRightJoining.find(before) == std::u32string_view::npos;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

const fs::path& LangSourceDir() {
  static const fs::path dir = fs::path(TESSALY_SOURCE_DIR) / "i18n" / "lang";
  return dir;
}

// Every module file of the source tree, by file name without extension, sorted.
std::vector<std::string> ShippedTags() {
  std::vector<std::string> tags;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(LangSourceDir(), ec)) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().extension() != kModuleExtension) continue;
    tags.push_back(entry.path().stem().string());
  }
  std::sort(tags.begin(), tags.end());
  return tags;
}

// The locale table row a module file stands for: names are matched without regard to case,
// as the language manager matches them.
std::optional<LocaleRow> RowForTag(std::string_view tag) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  for (const LocaleRow& row : LocaleRows()) {
    if (lower(row.tag) == lower(tag)) return row;
  }
  return std::nullopt;
}

// The [Strings] section as written: every line, so malformed keys and repeated ids are seen
// (the loader ignores the one and keeps one of the other).
struct RawStrings {
  std::vector<std::string> badLines;
  std::vector<int> repeatedIds;
  std::set<int> ids;
};

RawStrings ReadRawStrings(const fs::path& path) {
  RawStrings raw;
  std::ifstream in(path);
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    if (section != "[Strings]") continue;
    const std::size_t eq = line.find('=');
    int id = 0;
    const char* end = line.data() + (eq == std::string::npos ? 0 : eq);
    auto [ptr, ec] = std::from_chars(line.data(), end, id);
    if (eq == std::string::npos || eq == 0 || ec != std::errc() || ptr != end) {
      raw.badLines.push_back(line);
      continue;
    }
    if (!raw.ids.insert(id).second) raw.repeatedIds.push_back(id);
  }
  return raw;
}

class ShippedModule : public ::testing::TestWithParam<std::string> {
 protected:
  fs::path SourcePath() const {
    return LangSourceDir() / (GetParam() + std::string(kModuleExtension));
  }
};

TEST(ShippedModules, TheFolderHoldsModules) {
  EXPECT_FALSE(ShippedTags().empty()) << LangSourceDir();
}

TEST_P(ShippedModule, IsNamedForARowOfTheLocaleTable) {
  auto row = RowForTag(GetParam());
  ASSERT_TRUE(row.has_value()) << GetParam() << " is no language the program lists";
  EXPECT_NE(row->langId, kLangIdEnglish) << "English is the program's own table";
  EXPECT_EQ(row->tag, GetParam()) << "the file name should spell the tag as the table does";
}

TEST_P(ShippedModule, HasTheVersionMarker) {
  EXPECT_EQ(LanguageModule::ReadVersion(SourcePath().string()), std::string(kModuleVersion));
}

TEST_P(ShippedModule, HasExactlyTheIdsOfTheEnglishTable) {
  const RawStrings raw = ReadRawStrings(SourcePath());
  EXPECT_TRUE(raw.badLines.empty()) << GetParam() << ": not an id=text line: " << raw.badLines[0];
  EXPECT_TRUE(raw.repeatedIds.empty()) << GetParam() << ": id given twice: " << raw.repeatedIds[0];
  std::set<int> english;
  for (const StringEntry& e : EnglishTable()) english.insert(e.id);
  for (int id : english) EXPECT_TRUE(raw.ids.count(id)) << GetParam() << " lacks " << id;
  for (int id : raw.ids) EXPECT_TRUE(english.count(id)) << GetParam() << " has unknown id " << id;
}

TEST_P(ShippedModule, KeepsTheFormatOfEveryEnglishText) {
  auto module = LanguageModule::Open(SourcePath().string());
  ASSERT_TRUE(module.has_value());
  for (const StringEntry& e : EnglishTable()) {
    const std::string_view text = module->String(e.id);
    SCOPED_TRACE(GetParam() + " " + std::to_string(e.id));
    EXPECT_FALSE(text.empty());
    if (text.empty()) continue;
    EXPECT_EQ(Placeholders(text), Placeholders(e.text));
    // Texts are single lines; the loader keeps "\n" as two characters, so English decides.
    EXPECT_EQ(text.find("\\n") != std::string_view::npos,
              e.text.find("\\n") != std::string_view::npos);
    // Blanks that pad a caption or join a label to the value behind it.
    EXPECT_EQ(IsBlank(text.back()), IsBlank(e.text.back())) << '"' << text << '"';
    EXPECT_EQ(IsBlank(text.front()), IsBlank(e.text.front())) << '"' << text << '"';
    // One accelerator where English has one, none elsewhere ("Date&Time" is printed text),
    // and it marks a character, not a blank or the end.
    if (e.id == strings::kPrintDateTime) continue;
    const auto marks = Accelerators(text);
    EXPECT_EQ(marks.size(), Accelerators(e.text).size()) << '"' << text << '"';
    for (std::size_t at : marks) {
      EXPECT_TRUE(at + 1 < text.size() && !IsBlank(text[at + 1])) << '"' << text << '"';
      EXPECT_FALSE(SplitsAJoin(text, at)) << '"' << text << '"';
    }
  }
}

TEST_P(ShippedModule, IsCopiedBesideTheExecutablesAndSelectable) {
  auto row = RowForTag(GetParam());
  ASSERT_TRUE(row.has_value());
  CLanguageManager manager([] { return kLangIdEnglish; });
  ASSERT_EQ(manager.Init(std::string(TESSALY_BIN_DIR), row->langId), SelectResult::kSelected);
  EXPECT_EQ(manager.ActiveLanguage(), row->langId);
  EXPECT_EQ(manager.CurrentLanguage(), row->langId);
  auto module = LanguageModule::Open(SourcePath().string());
  ASSERT_TRUE(module.has_value());
  // The copy in the build is the source's text, not a stale one.
  for (const StringEntry& e : EnglishTable()) {
    EXPECT_EQ(manager.LoadString(e.id), module->String(e.id)) << GetParam() << " " << e.id;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, ShippedModule, ::testing::ValuesIn(ShippedTags()),
                         [](const auto& p) { return p.param; });

TEST(Placeholders, FoundInFormats) {
  EXPECT_EQ(Placeholders("CamNo %02d  "), (std::vector<std::string>{"%02d"}));
  EXPECT_EQ(Placeholders("%s #%d"), (std::vector<std::string>{"%s", "%d"}));
  EXPECT_EQ(Placeholders("100%% %s"), (std::vector<std::string>{"%%", "%s"}));
  EXPECT_TRUE(Placeholders("Div. 16").empty());
}

TEST(Accelerators, MayNotSplitJoinedArabicLetters) {
  EXPECT_TRUE(SplitsAJoin("\u0627\u0644&\u0643\u0644", 4));         // al&kl: lam joins kaf
  EXPECT_FALSE(SplitsAJoin("\u0627&\u062A\u0635\u0627\u0644", 2));  // alef never joins on
  EXPECT_FALSE(SplitsAJoin("&\u062D\u0641\u0638", 0));              // at the word's start
  EXPECT_FALSE(SplitsAJoin("Co&nnect", 2));
}

TEST(Accelerators, DoubledAmpersandIsText) {
  EXPECT_EQ(Accelerators("&Save"), (std::vector<std::size_t>{0}));
  EXPECT_EQ(Accelerators("Co&nnect"), (std::vector<std::size_t>{2}));
  EXPECT_TRUE(Accelerators("R&&D").empty());
  EXPECT_EQ(Accelerators("&a&b").size(), 2u);
}

}  // namespace
}  // namespace tessaly::i18n
