// Scenario settings: what each key sets, list entries in their wire layout, and refusals.
#include "tools/dvrsim/scenario.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tessaly::dvrsim {
namespace {

using Entry = std::array<std::uint8_t, 16>;

TEST(Scenario, ListEntriesAreStoredInTheirSixteenByteLayout) {
  Scenario s;
  std::string error;
  ASSERT_EQ(
      ApplyScenarioText(s,
                        "# lists of both disks\n"
                        "record = master 2008-05-27 09:05:00 2008-05-27 10:00:59 0x00011400\n"
                        "event slave 1 0x05 2008-03-05 10:07:09 70656   # motion, ch 1 and 3\n",
                        error),
      1)
      << error;
  ASSERT_EQ(s.lists[0].records.size(), 1u);
  EXPECT_EQ(s.lists[0].records[0],
            (Entry{8, 5, 27, 9, 5, 0, 8, 5, 27, 10, 0, 59, 0x00, 0x01, 0x14, 0x00}));
  ASSERT_EQ(s.lists[1].events.size(), 1u);
  EXPECT_EQ(s.lists[1].events[0],
            (Entry{1, 5, 0, 0, 0, 0, 8, 3, 5, 10, 7, 9, 0x00, 0x01, 0x14, 0x00}));
}

TEST(Scenario, GeneratedListsFollowTheClockAndTheUnitsChannelForm) {
  Scenario s;
  std::string error;
  ASSERT_EQ(ApplyScenarioText(s,
                              "channels = 4\nclock = 2008-05-27 10:15:00\nrecords = master 3\n"
                              "events = slave 6\n",
                              error),
            1)
      << error;
  ASSERT_EQ(s.lists[0].records.size(), 3u);
  // One-hour records ending just before the clock, in ascending order, 200,000 sectors apart
  // from the start of the recording area (70,656 + 400,000 = 0x00072E80).
  EXPECT_EQ(s.lists[0].records[2],
            (Entry{8, 5, 27, 9, 15, 0, 8, 5, 27, 10, 14, 59, 0x00, 0x07, 0x2E, 0x80}));
  ASSERT_EQ(s.lists[1].events.size(), 6u);
  EXPECT_EQ(s.lists[1].events[4][0], 4);     // kinds cycle power_on .. network
  EXPECT_EQ(s.lists[1].events[5][1], 0x02);  // a channel mask on a 4-channel unit
}

TEST(Scenario, RefusesUnknownKeysAndBadValuesNamingTheLine) {
  const char* const bad[] = {
      "channels = 5",
      "disks = 4",
      "standard = secam",
      "picture-mode = 2",
      "fps = -1",
      "fps.17 = 5",
      "clock = 2008-13-01 00:00:00",
      "record = master 2008-05-27 09:05:00 0x1",
      "event-flags = 3 AD",
      "no-such-key = 1",
  };
  for (const char* line : bad) {
    Scenario s;
    std::string error;
    EXPECT_EQ(ApplyScenarioText(s, std::string("channels = 8\n") + line, error), 0) << line;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
}

TEST(Scenario, PasswordFileGivesOneOrTwoPasswords) {
  const auto path =
      std::filesystem::temp_directory_path() / ("dvrsim-scenario-pw-" + std::to_string(::getpid()));
  Scenario s;
  std::string error;
  std::ofstream(path) << "same\n";
  ASSERT_EQ(LoadPasswordFile(s, path.string(), error), 1) << error;
  EXPECT_EQ(s.adminPassword, "same");
  EXPECT_EQ(s.userPassword, "same");
  std::ofstream(path) << "admin a1\nuser u2\n";
  ASSERT_EQ(LoadPasswordFile(s, path.string(), error), 1) << error;
  EXPECT_EQ(s.adminPassword, "a1");
  EXPECT_EQ(s.userPassword, "u2");
  std::ofstream(path) << "ninechars\n";
  EXPECT_EQ(LoadPasswordFile(s, path.string(), error), 0);
  std::filesystem::remove(path);
  EXPECT_EQ(LoadPasswordFile(s, path.string(), error), 0);
}

}  // namespace
}  // namespace tessaly::dvrsim
