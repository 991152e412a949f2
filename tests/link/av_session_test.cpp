#include "link/av_session.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "support/fake_av_dvr.h"

namespace tessaly::link {
namespace {

using namespace std::chrono_literals;
using testing::FakeAvDvr;
using testing::FakeHost;
using testing::FakeObserver;
using testing::FakeRecord;
using testing::FakeSink;
using testing::FakeTap;
using testing::RefusingPort;
using Bytes = std::vector<std::uint8_t>;

// Waits (bounded) for a condition another thread makes true.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

Bytes Records(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    const Bytes r = FakeRecord(i % 16, 100 + i);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Holds a call out (a decode, a record write) until the test opens it; bounded so that a fault
// cannot hang the test.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, 5s, [this] { return open_; });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [this] { return entered_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// Descriptors this process holds: a connection that is freed closes its socket.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

class AvSessionTest : public ::testing::Test {
 protected:
  FakeHost host;
  FakeSink sink;
  FakeObserver observer;
};

const std::function<bool()> kNeverCancelled;

TEST_F(AvSessionTest, StartResultsForUnpreparedRefusedAndStarted) {
  AvSession session(host, sink);
  EXPECT_EQ(session.Start("", 5000, kNeverCancelled), AvControl::StartResult::kNotPrepared);
  EXPECT_EQ(session.Start("127.0.0.1", RefusingPort(), kNeverCancelled),
            AvControl::StartResult::kConnectFailed);
  EXPECT_FALSE(session.Running());

  FakeAvDvr dvr(Records(3), FakeAvDvr::After::kHold);
  EXPECT_EQ(session.Start("127.0.0.1", dvr.Port(), kNeverCancelled),
            AvControl::StartResult::kStarted);
  EXPECT_TRUE(session.Running());
  EXPECT_TRUE(Eventually([&] { return sink.displayed.load() == 3; }));
  EXPECT_TRUE(session.VideoSeen());
  EXPECT_EQ(host.firstRecords, 1);
  session.ClearVideoSeen();
  EXPECT_FALSE(session.VideoSeen());
  session.Stop();
  EXPECT_FALSE(session.Running());
  EXPECT_EQ(host.disconnects, 0);  // a deliberate stop is no lost connection
}

TEST_F(AvSessionTest, StopFromAnotherThreadWakesAndJoinsTheIdleReceiver) {
  AvSession session(host, sink);
  FakeAvDvr dvr(Records(1), FakeAvDvr::After::kHold);
  ASSERT_EQ(session.Start("127.0.0.1", dvr.Port(), kNeverCancelled),
            AvControl::StartResult::kStarted);
  ASSERT_TRUE(Eventually([&] { return sink.displayed.load() == 1; }));
  session.SetTransferOn(true);

  // The receiver waits for data with the full 60-second limit; the shutdown wakes it.
  std::thread([&] { session.Stop(); }).join();
  EXPECT_FALSE(session.Running());
  EXPECT_FALSE(session.TransferOn());
  EXPECT_EQ(host.disconnects, 0);
  session.Stop();  // nothing runs: no effect
}

struct EndCase {
  const char* name;
  FakeAvDvr::After after;
  bool peerClosed;
};

class AvSessionEnd : public AvSessionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(AvSessionEnd, ReceiveThreadReportsTheEndAndStops) {
  AvSession session(host, sink);
  session.SetNoProgressLimit(50ms);
  FakeAvDvr dvr(Records(5), GetParam().after);
  ASSERT_EQ(session.Start("127.0.0.1", dvr.Port(), kNeverCancelled),
            AvControl::StartResult::kStarted);
  ASSERT_TRUE(Eventually([&] { return host.disconnects.load() == 1; }));
  EXPECT_EQ(host.peerClosed.load(), GetParam().peerClosed);
  EXPECT_EQ(sink.displayed, 5);
  // The thread has ended on its own; the owner's Stop only joins it, and the next connection
  // starts afresh.
  EXPECT_TRUE(Eventually([&] { return !session.Running(); }));
  // The next connection waits with the full limit: its silence is not what is tested here.
  session.SetNoProgressLimit(TimedSocket::kDefaultNoProgressLimit);
  FakeAvDvr next(Records(2), FakeAvDvr::After::kHold);
  ASSERT_EQ(session.Start("127.0.0.1", next.Port(), kNeverCancelled),
            AvControl::StartResult::kStarted);
  EXPECT_TRUE(Eventually([&] { return sink.displayed.load() == 7; }));
  EXPECT_EQ(host.disconnects, 1);
}

INSTANTIATE_TEST_SUITE_P(Streams, AvSessionEnd,
                         ::testing::Values(EndCase{"closed", FakeAvDvr::After::kClose, true},
                                           EndCase{"silent", FakeAvDvr::After::kHold, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AvSessionTest, CancelledConnectGivesUp) {
  AvSession session(host, sink);
  FakeAvDvr dvr(Records(1), FakeAvDvr::After::kHold);
  EXPECT_EQ(session.Start("127.0.0.1", dvr.Port(), [] { return true; }),
            AvControl::StartResult::kConnectFailed);
  EXPECT_FALSE(session.Running());
}

TEST_F(AvSessionTest, DestroyingARunningSessionEndsItsThread) {
  FakeAvDvr dvr(Records(2), FakeAvDvr::After::kHold);
  {
    AvSession session(host, sink);
    session.SetObserver(&observer);
    observer.liveSpeed = 0;  // each record waits 200 ms: the stop must cut the wait short
    ASSERT_EQ(session.Start("127.0.0.1", dvr.Port(), kNeverCancelled),
              AvControl::StartResult::kStarted);
    ASSERT_TRUE(Eventually([&] { return sink.parsed.load() >= 1; }));
  }
  EXPECT_LE(sink.displayed, 1);
  EXPECT_EQ(host.disconnects, 0);
}

// The first decode stays under way until the test opens the gate.
class AvSessionHeldTest : public AvSessionTest {
 protected:
  void SetUp() override {
    sink.onDisplay = [this] {
      if (!held.exchange(true)) gate.Pass();
    };
  }
  FakeTap tap;
  Gate gate;
  std::atomic<bool> held{false};
};

TEST_F(AvSessionHeldTest, StopWaitsForAThreadInsideACallOutAndJoinsIt) {
  int withClient = 0;
  {
    AvSession session(host, sink);
    session.SetRecordTap(&tap);
    session.SetObserver(&observer);
    FakeAvDvr dvr(Records(3), FakeAvDvr::After::kHold);
    ASSERT_EQ(session.Start("127.0.0.1", dvr.Port(), kNeverCancelled),
              AvControl::StartResult::kStarted);
    ASSERT_TRUE(gate.WaitEntered());
    withClient = OpenDescriptors();

    // The thread is inside the first decode: Stop waits for it, then joins it.
    std::atomic<bool> opened{false};
    std::atomic<bool> returnedBeforeOpen{false};
    std::thread stopper([&] {
      session.Stop();
      returnedBeforeOpen = !opened.load();
    });
    opened = true;
    gate.Open();
    stopper.join();
    EXPECT_FALSE(returnedBeforeOpen.load());
    EXPECT_FALSE(session.Running());
    // The record whose decode was under way still reaches the recorder: every record shown is
    // recorded whole.
    EXPECT_GE(tap.appended.load(), 1);
    EXPECT_EQ(tap.appended.load(), sink.displayed.load());
    // The connection's socket is closed by the time Stop returns.
    EXPECT_EQ(OpenDescriptors(), withClient - 1);
  }
  EXPECT_EQ(host.disconnects, 0);
}

}  // namespace
}  // namespace tessaly::link
