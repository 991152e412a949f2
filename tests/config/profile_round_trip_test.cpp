// A profile read and written back keeps its settings: a damaged line is no longer a setting,
// but it never moves another section's keys or names into a section where they do not belong,
// and a second save of the same settings writes the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/ini_file.h"
#include "config/profile_store.h"
#include "tests/support/temp_dir.h"

namespace tessaly::config {
namespace {

using tessaly::testing::TempDir;

// Every section with its keys, in the document's order: "[Main] index=1 count=2\n".
std::string SettingsOf(const IniFile& ini) {
  std::string out;
  for (const std::string& section : ini.SectionNames()) {
    out += "[" + section + "]";
    for (const std::string& key : ini.KeyNames(section)) {
      out += " " + key + "=" + ini.GetValue(section, key).value_or("?");
    }
    out += "\n";
  }
  return out;
}

std::string SettingsOfFile(const std::string& path) {
  IniFile ini;
  ini.LoadFile(path);
  return SettingsOf(ini);
}

struct RoundTripCase {
  const char* name;
  std::string file;
  // What a load reads, and so what every later load of the saved file reads.
  const char* settings;
};

class ProfileRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The operator changes nothing: the window writes back the values it read. The file's
// settings stay what they were, and saving again gives the same bytes.
TEST_P(ProfileRoundTrip, UnchangedSettingsSurviveSaves) {
  const RoundTripCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Write("Tessaly.INI", c.file);
  EXPECT_EQ(SettingsOfFile(path), c.settings);

  ProfileStore store(path);
  const int index = store.GetProfileInt("Main", "index", 0);
  ASSERT_EQ(store.WriteProfileInt("Main", "index", index), 1);
  const std::string saved = dir.Read("Tessaly.INI");
  const std::string expected =
      std::string(c.settings).empty() ? std::string("[Main] index=0\n") : std::string(c.settings);
  EXPECT_EQ(SettingsOfFile(path), expected) << saved;

  ProfileStore again(path);
  ASSERT_EQ(again.WriteProfileInt("Main", "index", index), 1);
  EXPECT_EQ(dir.Read("Tessaly.INI"), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProfileRoundTrip,
    ::testing::Values(
        RoundTripCase{"whole",
                      "[Main]\nindex=1\ncount=2\n[INDEX_0]\nip=10.0.0.1\n[INDEX_1]\nip=dvr\n",
                      "[Main] index=1 count=2\n[INDEX_0] ip=10.0.0.1\n[INDEX_1] ip=dvr\n"},
        // INDEX_1's keys stay out of INDEX_0: its ip must not overwrite INDEX_0's.
        RoundTripCase{"section_without_bracket",
                      "[Main]\nindex=1\ncount=2\n[INDEX_0]\nip=10.0.0.1\n[INDEX_1\nip=dvr\n"
                      "avPort=5010\n[Other]\nx=1\n",
                      "[Main] index=1 count=2\n[INDEX_0] ip=10.0.0.1\n[Other] x=1\n"},
        RoundTripCase{"doubled_byte_order_mark",
                      "\xEF\xBB\xBF\xEF\xBB\xBF[Main]\nindex=1\ncount=1\n[INDEX_0]\nip=a\n",
                      "[Main] index=1 count=1\n[INDEX_0] ip=a\n"},
        RoundTripCase{"byte_order_mark_inside", "[Main]\nindex=0\n\xEF\xBB\xBF[INDEX_0]\nip=b\n",
                      "[Main] index=0\n[INDEX_0] ip=b\n"},
        // "[]" would open the unnamed section, written without a header under the one before.
        RoundTripCase{"empty_section_name", "[Main]\nindex=2\n[ ]\nip=c\n[INDEX_0]\nip=d\n",
                      "[Main] index=2\n[INDEX_0] ip=d\n"},
        RoundTripCase{"line_without_equals", "[Main]\nindex=1\njunk line\n=5\ncount=1\n",
                      "[Main] index=1 count=1\n"},
        RoundTripCase{"carriage_returns", "[Main]\r\nindex=1\rcount=3\r\n[INDEX_0]\r\nip=e\r\n",
                      "[Main] index=1 count=3\n[INDEX_0] ip=e\n"},
        RoundTripCase{"trailing_text_after_section", "[Main] old\nindex=1\n", "[Main] index=1\n"},
        RoundTripCase{"blank_lines_and_comment_first", "\n\n; mine\n[Main]\nindex=1\n",
                      "[Main] index=1\n"},
        RoundTripCase{"only_a_broken_section", "[INDEX_0\nip=f\n", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// What a broken section held stays in the file as comments for a person to mend.
TEST(ProfileRoundTripText, BrokenSectionBecomesComments) {
  IniFile ini;
  ASSERT_TRUE(ini.LoadText("[Main]\ncount=1\n[INDEX_0\nip=10.0.0.5\n[INDEX_1]\nip=x\n"));
  const std::string text = ini.ToText();
  EXPECT_NE(text.find(";[INDEX_0\n;ip=10.0.0.5\n"), std::string::npos) << text;
  EXPECT_EQ(ini.GetValue("Main", "ip"), std::nullopt);
  EXPECT_EQ(ini.GetValue("INDEX_1", "ip"), "x");
}

}  // namespace
}  // namespace tessaly::config
