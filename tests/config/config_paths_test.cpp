#include "config/config_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace tessaly::config {
namespace {

using tessaly::testing::TempDir;

EnvironmentLookup FakeEnv(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
}

struct LocationCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::optional<std::string> option;
  const char* profile;
  const char* timeIni;
};

class ConfigLocationsTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ConfigLocationsTest, ProfileAndTimeIni) {
  const auto& c = GetParam();
  // No Time.ini beside this made-up executable.
  const ConfigLocations loc =
      ResolveConfigLocations("/opt/tessaly/bin/Tessaly", c.option, FakeEnv(c.env));
  EXPECT_EQ(loc.executableDir, "/opt/tessaly/bin");
  EXPECT_EQ(loc.profilePath, c.profile);
  EXPECT_EQ(loc.timeIniPath, c.timeIni);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigLocationsTest,
    ::testing::Values(LocationCase{"home",
                                   {{"HOME", "/home/op"}},
                                   std::nullopt,
                                   "/home/op/.config/Tessaly/Tessaly.INI",
                                   "/home/op/.config/Tessaly/Time.ini"},
                      LocationCase{"xdg",
                                   {{"HOME", "/home/op"}, {"XDG_CONFIG_HOME", "/cfg/"}},
                                   std::nullopt,
                                   "/cfg/Tessaly/Tessaly.INI",
                                   "/cfg/Tessaly/Time.ini"},
                      LocationCase{"relative_xdg_ignored",
                                   {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "cfg"}},
                                   std::nullopt,
                                   "/h/.config/Tessaly/Tessaly.INI",
                                   "/h/.config/Tessaly/Time.ini"},
                      LocationCase{"variable",
                                   {{"HOME", "/h"}, {"TESSALY_CONFIG_DIR", "/portable"}},
                                   std::nullopt,
                                   "/portable/Tessaly.INI",
                                   "/portable/Time.ini"},
                      LocationCase{"option_beats_variable",
                                   {{"HOME", "/h"}, {"TESSALY_CONFIG_DIR", "/portable"}},
                                   std::string("/stick/cfg/"),
                                   "/stick/cfg/Tessaly.INI",
                                   "/stick/cfg/Time.ini"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ConfigLocations, ProfileTakesTheExecutableBaseName) {
  const auto loc =
      ResolveConfigLocations("/usr/bin/tessaly.bin", std::nullopt, FakeEnv({{"HOME", "/h"}}));
  EXPECT_EQ(loc.profilePath, "/h/.config/Tessaly/tessaly.INI");
}

TEST(ConfigLocations, TimeIniBesideTheExecutableWins) {
  TempDir dir;
  dir.Write("bin/Time.ini", "[MAIN]\nConnectTime=1\n");
  const auto loc =
      ResolveConfigLocations(dir.File("bin/Tessaly"), std::nullopt, FakeEnv({{"HOME", "/h"}}));
  EXPECT_EQ(loc.timeIniPath, dir.File("bin/Time.ini"));
  // A folder chosen on purpose holds both files.
  const auto moved =
      ResolveConfigLocations(dir.File("bin/Tessaly"), dir.File("cfg"), FakeEnv({{"HOME", "/h"}}));
  EXPECT_EQ(moved.timeIniPath, dir.File("cfg/Time.ini"));
}

TEST(ConfigDirOption, FoundInTheCommandLine) {
  struct Case {
    std::vector<const char*> args;
    int result;
    const char* dir;
  };
  const Case cases[] = {
      {{"tessaly"}, 0, ""},
      {{"tessaly", "--config-dir", "/x"}, 1, "/x"},
      {{"tessaly", "-v", "--config-dir=/y"}, 1, "/y"},
      {{"tessaly", "--config-dir"}, -1, ""},
      {{"tessaly", "--config-dir="}, -1, ""},
      {{"tessaly", "--config-directory", "/z"}, 0, ""},
  };
  for (const auto& c : cases) {
    std::string dir;
    EXPECT_EQ(FindConfigDirOption(static_cast<int>(c.args.size()), c.args.data(), dir), c.result);
    EXPECT_EQ(dir, c.dir);
  }
}

// The recorder makes one folder level, so the default's parent must exist.
TEST(DefaultRecPath, FirstCandidateWhoseParentExists) {
  TempDir home;
  TempDir media;
  const std::string h = home.path();
  EXPECT_EQ(DefaultRecPath(FakeEnv({{"HOME", h}})), h + "/DVR/");
  EXPECT_EQ(DefaultRecPath(FakeEnv({{"HOME", h}, {"XDG_VIDEOS_DIR", h + "/absent"}})), h + "/DVR/");
  home.Write("Videos/keep", "");
  EXPECT_EQ(DefaultRecPath(FakeEnv({{"HOME", h}})), h + "/Videos/DVR/");
  EXPECT_EQ(DefaultRecPath(FakeEnv({{"HOME", h}, {"XDG_VIDEOS_DIR", media.path() + "/"}})),
            media.path() + "/DVR/");
  EXPECT_EQ(DefaultRecPath(FakeEnv({{"HOME", h}, {"XDG_VIDEOS_DIR", "relative"}})),
            h + "/Videos/DVR/");
}

}  // namespace
}  // namespace tessaly::config
