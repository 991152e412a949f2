#include "config/profile_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <string>
#include <string_view>

#include "config/active_config.h"
#include "config/ini_file.h"
#include "tests/support/temp_dir.h"

namespace tessaly::config {
namespace {

using tessaly::testing::TempDir;

struct IntCase {
  const char* text;
  int expected;
};

TEST(ProfileIntParse, LeadingDigitsOnlyAndNoNegatives) {
  const IntCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"  17", 17},
      {"5001abc", 5001},
      {"abc", 0},
      {"-5", 0},
      {"+5", 0},
      {"", 0},
      {"3.9", 3},
      {"2147483647", INT_MAX},
      {"99999999999", INT_MAX},
      {"0x10", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseProfileInt(c.text), c.expected) << c.text;
}

TEST(ProfileStrings, TruncatedOnCharacterBoundaries) {
  EXPECT_EQ(TruncateChars("abcdef", 3), "abc");
  EXPECT_EQ(TruncateChars("ab", 3), "ab");
  // "ä" is two bytes; three characters keep "aäb" whole.
  EXPECT_EQ(TruncateChars("a\xC3\xA4"
                          "bc",
                          3),
            "a\xC3\xA4"
            "b");
  EXPECT_EQ(TruncateChars("\xE4\xB8\xAD\xE6\x96\x87", 1), "\xE4\xB8\xAD");
}

class ProfileStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.File("Tessaly.INI");
};

TEST_F(ProfileStoreTest, MissingFileGivesDefaults) {
  ProfileStore store(path);
  EXPECT_EQ(store.GetProfileInt("Main", "count", 7), 7);
  EXPECT_EQ(store.GetProfileString("INDEX_0", "ip", "none"), "none");
  EXPECT_EQ(store.GetProfileString("INDEX_0", "ip"), "");
}

TEST_F(ProfileStoreTest, NamesMatchWithoutRegardToCase) {
  dir.Write("Tessaly.INI", "[main]\nlanguage=3\n[Main]\nCount=2\n");
  ProfileStore store(path);
  EXPECT_EQ(store.GetProfileInt("Main", "Language", 0), 3);
  EXPECT_EQ(store.GetProfileInt("MAIN", "count", 0), 2);
  store.WriteProfileInt("MAIN", "LANGUAGE", 5);
  EXPECT_EQ(store.GetProfileInt("main", "Language", 0), 5);
  // One section, one key: the write found the existing entries.
  const std::string text = dir.Read("Tessaly.INI");
  EXPECT_EQ(text.find("LANGUAGE"), std::string::npos) << text;
  EXPECT_EQ(text.find("[MAIN]"), std::string::npos) << text;
}

// The file's lines without blank ones: the layout of blank lines is the writer's own.
std::string NonBlankLines(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out += text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

TEST_F(ProfileStoreTest, WriteKeepsCommentsAndOrderOfOtherKeys) {
  dir.Write("Tessaly.INI",
            "; written by hand\n[Main]\n; the current session\nindex=1\ncount=2\n"
            "[INDEX_0]\nip=10.0.0.1\n[INDEX_1]\nip=dvr.example\navPort=5000\n");
  ProfileStore store(path);
  ASSERT_EQ(store.WriteProfileInt("Main", "index", 0), 1);
  ASSERT_EQ(store.WriteProfileString("INDEX_1", "RecPath", "/srv/video/"), 1);
  const std::string written = dir.Read("Tessaly.INI");
  EXPECT_EQ(NonBlankLines(written),
            "; written by hand\n[Main]\n; the current session\nindex=0\ncount=2\n"
            "[INDEX_0]\nip=10.0.0.1\n[INDEX_1]\nip=dvr.example\navPort=5000\n"
            "RecPath=/srv/video/\n");
  // Writing again does not grow or reshuffle the file.
  ASSERT_EQ(store.WriteProfileInt("Main", "index", 0), 1);
  EXPECT_EQ(dir.Read("Tessaly.INI"), written);
}

// Comments the INI library cannot attach to a following entry: those after the last key,
// and a file that holds nothing else.
TEST_F(ProfileStoreTest, CommentsWithNothingAfterThemSurviveAWrite) {
  struct Case {
    std::string_view file;
    std::string_view expected;  // non-blank lines after writing Main/index=0
  };
  const Case cases[] = {
      {"[Main]\ncount=1\n; end of the list\n", "[Main]\ncount=1\nindex=0\n; end of the list\n"},
      {"[Main]\ncount=1\n\n; one\n\n# two", "[Main]\ncount=1\nindex=0\n; one\n# two\n"},
      {"; notes only\n\n; second block\n", "; notes only\n; second block\n[Main]\nindex=0\n"},
      {"[Empty]\n; nothing here yet\n", "[Empty]\n[Main]\nindex=0\n; nothing here yet\n"},
      // Nothing after a NUL byte is read, so nothing after it is kept either.
      {std::string_view("; notes\n\0[Main]\ncount=4\n", 24), "; notes\n[Main]\nindex=0\n"},
  };
  for (const Case& c : cases) {
    dir.Write("Tessaly.INI", c.file);
    ProfileStore store(path);
    ASSERT_EQ(store.WriteProfileInt("Main", "index", 0), 1);
    EXPECT_EQ(NonBlankLines(dir.Read("Tessaly.INI")), c.expected) << c.expected;
    // A second write keeps them once, not twice.
    ASSERT_EQ(store.WriteProfileInt("Main", "index", 0), 1);
    EXPECT_EQ(NonBlankLines(dir.Read("Tessaly.INI")), c.expected) << c.expected;
  }
}

// A section line without its ']' is skipped with the keys under it; neither may turn into a
// section whose name spans lines, which would add a line to the file on every save, nor fold
// into the section before.
TEST_F(ProfileStoreTest, BrokenSectionLineIsKeptAsACommentAndTheFileDoesNotGrow) {
  dir.Write("Tessaly.INI", "[Main]\ncount=1\n[INDEX_0\nip=10.0.0.5\n");
  ProfileStore store(path);
  ASSERT_EQ(store.WriteProfileInt("Main", "index", 0), 1);
  const std::string written = dir.Read("Tessaly.INI");
  EXPECT_EQ(NonBlankLines(written), "[Main]\ncount=1\nindex=0\n;[INDEX_0\n;ip=10.0.0.5\n");
  EXPECT_EQ(store.GetProfileString("Main", "ip", "none"), "none");
  EXPECT_EQ(store.GetProfileString("INDEX_0", "ip", "none"), "none");
  ASSERT_EQ(store.WriteProfileInt("Main", "index", 0), 1);
  EXPECT_EQ(dir.Read("Tessaly.INI"), written);
}

TEST_F(ProfileStoreTest, IntegersAreSignedDecimalText) {
  ProfileStore store(path);
  store.WriteProfileInt("INDEX_0", "AVI_fccsel", -3);
  store.WriteProfileInt("INDEX_0", "cmdPort", 5011);
  EXPECT_NE(dir.Read("Tessaly.INI").find("AVI_fccsel=-3\n"), std::string::npos);
  // Read back with the profile parse, a negative number reads as 0.
  EXPECT_EQ(store.GetProfileInt("INDEX_0", "AVI_fccsel", 9), 0);
  EXPECT_EQ(store.GetProfileInt("INDEX_0", "cmdPort", 0), 5011);
}

TEST_F(ProfileStoreTest, StringsAreBoundedAndStayOnOneLine) {
  ProfileStore store(path);
  store.WriteProfileString("INDEX_0", "AVI_codec", std::string(5000, 'x'));
  EXPECT_EQ(store.GetProfileString("INDEX_0", "AVI_codec").size(), kMaxProfileStringChars);
  store.WriteProfileString("INDEX_0", "ip", "host\ncount=99");
  EXPECT_EQ(store.GetProfileString("INDEX_0", "ip"), "host count=99");
  EXPECT_EQ(store.GetProfileInt("INDEX_0", "count", 0), 0);
}

TEST_F(ProfileStoreTest, WriteReplacesTheFileAndLeavesNoTemporary) {
  dir.Write("Tessaly.INI", "[Main]\ncount=1\n");
  ::chmod(path.c_str(), 0640);
  ProfileStore store(path);
  ASSERT_EQ(store.WriteProfileInt("Main", "count", 2), 1);
  EXPECT_EQ(dir.List(), "Tessaly.INI");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileStoreTest, WriteCreatesTheConfigurationFolder) {
  ProfileStore store(dir.File("a/b/Tessaly.INI"));
  ASSERT_EQ(store.WriteProfileInt("Main", "count", 1), 1);
  EXPECT_EQ(dir.Read("a/b/Tessaly.INI"), "[Main]\ncount=1\n");
}

TEST_F(ProfileStoreTest, SeesChangesMadeByOthers) {
  dir.Write("Tessaly.INI", "[Main]\ncount=1\n");
  ProfileStore store(path);
  EXPECT_EQ(store.GetProfileInt("Main", "count", 0), 1);
  dir.Write("Tessaly.INI", "[Main]\ncount=12\n");
  EXPECT_EQ(store.GetProfileInt("Main", "count", 0), 12);
}

// A batch keeps its writes in memory, where reads see them, and replaces the file once when
// the outermost batch ends; until then the file on disk is the old one, whole.
TEST_F(ProfileStoreTest, BatchReplacesTheFileOnceAtTheEnd) {
  dir.Write("Tessaly.INI", "; kept\n[Main]\ncount=1\n");
  ProfileStore store(path);
  {
    ProfileStore::Batch outer(store);
    EXPECT_EQ(store.WriteProfileInt("Main", "count", 2), 1);
    {
      ProfileStore::Batch inner(store);
      EXPECT_EQ(store.WriteProfileString("INDEX_0", "ip", "10.0.0.5"), 1);
    }
    EXPECT_EQ(dir.Read("Tessaly.INI"), "; kept\n[Main]\ncount=1\n");
    EXPECT_EQ(store.GetProfileInt("Main", "count", 0), 2);
    EXPECT_EQ(store.GetProfileString("INDEX_0", "ip"), "10.0.0.5");
  }
  const std::string written = dir.Read("Tessaly.INI");
  EXPECT_EQ(written, "; kept\n\n\n[Main]\ncount=2\n\n\n[INDEX_0]\nip=10.0.0.5\n");
  // A second store on the same file sees what the first one wrote, and writing the same
  // values again leaves the layout as it is (no blank lines pile up over many saves).
  ProfileStore other(path);
  EXPECT_EQ(other.GetProfileString("index_0", "IP"), "10.0.0.5");
  {
    ProfileStore::Batch again(other);
    other.WriteProfileInt("Main", "count", 2);
    other.WriteProfileString("INDEX_0", "ip", "10.0.0.5");
  }
  EXPECT_EQ(dir.Read("Tessaly.INI"), written);
}

TEST_F(ProfileStoreTest, FailedWriteReportsZero) {
  // The profile's folder is a file: nothing can be created below it.
  dir.Write("blocker", "x");
  ProfileStore store(dir.File("blocker/Tessaly.INI"));
  EXPECT_EQ(store.WriteProfileInt("Main", "count", 1), 0);
  EXPECT_EQ(store.GetProfileInt("Main", "count", 0), 0);
}

struct MalformedCase {
  const char* name;
  std::string bytes;
  bool writable;  // false: the file could not be read and must survive untouched
};

class MalformedProfile : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedProfile, YieldsDefaults) {
  TempDir dir;
  dir.Write("Tessaly.INI", GetParam().bytes);
  ProfileStore store(dir.File("Tessaly.INI"));
  EXPECT_EQ(store.GetProfileInt("Main", "count", 0), 0);
  EXPECT_EQ(store.GetProfileString("INDEX_0", "ip", "d"), "d");
  if (GetParam().writable) {
    EXPECT_EQ(store.WriteProfileInt("Main", "index", 3), 1);
    EXPECT_EQ(store.GetProfileInt("Main", "index", 0), 3);
  } else {
    EXPECT_EQ(store.WriteProfileInt("Main", "index", 3), 0);
    EXPECT_EQ(dir.Read("Tessaly.INI"), GetParam().bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedProfile,
    ::testing::Values(
        MalformedCase{"binary", tessaly::testing::JunkBytes(4096), true},
        MalformedCase{"nul_bytes", std::string("[Main]\0count=5\n", 15), true},
        MalformedCase{"megabyte_line", "[Main]" + std::string(2 * 1024 * 1024, 'A') + "\n", true},
        MalformedCase{"no_sections", "count=5\nindex=2\n", true},
        MalformedCase{"unterminated_section", "[Main\ncount=5\n", true},
        MalformedCase{"empty", "", true},
        MalformedCase{"oversized", "[Main]\ncount=5\n" + std::string(kMaxIniFileBytes, ';'),
                      false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IniFileRead, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir.File("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  IniFile ini;
  EXPECT_EQ(ini.LoadFile(fifo), LoadResult::kMissing);
  EXPECT_EQ(ini.LoadFile(dir.path()), LoadResult::kMissing);
  EXPECT_EQ(ini.LoadFile(dir.File("absent.ini")), LoadResult::kMissing);
  dir.Write("big.ini", std::string(100, 'x'));
  EXPECT_EQ(ini.LoadFile(dir.File("big.ini"), 99), LoadResult::kRejected);
  EXPECT_EQ(ini.LoadFile(dir.File("big.ini"), 100), LoadResult::kLoaded);
}

struct TimeIniCase {
  const char* name;
  const char* content;  // nullptr: no Time.ini
  int enabled;
  int periodMs;
};

class TimeIniReconnect : public ::testing::TestWithParam<TimeIniCase> {};

TEST_P(TimeIniReconnect, PeriodFromConnectTime) {
  TempDir dir;
  const auto& c = GetParam();
  if (c.content != nullptr) dir.Write("Time.ini", c.content);
  const ReconnectSetting s = ReadReconnectSetting(dir.File("Time.ini"));
  EXPECT_EQ(s.enabled, c.enabled);
  EXPECT_EQ(s.periodMs, c.periodMs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeIniReconnect,
    ::testing::Values(TimeIniCase{"two_minutes", "[MAIN]\nConnectTime=2\n", 1, 120000},
                      TimeIniCase{"zero", "[MAIN]\nConnectTime=0\n", 0, 0},
                      TimeIniCase{"text", "[MAIN]\nConnectTime=soon\n", 0, 0},
                      TimeIniCase{"lower_case_section", "[main]\nconnecttime=5\n", 1, 300000},
                      TimeIniCase{"key_missing_default_30", "[MAIN]\nOther=1\n", 1, 1800000},
                      TimeIniCase{"empty_section", "[MAIN]\n[Other]\nConnectTime=2\n", 0, 0},
                      TimeIniCase{"key_in_other_section", "[Setup]\nConnectTime=2\n", 0, 0},
                      TimeIniCase{"no_file", nullptr, 0, 0},
                      TimeIniCase{"negative", "[MAIN]\nConnectTime=-4\n", 0, 0},
                      TimeIniCase{"leading_digits", "[MAIN]\nConnectTime=10min\n", 1, 600000},
                      TimeIniCase{"capped", "[MAIN]\nConnectTime=99999999\n", 1, 35791 * 60000},
                      TimeIniCase{"junk", "\xff\xfe\x00\x01[MAIN\n===\n", 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TimeIniReader, PathMustNameAFile) {
  TempDir dir;
  TimeIniReader reader;
  EXPECT_FALSE(reader.SetPath(dir.path()));
  EXPECT_FALSE(reader.SetPath(dir.File("Time.ini")));
  dir.Write("Time.ini", "[MAIN]\nConnectTime=" + std::string(300, '7') + "\n");
  EXPECT_TRUE(reader.SetPath(dir.File("Time.ini")));
  EXPECT_TRUE(reader.HasSection("MAIN"));
  EXPECT_EQ(reader.GetString("MAIN", "ConnectTime").size(), kMaxTimeIniStringChars);
}

}  // namespace
}  // namespace tessaly::config
