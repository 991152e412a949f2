#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "link/av_stream_client.h"
#include "support/fake_av_dvr.h"

namespace tessaly::link {
namespace {

using testing::FakeHost;
using testing::FakeObserver;
using testing::FakeRecord;
using testing::FakeSink;
using testing::FakeTap;
using testing::kFakeMaxPayload;
using testing::MemorySource;
using Bytes = std::vector<std::uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Runs the loop over `stream` until it ends; the receiver ends with the stream (peer closed).
// The stream arrives in pieces of `chunkBytes`.
struct Rig {
  explicit Rig(Bytes stream, std::size_t chunkBytes = 1460)
      : source(std::move(stream), chunkBytes), receiver(source, sink, host) {
    receiver.SetObserver(&observer);
    receiver.SetRecordTap(&tap);
    receiver.SetVideoSeenFlag(&videoSeen);
    receiver.SetPause([this](std::chrono::milliseconds ms) { pauses.push_back(ms.count()); });
  }
  int Drain() {
    int steps = 0;
    while (receiver.ReceiveOnce() != 0) ++steps;
    return steps;
  }
  MemorySource source;
  FakeSink sink;
  FakeHost host;
  FakeObserver observer;
  FakeTap tap;
  std::atomic<bool> videoSeen{false};
  std::vector<long> pauses;
  AvReceiver receiver;
};

struct StreamCase {
  const char* name;
  Bytes stream;
  std::vector<std::pair<int, std::size_t>> shown;  // channel, block length
};

class ResyncTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ResyncTest, EveryFaultIsSkippedAndTheNextRecordShown) {
  // However the network cuts the stream into reads, sync run, header and payload are found the
  // same: pieces of a byte, pieces that end inside the run, the header or the payload, and the
  // whole stream at once.
  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{33}, kReadBufferBytes}) {
    Rig run(GetParam().stream, chunk);
    run.Drain();
    EXPECT_EQ(run.sink.shown, GetParam().shown) << "pieces of " << chunk;
    // The stream's end is a closed connection: the session is ended once.
    EXPECT_EQ(run.host.disconnects, 1) << "pieces of " << chunk;
  }
}

const Bytes kFifteen(15, 0xFF);
const Bytes kHeaderOnly = {0xAA, 0xAA, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 3 << 3, 0, 0, 0, 0, 0};

Bytes WithoutSync(const Bytes& record) {
  return Bytes(record.begin() + 16, record.end());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ResyncTest,
    ::testing::Values(
        StreamCase{"two_records", Join({FakeRecord(1, 40), FakeRecord(2, 8)}), {{1, 56}, {2, 24}}},
        // Fifteen 0xFF are not a sync run; the header after them is skipped as noise.
        StreamCase{
            "fifteen", Join({kFifteen, kHeaderOnly, Bytes(8, 0), FakeRecord(4, 8)}), {{4, 24}}},
        // A seventeenth 0xFF is read as the first header byte: bad magic, record skipped.
        StreamCase{"seventeen", Join({Bytes{0xFF}, FakeRecord(1, 8), FakeRecord(5, 8)}), {{5, 24}}},
        // A byte other than 0xFF inside the run restarts the count.
        StreamCase{"broken_run",
                   Join({Bytes(8, 0xFF), Bytes{0x00}, Bytes(7, 0xFF), WithoutSync(FakeRecord(1, 8)),
                         FakeRecord(6, 8)}),
                   {{6, 24}}},
        StreamCase{"garbage", Join({Bytes{1, 2, 3, 0xFF, 0xAA, 9}, FakeRecord(7, 8)}), {{7, 24}}},
        StreamCase{"bad_magic",
                   Join({Bytes(16, 0xFF), Bytes{0xAA, 0xAB}, Bytes(14, 0), FakeRecord(8, 8)}),
                   {{8, 24}}},
        StreamCase{
            "oversize_length",
            Join({Bytes(16, 0xFF), Bytes{0xAA, 0xAA, 0xFF, 0xFF}, Bytes(12, 0), FakeRecord(9, 8)}),
            {{9, 24}}},
        // An empty payload is a whole record, not a closed connection.
        StreamCase{"empty_payload", Join({FakeRecord(3, 0), FakeRecord(3, 4)}), {{3, 16}, {3, 20}}},
        // A payload of sync bytes: the exact read takes them as payload, the run restarts after.
        StreamCase{"payload_of_ff",
                   Join({FakeRecord(2, 16, 0, 0xFF), FakeRecord(10, 8)}),
                   {{2, 32}, {10, 24}}}),
    [](const ::testing::TestParamInfo<StreamCase>& param) {
      return std::string(param.param.name);
    });

TEST(AvReceiverTest, TheStreamIsReadInChunksNotByteByByte) {
  // 200 small records with noise between them, 24 KB in all: one read takes them all (and one
  // more sees the end), where a read per sync byte would take thousands.
  Bytes stream;
  for (int i = 0; i < 200; ++i) stream = Join({stream, Bytes{0x00, 0x13}, FakeRecord(i % 16, 84)});
  Rig run(stream, kReadBufferBytes);
  run.Drain();
  EXPECT_EQ(run.sink.displayed, 200);
  EXPECT_LE(run.source.Reads(), 2);

  // A payload larger than what has arrived is read straight to its end, and the record after it
  // is still found.
  Rig big(Join({FakeRecord(1, kFakeMaxPayload), FakeRecord(2, 8)}), 1000);
  big.Drain();
  EXPECT_EQ(big.sink.shown,
            (std::vector<std::pair<int, std::size_t>>{{1, 16 + kFakeMaxPayload}, {2, 24}}));
  EXPECT_EQ(big.tap.written.size(), 16 + kFakeMaxPayload + 24);
}

TEST(AvReceiverTest, CutRecordEndsTheSessionWithoutDisplaying) {
  Bytes cut = FakeRecord(1, 100);
  cut.resize(cut.size() - 10);
  Rig run(Join({FakeRecord(0, 8), cut}));
  run.Drain();
  EXPECT_EQ(run.sink.displayed, 1);
  EXPECT_EQ(run.tap.appended, 1);
  EXPECT_EQ(run.host.disconnects, 1);
}

TEST(AvReceiverTest, PacingByLiveSpeed) {
  const std::pair<int, long> cases[] = {{0, 200}, {1, 190}, {10, 100}, {19, 10}};
  for (const auto& [speed, ms] : cases) {
    Rig run(Join({FakeRecord(0, 8), FakeRecord(1, 8)}));
    run.observer.liveSpeed = speed;
    run.Drain();
    EXPECT_EQ(run.pauses, (std::vector<long>{ms, ms})) << "liveSpeed " << speed;
  }
  Rig fast(FakeRecord(0, 8));
  fast.Drain();
  EXPECT_TRUE(fast.pauses.empty());
}

TEST(AvReceiverTest, FrameNoteAndPaneTimeWhileLoggedOn) {
  Rig run(Join({FakeRecord(3, 40, 0x08), FakeRecord(12, 8), FakeRecord(5, 4, 0x04),
                FakeRecord(6, 4, 0x02)}));
  run.Drain();
  EXPECT_EQ(run.observer.notes,
            (std::vector<std::string>{"2026/12/24 10:00:03, 03, 40", "2026/12/24 10:00:12, 12, 8",
                                      "2026/12/24 10:00:05, 05, 4", "2026/12/24 10:00:06, 06, 4"}));
  // Only flags A and B stamp the pane's time text.
  EXPECT_EQ(run.observer.paneTimes, (std::vector<std::pair<int, std::string>>{
                                        {3, "2026/12/24 10:00:03"}, {5, "2026/12/24 10:00:05"}}));
  EXPECT_TRUE(run.videoSeen.load());

  Rig loggedOff(FakeRecord(3, 8, 0x08));
  loggedOff.host.loggedOn = false;
  loggedOff.Drain();
  EXPECT_EQ(loggedOff.sink.displayed, 1);
  EXPECT_TRUE(loggedOff.observer.notes.empty());
  EXPECT_TRUE(loggedOff.observer.paneTimes.empty());
}

TEST(AvReceiverTest, MinimisedWindowStillRecordsEveryRecordWhole) {
  const Bytes first = FakeRecord(1, 40, 0, 0x21);
  const Bytes second = FakeRecord(2, 12, 0, 0x42);
  Rig run(Join({Bytes{0, 0}, first, second}));
  run.observer.minimized = true;
  run.Drain();
  EXPECT_EQ(run.sink.displayed, 0);
  EXPECT_TRUE(run.observer.notes.empty());
  // The tap gets header and payload; the recorder writes the sync run itself.
  EXPECT_EQ(run.tap.written, Join({WithoutSync(first), WithoutSync(second)}));

  Rig notRecording(first);
  notRecording.tap.recording = false;
  notRecording.Drain();
  EXPECT_EQ(notRecording.tap.appended, 0);
  EXPECT_EQ(notRecording.sink.displayed, 1);
}

TEST(AvReceiverTest, ChannelTheUnitLacksIsRecordedButNotShown) {
  Rig run(Join({FakeRecord(3, 8), FakeRecord(4, 8), FakeRecord(0, 8)}));
  run.host.channelCount = 4;
  run.Drain();
  EXPECT_EQ(run.sink.shown, (std::vector<std::pair<int, std::size_t>>{{3, 24}, {0, 24}}));
  EXPECT_EQ(run.observer.notes.size(), 2U);
  EXPECT_EQ(run.tap.appended, 3);
  // The host hears of the first record once per connection, and of the stream's end.
  EXPECT_EQ(run.host.firstRecords, 1);
  EXPECT_TRUE(run.host.peerClosed.load());
}

TEST(AvReceiverTest, ClosedSessionOrStopEndsTheLoopWithoutDisconnect) {
  Rig closed(FakeRecord(1, 8));
  closed.host.closed = true;
  EXPECT_EQ(closed.receiver.ReceiveOnce(), 0);
  EXPECT_EQ(closed.host.disconnects, 0);
  EXPECT_EQ(closed.sink.parsed, 0);

  Rig stopped(Bytes{});
  stopped.receiver.RequestStop();
  EXPECT_EQ(stopped.receiver.ReceiveOnce(), 0);
  EXPECT_EQ(stopped.host.disconnects, 0);
}

}  // namespace
}  // namespace tessaly::link
