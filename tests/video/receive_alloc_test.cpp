// The receive thread allocates nothing per record once it runs: a DVR on a loopback port streams
// records of two picture sizes, both fields and noise between them to a real AV session, and
// every allocation the receive thread makes (socket reads, sync search, header, payload,
// unscrambling, decoding, crop, frame note, recording hand-off) is counted over a few hundred
// records after a warm-up.  Only the receive thread is counted.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "allocation_hooks.h"
#include "frame_records.h"
#include "link/av_session.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/av_peers.h"
#include "video/frame_decoder.h"

namespace tessaly::video {
namespace {

constexpr int kWarmUp = 16;
constexpr int kRecords = 400;

using test_support::CountingObserver;
using test_support::LoggedOnHost;

class Tap : public link::RecordTap {
 public:
  bool IsRecording() const override { return true; }
  void Append(const std::uint8_t*, std::size_t blockLength) override { bytes += blockLength; }
  std::size_t bytes = 0;
};

// Turns counting on for the receive thread after the warm-up and off after the counted records,
// from inside the hand-off, so exactly those records' work is counted.
class CountingTarget : public FrameTarget {
 public:
  int TargetPane(int channel, int) override { return channel; }
  bool WatermarkOn() const override { return true; }
  PaneAdjust Adjust(int pane) const override {
    return pane == 1 ? PaneAdjust{10, 140, 0, 128} : PaneAdjust{};
  }
  void Present(int, const FrameInfo&, const std::uint8_t* pixels, int, int, int) override {
    sum += pixels[0];
    ++shown;
    if (shown == kWarmUp) test_alloc::tCountThisThread = true;
    if (shown == kWarmUp + kRecords) {
      test_alloc::tCountThisThread = false;
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
      changed.notify_all();
    }
  }
  long shown = 0;
  unsigned sum = 0;
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
};


TEST(ReceiveAllocationTest, TheReceiveThreadAllocatesNothingPerRecordOnALoopbackFeed) {
  const std::vector<std::uint8_t> stream = testing::AlternatingStream(kWarmUp + kRecords + 8);
  test_support::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  // The DVR side sends everything, then holds the connection until the session has stopped.
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool sessionStopped = false;
  std::thread dvr([&] {
    const link::UniqueFd connection = listener.Accept(60000);
    if (!connection) return;
    std::size_t sent = 0;
    while (sent < stream.size()) {
      const long n =
          ::send(connection.Get(), stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    std::unique_lock<std::mutex> lock(doneMutex);
    doneChanged.wait(lock, [&] { return sessionStopped; });
  });

  CountingTarget target;
  FrameDecoder decoder(VideoStandard::kNtsc, &target);
  LoggedOnHost host;
  CountingObserver observer;
  Tap tap;
  link::AvSession session(host, decoder);
  session.SetObserver(&observer);
  session.SetRecordTap(&tap);
  ASSERT_TRUE(test_alloc::FindJpegLibrary());
  const long before = test_alloc::gAllocations.load();
  ASSERT_EQ(session.Start("127.0.0.1", listener.Port(), [] { return false; }),
            link::AvControl::StartResult::kStarted);
  bool counted = false;
  {
    std::unique_lock<std::mutex> lock(target.mutex);
    counted = target.changed.wait_for(lock, std::chrono::seconds(120), [&] { return target.done; });
  }
  session.Stop();
  const long during = test_alloc::gAllocations.load() - before;
  {
    std::lock_guard<std::mutex> lock(doneMutex);
    sessionStopped = true;
  }
  doneChanged.notify_all();
  dvr.join();

  ASSERT_TRUE(counted);
  EXPECT_GE(observer.notes, kWarmUp + kRecords);
  EXPECT_EQ(decoder.Trouble(0).failed + decoder.Trouble(1).failed, 0);
  EXPECT_EQ(during, 0) << "allocations on the receive thread over " << kRecords << " records";
}

}  // namespace
}  // namespace tessaly::video
