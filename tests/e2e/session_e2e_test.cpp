// The session against the DVR simulator: logon, live start, replies of every kind, lists, the
// session-close notice and the DVR's refusals, over the real command connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/session.h"
#include "support/dvrsim_process.h"
#include "support/fake_dvr_session.h"

namespace tessaly::link {
namespace {

using tessaly::testing::DvrSimOptions;
using tessaly::testing::DvrSimProcess;
using testing::FakeAv;
using testing::RecordingObserver;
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
    session.SetTiming(timing);
    settings.address = "127.0.0.1";
    settings.cmdPort = static_cast<std::uint16_t>(sim->CmdPort());
    settings.avPort = static_cast<std::uint16_t>(sim->AvPort());
    settings.userIsAdmin = true;
    settings.password = "1234";
  }

  bool Requested(const Bytes& request) {
    return sim->WaitForRequest([&](const Bytes& seen) { return seen == request; }, 5000);
  }

  RecordingObserver observer;
  FakeAv av;
  SessionSettings settings;
  Session session{observer, av};
  std::unique_ptr<DvrSimProcess> sim;
};

TEST_F(SessionE2e, LogsOnAndStartsLiveTransfer) {
  Start({{"--channels", "8", "--disks", "1"}, "", "1234"});
  ASSERT_EQ(session.Connect(settings), 1);
  ASSERT_TRUE(WaitUntil([&] { return session.LoggedOn(); }));
  EXPECT_EQ(session.ChannelCount(), 8);
  EXPECT_EQ(session.DvrDisks(), 1);
  EXPECT_TRUE(observer.WaitFor("Disks:Master,"));
  EXPECT_TRUE(observer.WaitFor("Title:Tessaly Console - 127.0.0.1"));
  EXPECT_TRUE(Requested(LiveControl(41, 1, 0)));
  EXPECT_TRUE(Requested(LiveControl(5, 255, 1)));
  // The simulator answers code 5 with code 6: the PTZ controls show for the administrator.
  EXPECT_TRUE(observer.WaitFor("Ptz:shown"));
  EXPECT_TRUE(
      WaitUntil([&] { return sim->Control("stats").find("transfer=all") != std::string::npos; }));

  // Replies of kind 3 and unknown kinds are consumed; the status notice after them still acts.
  EXPECT_EQ(sim->Control("notice kind3"), "OK");
  EXPECT_EQ(sim->Control("notice kind 7"), "OK");
  EXPECT_EQ(sim->Control("notice status 9"), "OK");
  EXPECT_TRUE(observer.WaitFor("Indicator:DVR:off"));
  EXPECT_TRUE(session.LoggedOn());

  session.OperatorDisconnect();
  EXPECT_TRUE(session.SessionClosed());
  EXPECT_EQ(session.RunningWorkers(), 0u);
}

TEST_F(SessionE2e, RefusedPasswordShowsLogonFailed) {
  Start({{}, "", "right"});
  settings.password = "wrong";
  ASSERT_EQ(session.Connect(settings), 1);
  EXPECT_TRUE(observer.WaitFor("Message:349:Logon failed!"));
  EXPECT_TRUE(WaitUntil([&] { return session.RunningWorkers() == 0; }));
  EXPECT_TRUE(session.SessionClosed());
  EXPECT_FALSE(session.LoggedOn());
}

TEST_F(SessionE2e, BackupEndsTheSession) {
  Start({{"--set", "backup=yes"}, "", ""});
  ASSERT_EQ(session.Connect(settings), 1);
  EXPECT_TRUE(observer.WaitFor("Message:348:Network is closed while backup in DVR."));
  EXPECT_TRUE(WaitUntil([&] { return session.SessionClosed() && session.RunningWorkers() == 0; }));
}

TEST_F(SessionE2e, SessionCloseNoticeLogsOnAgain) {
  Start({{}, "", ""});
  ASSERT_EQ(session.Connect(settings), 1);
  ASSERT_TRUE(WaitUntil([&] { return session.LoggedOn(); }));
  EXPECT_EQ(sim->Control("notice close"), "OK");
  EXPECT_TRUE(WaitUntil([&] {
    return sim->Control("stats").find("logons=2") != std::string::npos && session.LoggedOn() &&
           session.RunningWorkers() == 1;
  }));
  EXPECT_EQ(observer.Count("Toggle:connected"), 2);
}

TEST_F(SessionE2e, ListsArriveWholeOrInChunks) {
  for (const char* channels : {"16", "4"}) {
    SCOPED_TRACE(channels);
    observer.Forget();
    Start({{"--channels", channels, "--set", "records=master 120"}, "", ""});
    ASSERT_EQ(session.Connect(settings), 1);
    ASSERT_TRUE(WaitUntil([&] { return session.LoggedOn(); }));
    session.SendCommand(1, 3, 1, 0, 0);  // record list of the master disk
    EXPECT_TRUE(observer.WaitFor("ListReceived:record"));
    EXPECT_EQ(session.ListCount(ListKind::kRecord), 120u);
    // Entry 119 is the last one the DVR sent: it must be in place, whole or chunked.
    std::vector<std::uint8_t> stored(kListBufferBytes);
    EXPECT_TRUE(WaitUntil([&] {
      session.CopyList(ListKind::kRecord, stored.data(), stored.size());
      return std::any_of(stored.begin() + 119 * 16, stored.begin() + 120 * 16,
                         [](std::uint8_t b) { return b != 0; });
    }));
    session.OperatorDisconnect();
    sim.reset();
  }
}

}  // namespace
}  // namespace tessaly::link
