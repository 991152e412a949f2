// `tessaly-cli play` against the simulated DVR: an entry of either list or a time search on 16-
// and 4-channel units (the 4-channel lists come in pages of 50), the played pictures (their time
// is the recording's, not the clock's), the speed asked for, a recording that holds only the
// played stream, the session ended as the window ends it, and the exit code of each way a
// playback cannot start.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli_process.h"
#include "support/dvrsim_process.h"

namespace tessaly::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The simulator's clock makes its lists known.  Master disk: 24 hourly records, record i from
// 2008-03-04 12:00:00 + i hours, 3599 s each; 40 events, event i at 2008-03-05 12:00:00 minus
// (40 - i) x 10 minutes.  Slave disk: 12 records, record i from 2008-03-05 00:00:00 + i hours.
// Its live pictures carry 2008/03/05 12:00:xx and later.
const char* const kClock = "clock=2008-03-05 12:00:00";

bool Is(const Bytes& r, int group, int code) {
  return r.size() > 4 && r[2] == 1 && r[3] == group && r[4] == code;
}

std::uint32_t U32(const Bytes& r, std::size_t at) {
  return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
         static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}

// Every value of "key":"text" in a JSON text, in order.
std::vector<std::string> JsonStrings(const std::string& json, const std::string& key) {
  std::vector<std::string> values;
  const std::string needle = "\"" + key + "\":\"";
  for (auto at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) {
    const auto from = at + needle.size();
    values.push_back(json.substr(from, json.find('"', from) - from));
  }
  return values;
}

long JsonNumber(const std::string& json, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  const auto at = json.find(needle);
  if (at == std::string::npos) return -1;
  return std::strtol(json.c_str() + at + needle.size(), nullptr, 10);
}

// The simulator with its clock set and time searches answered at once, then `args`.
std::vector<std::string> SimArgs(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--set", kClock, "--set", "search-delay-ms=0"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// The codes of the last `n` group-1 requests the simulator logged, once the session's two
// session-end requests are in (the last may be logged a moment after the client has gone).
std::vector<int> LastLiveCodes(DvrSimProcess& sim, std::size_t n) {
  sim.WaitForRequest(
      [&sim](const Bytes&) {
        const auto all = sim.Requests();
        return std::count_if(all.begin(), all.end(), [](const Bytes& r) { return Is(r, 1, 25); }) >=
               2;
      },
      10000);
  std::vector<int> codes;
  for (const Bytes& r : sim.Requests()) {
    if (r.size() > 4 && r[2] == 1 && r[3] == 1) codes.push_back(r[4]);
  }
  if (codes.size() > n) codes.erase(codes.begin(), codes.end() - static_cast<std::ptrdiff_t>(n));
  return codes;
}

class CliPlayE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.Path().empty()); }
  TempFolder temp_{"tessaly-cli-play"};
  const fs::path& folder_ = temp_.Path();
};

TEST_F(CliPlayE2eTest, PlaysAnEntryOrTheRecordOfAMomentAndReportsThePlayedPictures) {
  struct Case {
    const char* name;
    const char* channels;
    std::vector<std::string> play;
    int group;               // the request that starts the playback: 5 (entry) or 6 (search)
    int listKind;            // entry: 1 record, 0 event
    int disk;                // 0 master, 1 slave
    std::uint32_t entry;     // in the request (entry) and the report (both)
    std::string timePrefix;  // every channel's last picture time begins so
    int speed;               // -1: none asked for, so none is sent
  };
  const std::vector<Case> cases = {
      {"16 channels, record entry", "16", {"--entry", "3"}, 5, 1, 0, 3, "2008/03/04 15:00:", -1},
      {"4 channels, record entry of a paged list",
       "4",
       {"--entry", "22"},
       5,
       1,
       0,
       22,
       "2008/03/05 10:00:",
       -1},
      {"4 channels, event entry at a speed",
       "4",
       {"--entry", "39", "--kind", "event", "--speed", "7"},
       5,
       0,
       0,
       39,
       "2008/03/05 11:5",
       7},
      {"16 channels, slave record entry",
       "16",
       {"--entry", "2", "--disk", "slave"},
       5,
       1,
       1,
       2,
       "2008/03/05 02:00:",
       -1},
      {"16 channels, time search",
       "16",
       {"--at", "2008-03-05 10:30:00"},
       6,
       1,
       0,
       22,
       "2008/03/05 10:30:",
       -1},
      {"4 channels, time search at the end of a record, fast",
       "4",
       {"--at", "2008-03-04 12:59:59", "--speed", "9"},
       6,
       1,
       0,
       0,
       "2008/03/04 1",
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DvrSimProcess sim(SimArgs({"--channels", c.channels}));
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    std::vector<std::string> extra = c.play;
    extra.insert(extra.end(), {"--frames", "20", "--json"});
    CliProcess play(CliDvrArgs("play", sim, extra), folder_);
    ASSERT_EQ(play.Wait(), 0) << play.Err();
    const std::string out = play.Out();
    EXPECT_GE(JsonNumber(out, "decoded"), 20) << out;
    EXPECT_EQ(JsonNumber(out, "entry"), static_cast<long>(c.entry)) << out;
    const std::vector<std::string> times = JsonStrings(out, "lastTime");
    ASSERT_FALSE(times.empty()) << out;
    // The played recording's time, never the DVR's clock of the live stream before it.
    for (const std::string& time : times) EXPECT_EQ(time.rfind(c.timePrefix, 0), 0u) << out;

    const auto requests = sim.Requests();
    const auto start = std::find_if(requests.begin(), requests.end(),
                                    [&](const Bytes& r) { return Is(r, c.group, 1); });
    ASSERT_NE(start, requests.end());
    if (c.group == 5) {
      ASSERT_GE(start->size(), 24u);
      EXPECT_EQ((*start)[12], c.listKind);
      EXPECT_EQ((*start)[13], c.disk);
      EXPECT_EQ(U32(*start, 16), c.entry);
    } else {
      EXPECT_EQ((*start)[18], c.disk);
    }
    // The live stream was stopped before the playback was asked for.
    EXPECT_TRUE(std::any_of(requests.begin(), start, [](const Bytes& r) { return Is(r, 1, 9); }));
    const auto speed =
        std::find_if(start, requests.end(), [](const Bytes& r) { return Is(r, 1, 77); });
    if (c.speed < 0) {
      EXPECT_EQ(speed, requests.end());
    } else {
      ASSERT_NE(speed, requests.end());
      EXPECT_EQ((*speed)[12], c.speed);
    }
    // Ended as the window ends a session at exit: stop, then session end twice.
    EXPECT_EQ(LastLiveCodes(sim, 3), (std::vector<int>{9, 25, 25}));
  }
}

TEST_F(CliPlayE2eTest, ARecordingHoldsOnlyThePlayedPictures) {
  DvrSimProcess sim(SimArgs({"--channels", "4", "--fps", "30"}));
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  const fs::path recordDir = folder_ / "rec";
  CliProcess play(
      CliDvrArgs("play", sim,
                 {"--entry", "3", "--frames", "60", "--record", recordDir.string(), "--json"}),
      folder_);
  ASSERT_EQ(play.Wait(), 0) << play.Err();
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(recordDir)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  CliProcess info({"info", files[0].string(), "--json"}, folder_);
  ASSERT_EQ(info.Wait(), 0) << info.Err();
  const std::string summary = info.Out();
  EXPECT_GE(JsonNumber(summary, "records"), 60) << summary;
  const auto first = JsonStrings(summary, "firstTime");
  ASSERT_EQ(first.size(), 1u) << summary;
  EXPECT_EQ(first[0].rfind("2008/03/04 15:00:", 0), 0u) << summary;
  EXPECT_NE(summary.find("\"lastRecordCut\":false"), std::string::npos) << summary;
}

TEST_F(CliPlayE2eTest, EachWayAPlaybackCannotStartHasItsOwnExitCode) {
  struct Case {
    const char* name;
    std::vector<std::string> sim;
    std::vector<std::string> play;
    int exitCode;
    const char* message;
    bool searchSent;
  };
  const std::vector<Case> cases = {
      {"no record list", {"--set", "clear-lists="}, {"--entry", "0"}, 18, "No Record Lists", false},
      {"no event list, 4 channels",
       {"--channels", "4", "--set", "clear-lists="},
       {"--entry", "0", "--kind", "event"},
       18,
       "No Event Lists",
       false},
      {"no record list to search",
       {"--set", "clear-lists="},
       {"--at", "2008-03-05 10:30:00"},
       18,
       "No Record Lists",
       false},
      {"an entry beyond the list", {}, {"--entry", "24"}, 20, "Can not find this sector.", false},
      {"a moment no record covers",
       {"--channels", "4"},
       {"--at", "2008-03-06 01:00:00"},
       20,
       "Can not find this sector.",
       false},
      {"a failed search",
       {"--set", "search-result=fail"},
       {"--at", "2008-03-05 10:30:00"},
       21,
       "search fail.",
       true},
      {"an inactive entry",
       {"--set", "list-result=1"},
       {"--entry", "3"},
       22,
       "The list is inactive, please check the list again.",
       false},
      {"an inactive entry, 4 channels",
       {"--channels", "4", "--set", "list-result=1"},
       {"--entry", "39", "--kind", "event"},
       22,
       "The list is inactive, please check the list again.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DvrSimProcess sim(SimArgs(c.sim));
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    const fs::path recordDir = folder_ / ("rec-" + std::to_string(&c - cases.data()));
    std::vector<std::string> extra = c.play;
    extra.insert(extra.end(), {"--seconds", "600", "--record", recordDir.string(), "--json"});
    CliProcess play(CliDvrArgs("play", sim, extra), folder_);
    ASSERT_EQ(play.Wait(), c.exitCode) << play.Err();
    // The recording opened for the playback is not left behind empty.
    EXPECT_TRUE(fs::is_empty(recordDir));
    EXPECT_NE(play.Err().find(c.message), std::string::npos) << play.Err();
    const std::string out = play.Out();
    EXPECT_NE(out.find("\"error\":{\"exit\":" + std::to_string(c.exitCode)), std::string::npos)
        << out;
    // Nothing played, so nothing is reported as played or recorded.
    EXPECT_EQ(out.find("\"played\""), std::string::npos) << out;
    EXPECT_EQ(JsonNumber(out, "decoded"), 0) << out;
    EXPECT_NE(out.find("\"recordFiles\":[]"), std::string::npos) << out;
    const auto requests = sim.Requests();
    EXPECT_EQ(
        std::any_of(requests.begin(), requests.end(), [](const Bytes& r) { return Is(r, 6, 1); }),
        c.searchSent);
    EXPECT_EQ(LastLiveCodes(sim, 2), (std::vector<int>{25, 25}));
  }
}

TEST_F(CliPlayE2eTest, WrongUsageExitsWithOneBeforeAnyConnection) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--entry", "1", "--at", "2008-03-05 10:30:00"},
      {"--at", "2008-03-05 10:30:00", "--kind", "event"},
      {"--at", "2008-13-05 10:30:00"},
      {"--at", "1999-12-31 23:59:59"},
      {"--at", "yesterday"},
      {"--entry", "-1"},
      {"--entry", "2000"},
      {"--entry", "1", "--speed", "10"},
      {"--entry", "1", "--disk", "third"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> all = {"play", "--host", "127.0.0.1", "--cmd-port", "1"};
    all.insert(all.end(), args.begin(), args.end());
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    CliProcess play(all, folder_);
    EXPECT_EQ(play.Wait(), 1) << play.Err();
    EXPECT_EQ(play.Err().find("ConnectSocket failed!"), std::string::npos) << play.Err();
  }
}

}  // namespace
}  // namespace tessaly::testing
