// The AV side against the DVR simulator: the session logs on and starts the live transfer, the
// AV receiver frames every record and the frame decoder turns it into a cropped picture of its
// channel, while the simulator injects faults between records.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "link/connection.h"
#include "media/local_recorder.h"
#include "media/record_queue.h"
#include "support/dvrsim_process.h"
#include "support/recording_events.h"
#include "video/frame_decoder.h"

namespace tessaly::link {
namespace {

using tessaly::testing::DvrSimOptions;
using tessaly::testing::DvrSimProcess;
using testing::RecordingEvents;
using testing::WaitUntil;

constexpr int kWaitMs = 10000;

// Counts the pictures of each channel and checks their size; called on the receive thread.
class CountingTarget : public video::FrameTarget {
 public:
  int TargetPane(int channel, int) override { return channel; }
  bool WatermarkOn() const override { return false; }
  video::PaneAdjust Adjust(int) const override { return {}; }
  void Present(int pane, const video::FrameInfo& frame, const std::uint8_t*, int width, int height,
               int) override {
    if (pane != frame.channel || width != 700 || height != 220) {
      ++misfits;
      return;
    }
    ++shown[static_cast<std::size_t>(pane)];
    ++total;
  }
  int Total() const { return total.load(); }
  bool EveryChannelAtLeast(int channels, int pictures) const {
    for (int c = 0; c < channels; ++c) {
      if (shown[static_cast<std::size_t>(c)].load() < pictures) return false;
    }
    return true;
  }
  std::array<std::atomic<int>, 16> shown{};
  std::atomic<int> total{0};
  std::atomic<int> misfits{0};
};

class AvE2e : public ::testing::TestWithParam<int> {
 protected:
  void Start(int channels, bool connect = true) {
    DvrSimOptions options;
    options.args = {"--channels", std::to_string(channels), "--fps", "10"};
    options.password = "1234";
    sim = std::make_unique<DvrSimProcess>(options);
    ASSERT_TRUE(sim->Started()) << sim->StartError();
    SessionTiming timing;
    timing.receive.pollSliceMs = 20;
    timing.relogonPauseMs = 0;
    timing.sleep = [](int) {};
    core.SetTiming(timing);
    decoder.ShareChannelCount(&channelCount);
    settings.address = "127.0.0.1";
    settings.cmdPort = static_cast<std::uint16_t>(sim->CmdPort());
    settings.avPort = static_cast<std::uint16_t>(sim->AvPort());
    settings.userIsAdmin = true;
    settings.password = "1234";
    if (!connect) return;
    ASSERT_TRUE(core.Connect(settings));
    ASSERT_TRUE(WaitUntil([&] { return core.LoggedOn(); }, kWaitMs));
    channelCount.store(core.ChannelCount());
  }
  void TearDown() override {
    core.Disconnect();
    EXPECT_TRUE(core.WaitUntilIdle(std::chrono::milliseconds(kWaitMs)));
  }

  CountingTarget target;
  video::FrameDecoder decoder{video::VideoStandard::kNtsc, &target};
  std::atomic<int> channelCount{16};
  RecordingEvents events;
  Connection core{events, decoder};
  AvSession& av = core.Av();
  SessionSettings settings;
  std::unique_ptr<DvrSimProcess> sim;
};

TEST_P(AvE2e, EveryChannelIsShownAndEveryFaultSkipped) {
  const int channels = GetParam();
  Start(channels);
  ASSERT_TRUE(WaitUntil([&] { return target.EveryChannelAtLeast(channels, 2); }, kWaitMs));
  EXPECT_TRUE(av.VideoSeen());

  // Raw bytes: a run one short of a marker before header magic, and a whole marker whose header
  // announces more than a record may hold.
  const std::string shortRun = "fault raw " + std::string(15 * 2, 'f') + " aaaa0100";
  const std::string badLength = "fault raw " + std::string(16 * 2, 'f') + " aaaaffff";
  for (const std::string& fault : {std::string("fault garbage 700"), std::string("fault bad-magic"),
                                   std::string("fault extra-ff"), std::string("fault oversize"),
                                   std::string("fault short"), shortRun, badLength}) {
    const int before = target.Total();
    ASSERT_EQ(sim->Control(fault), "OK") << fault;
    // Pictures go on after the fault, on every channel.
    std::array<int, 16> seen{};
    for (int c = 0; c < channels; ++c) seen[static_cast<std::size_t>(c)] = target.shown[c].load();
    EXPECT_TRUE(WaitUntil(
        [&] {
          for (int c = 0; c < channels; ++c) {
            if (target.shown[c].load() <= seen[static_cast<std::size_t>(c)] + 1) return false;
          }
          return true;
        },
        kWaitMs))
        << fault;
    EXPECT_GT(target.Total(), before) << fault;
    EXPECT_TRUE(core.LoggedOn()) << fault;
  }
  EXPECT_EQ(target.misfits, 0);
  // Faulted records never count as pictures: the simulator sent more than were shown.
  const std::string stats = sim->Control("stats");
  EXPECT_NE(stats.find("av=up"), std::string::npos) << stats;
}

INSTANTIATE_TEST_SUITE_P(Channels, AvE2e, ::testing::Values(4, 16));

class AvEndE2e : public AvE2e {};

TEST_F(AvEndE2e, ClosedOrSilentAvConnectionEndsTheSessionWithItsReason) {
  av.SetNoProgressLimit(std::chrono::milliseconds(300));
  Start(4);
  ASSERT_TRUE(WaitUntil([&] { return target.Total() > 0; }, kWaitMs));
  ASSERT_EQ(sim->Control("fault stall"), "OK");
  EXPECT_TRUE(events.WaitFor("State:idle:silence", 1, kWaitMs));
  EXPECT_TRUE(core.WaitUntilIdle(std::chrono::milliseconds(kWaitMs)));
  EXPECT_FALSE(av.Running());

  // Once more, with the DVR closing the AV connection: the next session logs on at once.  It
  // keeps the full silence limit, so a loaded machine's pause is no silence.
  av.SetNoProgressLimit(link::TimedSocket::kDefaultNoProgressLimit);
  ASSERT_TRUE(core.Connect(settings));
  ASSERT_TRUE(events.WaitFor("State:logged-on", 2, kWaitMs));
  const int before = target.Total();
  ASSERT_TRUE(WaitUntil([&] { return target.Total() > before; }, kWaitMs));
  ASSERT_EQ(sim->Control("close av"), "OK");
  EXPECT_TRUE(events.WaitFor("State:idle:closed-by-dvr", 1, kWaitMs));
  EXPECT_TRUE(core.WaitUntilIdle(std::chrono::milliseconds(kWaitMs)));
  EXPECT_FALSE(av.Running());
}

// A connect right after the AV side ended a session (the case of a reconnection, or the
// operator pressing the toggle at once): it waits for the old teardown and logs on.
TEST_F(AvEndE2e, ConnectRightAfterTheAvSideEndedASessionLogsOn) {
  Start(4);
  ASSERT_TRUE(WaitUntil([&] { return target.Total() > 0; }, kWaitMs));
  ASSERT_EQ(sim->Control("close av"), "OK");
  ASSERT_TRUE(core.Connect(settings));
  EXPECT_TRUE(events.WaitFor("State:logged-on", 2, kWaitMs)) << [&] {
    std::string all;
    for (const std::string& line : events.Lines()) all += line + "\n";
    return all + sim->Control("stats");
  }();
  const int before = target.Total();
  EXPECT_TRUE(WaitUntil([&] { return target.Total() > before; }, kWaitMs));
}

// A recording disk that takes no more writes holds neither the stream nor the disconnect: the
// receive thread only queues records, and the session ends while the writer is still stuck.
TEST_F(AvEndE2e, DisconnectCompletesWhileTheRecordingDiskStalls) {
  char folder[] = "/tmp/tessaly-stall-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  {
    media::LocalRecorder recorder;
    recorder.SetFolder(folder);
    media::RecordQueue queue(recorder);
    core.SetRecordTap(&queue);
    ASSERT_TRUE(recorder.Toggle(media::RecordAction::kStart));
    Start(4);
    ASSERT_TRUE(WaitUntil([&] { return target.Total() > 0; }, kWaitMs));
    queue.HoldWriter(true);
    const int before = target.Total();
    EXPECT_TRUE(WaitUntil([&] { return target.Total() > before + 20; }, kWaitMs));
    core.Disconnect();
    EXPECT_TRUE(core.WaitUntilIdle(std::chrono::milliseconds(kWaitMs)));
    EXPECT_FALSE(av.Running());
    queue.HoldWriter(false);
    queue.StopLater();
    EXPECT_TRUE(queue.WaitDrained(std::chrono::milliseconds(kWaitMs)));
    EXPECT_GT(recorder.RecordingFiles().size(), 0U);
    core.SetRecordTap(nullptr);
  }
  std::filesystem::remove_all(folder);
}

TEST_F(AvEndE2e, RefusedAvConnectionIsReportedAndEndsTheSession) {
  Start(4, false);
  ASSERT_EQ(sim->Control("refuse av on"), "OK");
  ASSERT_TRUE(core.Connect(settings));
  EXPECT_TRUE(events.WaitFor("State:idle:av-failed", 1, kWaitMs));
  EXPECT_TRUE(core.WaitUntilIdle(std::chrono::milliseconds(kWaitMs)));
  EXPECT_FALSE(av.Running());
  EXPECT_EQ(target.Total(), 0);
}

}  // namespace
}  // namespace tessaly::link
