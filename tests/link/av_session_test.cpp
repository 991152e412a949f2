#include "link/av_session.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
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
  const auto deadline = std::chrono::steady_clock::now() + 5s;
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

TEST_F(AvSessionTest, StartResultsForUnpreparedRefusedAndStarted) {
  AvSession session(host, sink);
  EXPECT_EQ(session.Start("", 5000), AvControl::StartResult::kNotPrepared);
  EXPECT_EQ(session.Start("127.0.0.1", RefusingPort()), AvControl::StartResult::kConnectFailed);
  EXPECT_FALSE(session.Running());

  FakeAvDvr dvr(Records(3), FakeAvDvr::After::kHold);
  EXPECT_EQ(session.Start("127.0.0.1", dvr.Port()), AvControl::StartResult::kStarted);
  EXPECT_TRUE(session.Running());
  EXPECT_TRUE(Eventually([&] { return sink.displayed.load() == 3; }));
  EXPECT_TRUE(session.VideoSeen());
  session.ClearVideoSeen();
  EXPECT_FALSE(session.VideoSeen());
  session.Stop();
  EXPECT_FALSE(session.Running());
  EXPECT_EQ(host.disconnects, 0);  // a deliberate stop is no lost connection
}

TEST_F(AvSessionTest, StopFromAnotherThreadWakesTheIdleReceiver) {
  AvSession session(host, sink);
  FakeAvDvr dvr(Records(1), FakeAvDvr::After::kHold);
  ASSERT_EQ(session.Start("127.0.0.1", dvr.Port()), AvControl::StartResult::kStarted);
  ASSERT_TRUE(Eventually([&] { return sink.displayed.load() == 1; }));
  session.SetTransferOn(true);

  // The receiver waits for data with the full 60-second limit; Stop must not wait for it.
  const auto start = std::chrono::steady_clock::now();
  std::thread([&] { session.Stop(); }).join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, AvSession::kStopWait);
  EXPECT_FALSE(session.Running());
  EXPECT_FALSE(session.TransferOn());
  session.Stop();  // nothing runs: no effect
}

TEST_F(AvSessionTest, ClosedConnectionEndsTheSessionFromTheReceiveThread) {
  AvSession session(host, sink);
  // The session's Disconnect stops the AV side on the receive thread itself.
  host.onDisconnect = [&] { session.Stop(); };
  FakeAvDvr dvr(Records(5), FakeAvDvr::After::kClose);
  ASSERT_EQ(session.Start("127.0.0.1", dvr.Port()), AvControl::StartResult::kStarted);
  ASSERT_TRUE(Eventually([&] { return host.disconnects.load() == 1; }));
  EXPECT_EQ(sink.displayed, 5);
  EXPECT_NE(host.disconnectThread.load(), std::this_thread::get_id());
  EXPECT_TRUE(Eventually([&] { return !session.Running(); }));

  // A new connection reaps the one that ended itself.
  FakeAvDvr next(Records(2), FakeAvDvr::After::kHold);
  host.onDisconnect = nullptr;
  ASSERT_EQ(session.Start("127.0.0.1", next.Port()), AvControl::StartResult::kStarted);
  EXPECT_TRUE(Eventually([&] { return sink.displayed.load() == 7; }));
}

TEST_F(AvSessionTest, SilenceEndsTheSessionAfterTheNoProgressLimit) {
  AvSession session(host, sink);
  session.SetNoProgressLimit(50ms);
  host.onDisconnect = [&] { session.Stop(); };
  FakeAvDvr dvr(Records(1), FakeAvDvr::After::kHold);
  ASSERT_EQ(session.Start("127.0.0.1", dvr.Port()), AvControl::StartResult::kStarted);
  EXPECT_TRUE(Eventually([&] { return host.disconnects.load() == 1; }));
  EXPECT_EQ(sink.displayed, 1);
}

TEST_F(AvSessionTest, DestroyingARunningSessionEndsItsThread) {
  FakeAvDvr dvr(Records(2), FakeAvDvr::After::kHold);
  {
    AvSession session(host, sink);
    session.SetObserver(&observer);
    observer.liveSpeed = 0;  // each record waits 200 ms: the stop must cut the wait short
    ASSERT_EQ(session.Start("127.0.0.1", dvr.Port()), AvControl::StartResult::kStarted);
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

TEST_F(AvSessionHeldTest, ThreadBusyPastTheStopWaitIsRetiredAndJoinedLater) {
  AvSession session(host, sink);
  session.SetStopWait(1ms);
  session.SetRecordTap(&tap);
  FakeAvDvr dvr(Records(3), FakeAvDvr::After::kHold);
  ASSERT_EQ(session.Start("127.0.0.1", dvr.Port()), AvControl::StartResult::kStarted);
  ASSERT_TRUE(gate.WaitEntered());

  // The thread is inside the first decode: Stop gives up waiting and returns.
  session.Stop();
  EXPECT_FALSE(session.Running());
  gate.Open();
  // The record whose decode was under way still reaches the recorder; nothing after the stop.
  EXPECT_TRUE(Eventually([&] { return tap.appended.load() == 1; }));

  // The retired connection does not stand in the way of the next one, which is joined by the
  // destructor like the retired one.
  FakeAvDvr next(Records(2), FakeAvDvr::After::kHold);
  ASSERT_EQ(session.Start("127.0.0.1", next.Port()), AvControl::StartResult::kStarted);
  EXPECT_TRUE(Eventually([&] { return sink.displayed.load() == 3; }));
  EXPECT_EQ(host.disconnects, 0);
}

TEST_F(AvSessionHeldTest, DestructorAbandonsAThreadStuckInACallOutAfterItsBound) {
  FakeAvDvr dvr(Records(3), FakeAvDvr::After::kHold);
  int withClient = 0;
  {
    AvSession session(host, sink);
    session.SetStopWait(1ms);
    session.SetDestroyWait(1ms);
    session.SetRecordTap(&tap);
    session.SetObserver(&observer);
    ASSERT_EQ(session.Start("127.0.0.1", dvr.Port()), AvControl::StartResult::kStarted);
    ASSERT_TRUE(gate.WaitEntered());
    withClient = OpenDescriptors();
  }
  // The destructor returned while the decode still runs.  Once it ends the thread frees its own
  // connection and calls nothing of its former owner's: no note, no recorded record.
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return OpenDescriptors() == withClient - 1; }));
  // The sink's lock was the thread's last touch of the test's objects (and orders it before
  // their end for the thread sanitizer).
  { const std::lock_guard<std::mutex> lock(sink.mutex); }
  EXPECT_EQ(sink.displayed, 1);
  EXPECT_TRUE(observer.notes.empty());
  EXPECT_EQ(tap.appended.load(), 0);
  EXPECT_EQ(host.disconnects, 0);
}

}  // namespace
}  // namespace tessaly::link
