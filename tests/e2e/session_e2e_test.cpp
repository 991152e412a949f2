// The session against the DVR simulator: logon, live start, replies of every kind, lists, the
// session-close notice and the DVR's refusals, over the real command connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "link/connection.h"
#include "support/dvrsim_process.h"
#include "support/fake_av_dvr.h"
#include "support/recording_events.h"

namespace tessaly::link {
namespace {

using tessaly::testing::DvrSimOptions;
using tessaly::testing::DvrSimProcess;
using testing::FakeSink;
using testing::RecordingEvents;
using testing::WaitUntil;

using Bytes = std::vector<std::uint8_t>;

// A control request as it must reach the DVR: group 1, the code, ControlArgs value, value, flag.
Bytes LiveControl(std::uint8_t code, std::uint8_t value, std::uint8_t flag) {
  return {0xAA, 0xAA, 1, 1, code, 0, 0, 0, 1, 0, 0, 0, value, 0, value, flag};
}

class SessionE2e : public ::testing::Test {
 protected:
  void Start(DvrSimOptions options) {
    sim = std::make_unique<DvrSimProcess>(std::move(options));
    ASSERT_TRUE(sim->Started()) << sim->StartError();
    SessionTiming timing;
    timing.receive.pollSliceMs = 20;
    timing.relogonPauseMs = 0;
    timing.sleep = [](int) {};
    core = std::make_unique<Connection>(events, sink);
    core->SetTiming(timing);
    settings.address = "127.0.0.1";
    settings.cmdPort = static_cast<std::uint16_t>(sim->CmdPort());
    settings.avPort = static_cast<std::uint16_t>(sim->AvPort());
    settings.userIsAdmin = true;
    settings.password = "1234";
  }

  bool Requested(const Bytes& request) {
    return sim->WaitForRequest([&](const Bytes& seen) { return seen == request; }, 5000);
  }

  bool Idle() { return core->WaitUntilIdle(std::chrono::milliseconds(5000)); }

  RecordingEvents events;
  FakeSink sink;
  SessionSettings settings;
  std::unique_ptr<Connection> core;
  std::unique_ptr<DvrSimProcess> sim;
};

TEST_F(SessionE2e, LogsOnAndStartsLiveTransfer) {
  Start({{"--channels", "8", "--disks", "1"}, "", "1234"});
  ASSERT_TRUE(core->Connect(settings));
  ASSERT_TRUE(WaitUntil([&] { return core->LoggedOn(); }));
  EXPECT_EQ(core->ChannelCount(), 8);
  EXPECT_EQ(core->Values().DvrDisks(), 1);
  EXPECT_TRUE(events.WaitFor("Unit:8:1"));
  EXPECT_TRUE(events.WaitFor("State:logged-on"));
  EXPECT_TRUE(Requested(LiveControl(41, 1, 0)));
  EXPECT_TRUE(Requested(LiveControl(5, 255, 1)));
  // The simulator answers code 5 with code 6: the PTZ controls show for the administrator.
  EXPECT_TRUE(events.WaitFor("Ptz:on"));
  // Pictures flow: the session is streaming and the sink sees records.
  EXPECT_TRUE(events.WaitFor("State:streaming"));
  EXPECT_TRUE(WaitUntil([&] { return sink.displayed.load() > 0; }));
  EXPECT_TRUE(
      WaitUntil([&] { return sim->Control("stats").find("transfer=all") != std::string::npos; }));

  // Replies of kind 3 and unknown kinds are consumed; the status notice after them still acts.
  EXPECT_EQ(sim->Control("notice kind3"), "OK");
  EXPECT_EQ(sim->Control("notice kind 7"), "OK");
  EXPECT_EQ(sim->Control("notice status 9"), "OK");
  EXPECT_TRUE(events.WaitFor("DvrRecording:off"));
  EXPECT_TRUE(core->LoggedOn());

  core->Disconnect();
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(core->SessionClosed());
}

TEST_F(SessionE2e, RefusedPasswordShowsLogonFailed) {
  Start({{}, "", "right"});
  settings.password = "wrong";
  ASSERT_TRUE(core->Connect(settings));
  EXPECT_TRUE(events.WaitFor("State:idle:logon-refused"));
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(core->LoggedOn());
}

TEST_F(SessionE2e, BackupEndsTheSession) {
  Start({{"--set", "backup=yes"}, "", ""});
  ASSERT_TRUE(core->Connect(settings));
  EXPECT_TRUE(events.WaitFor("State:idle:backing-up"));
  EXPECT_TRUE(Idle());
}

TEST_F(SessionE2e, SessionCloseNoticeLogsOnAgain) {
  Start({{}, "", ""});
  ASSERT_TRUE(core->Connect(settings));
  ASSERT_TRUE(events.WaitFor("State:logged-on"));
  EXPECT_EQ(sim->Control("notice close"), "OK");
  EXPECT_TRUE(events.WaitFor("State:logged-on", 2));
  EXPECT_TRUE(
      WaitUntil([&] { return sim->Control("stats").find("logons=2") != std::string::npos; }));
  EXPECT_EQ(events.Count("State:connecting:relogon"), 1);
}

TEST_F(SessionE2e, ListsArriveWholeOrInChunks) {
  for (const char* channels : {"16", "4"}) {
    SCOPED_TRACE(channels);
    events.Forget();
    Start({{"--channels", channels, "--set", "records=master 120"}, "", ""});
    ASSERT_TRUE(core->Connect(settings));
    ASSERT_TRUE(WaitUntil([&] { return core->LoggedOn(); }));
    core->SendCommand(1, 3, 1, 0, 0);  // record list of the master disk
    const Session& session = core->Values();
    EXPECT_TRUE(WaitUntil([&] { return session.ListWasReceived(ListKind::kRecord); }));
    EXPECT_EQ(session.ListCount(ListKind::kRecord), 120u);
    // Entry 119 is the last one the DVR sent: it must be in place, whole or chunked.
    std::vector<std::uint8_t> stored(kListBufferBytes);
    EXPECT_TRUE(WaitUntil([&] {
      session.CopyList(ListKind::kRecord, stored.data(), stored.size());
      return std::any_of(stored.begin() + 119 * 16, stored.begin() + 120 * 16,
                         [](std::uint8_t b) { return b != 0; });
    }));
    core->Disconnect();
    EXPECT_TRUE(Idle());
    core.reset();
    sim.reset();
  }
}

}  // namespace
}  // namespace tessaly::link
