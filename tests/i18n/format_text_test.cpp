// Placeholders of numbered strings are filled without printf, so a module whose format does
// not match the program's arguments prints odd text but never reads or writes out of bounds.
#include "i18n/format_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string_view>

namespace tessaly::i18n {
namespace {

struct FormatCase {
  std::string_view format;
  std::initializer_list<FormatArg> args;
  std::string_view expected;
};

TEST(FormatText, FillsThePlaceholdersTheProgramUses) {
  using namespace std::string_view_literals;
  const FormatCase cases[] = {
      {"CamNo %02d  ", {5LL}, "CamNo 05  "},
      {"CamNo %02d  ", {16LL}, "CamNo 16  "},
      {"Cam%02d", {123LL}, "Cam123"},
      {"DVR is searching data ... %d sec.", {30LL}, "DVR is searching data ... 30 sec."},
      {"%s - %s", {"Tessaly Console"sv, "10.0.0.5"sv}, "Tessaly Console - 10.0.0.5"},
      {"%s, %02d, %d", {"12:00:01"sv, 3LL, 4096LL}, "12:00:01, 03, 4096"},
      {"%5d|%05d|%d", {-42LL, -42LL, LLONG_MIN}, "  -42|-0042|-9223372036854775808"},
      {"100%% done", {}, "100% done"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format;
}

// What a damaged or careless translation may hold: every placeholder that does not find an
// argument of its kind stays as it is.
TEST(FormatText, MismatchedPlaceholdersAreCopiedNotFollowed) {
  using namespace std::string_view_literals;
  const FormatCase cases[] = {
      {"Kamera %s", {5LL}, "Kamera %s"},
      {"%d %d %d", {1LL}, "1 %d %d"},
      {"%n%x%p%ls", {1LL, "a"sv}, "%n%x%p%ls"},
      {"%.1000d|%999999999d", {1LL, 2LL}, "%.1000d|%999999999d"},
      {"%2s", {"a"sv}, "%2s"},
      {"ends with %", {1LL}, "ends with %"},
      {"no placeholder", {1LL, "x"sv}, "no placeholder"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format;
}

}  // namespace
}  // namespace tessaly::i18n
