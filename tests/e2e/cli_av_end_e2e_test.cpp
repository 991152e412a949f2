// tessaly-cli when the DVR's AV connection ends the session: closed by the DVR, the run ends as a
// lost session (6); silent for the AV connection's limit (a minute), it ends with 8.  In a file of
// its own: the silence takes the limit in real time.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli_process.h"
#include "support/dvrsim_process.h"

namespace tessaly::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class CliAvEndE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.Path().empty()); }
  TempFolder temp_{"tessaly-cli-av"};
  const fs::path& folder_ = temp_.Path();
};

struct AvEndCase {
  const char* control;  // what the simulator does to the AV connection once video flows
  int exitCode;
  std::string err;
};

TEST_F(CliAvEndE2eTest, TheEndOfTheAvConnectionSaysWhetherTheDvrWentSilent) {
  const AvEndCase cases[] = {
      {"close av", 6, "The session with the DVR ended before the stop condition.\n"},
      {"silent av", 8, "The DVR sent no video within the limit.\n"},
  };
  for (const AvEndCase& c : cases) {
    DvrSimProcess sim({"--channels", "4", "--fps", "20"});
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    CliProcess live(CliLiveArgs(sim, {"--seconds", "3600", "--json"}), folder_);
    ASSERT_TRUE(sim.WaitForRequest([](const Bytes& r) { return r.size() > 4 && r[4] == 5; }, 30000))
        << c.control;
    // The AV connection may be made after the live start was asked for: the fault goes to it
    // once it is there and carries video.
    ASSERT_TRUE(sim.WaitForStats("av=up", 60000)) << c.control;
    ASSERT_EQ(sim.Control(c.control).rfind("OK", 0), 0u) << c.control;
    EXPECT_EQ(live.Wait(240000), c.exitCode) << c.control << ": " << live.Err();
    EXPECT_EQ(live.Err(), c.err) << c.control;
    const std::string report = live.Out();
    EXPECT_NE(report.find("{\"channels\":4,"), std::string::npos) << report;
    EXPECT_NE(report.find("\"error\":{\"exit\":" + std::to_string(c.exitCode) + ",\"message\":"),
              std::string::npos)
        << report;
  }
}

}  // namespace
}  // namespace tessaly::testing
