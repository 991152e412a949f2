// The queue between the receive thread and the recorder: records reach the file whole and in
// order, the receive thread never waits for a stalled disk, and a ring that overflows stops the
// recording and says so once instead of losing records silently.
#include "media/record_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

using testing::AppendBytes;
using testing::MakeBlock;
using testing::MakeRecord;
using testing::ReadWholeFile;
using testing::RecordFields;
using testing::TempFolder;

constexpr std::chrono::milliseconds kWait{10000};

class RecordQueueTest : public ::testing::Test {
 protected:
  RecordQueueTest() {
    recorder.SetFolder(folder.Path());
    recorder.SetClock([] { return std::time_t{1798107300}; });
  }
  static RecordFields Fields(int channel, int payload) {
    RecordFields fields;
    fields.channel = channel;
    fields.payloadLength = payload;
    fields.fill = static_cast<std::uint8_t>(0x10 + channel);
    return fields;
  }

  TempFolder folder;
  LocalRecorder recorder;
};

TEST_F(RecordQueueTest, RecordsReachTheFileWholeAndInOrder) {
  std::vector<std::uint8_t> expected;
  std::string path;
  {
    RecordQueue queue(recorder);
    ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
    path = recorder.CurrentPath();
    for (int i = 0; i < 40; ++i) {
      const RecordFields fields = Fields(i % 16, 4 * (i + 1));
      const std::vector<std::uint8_t> block = MakeBlock(fields);
      queue.Append(block.data(), block.size());
      AppendBytes(expected, MakeRecord(fields));
    }
    ASSERT_TRUE(queue.WaitDrained(kWait));
    EXPECT_EQ(queue.Dropped(), 0U);
    queue.StopLater();
    EXPECT_FALSE(queue.IsRecording());  // at once, before the writer has closed the file
    ASSERT_TRUE(queue.WaitDrained(kWait));
    EXPECT_FALSE(recorder.IsRecording());
  }
  EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST_F(RecordQueueTest, AStalledDiskNeverHoldsTheReceiverAndAFullRingStopsTheRecording) {
  // Room for a few records only.
  const RecordFields fields = Fields(3, 8000);
  const std::vector<std::uint8_t> block = MakeBlock(fields);
  std::atomic<int> overflows{0};
  std::string path;
  std::uint64_t dropped = 0;
  int queued = 0;
  {
    RecordQueue queue(recorder, 5 * (block.size() + 4));
    queue.SetOverflow([&] { ++overflows; });
    ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
    path = recorder.CurrentPath();
    queue.HoldWriter(true);
    // Every Append returns while the writer is held, as it does towards a stalled disk.
    for (int i = 0; i < 20; ++i) {
      if (queue.IsRecording()) ++queued;
      queue.Append(block.data(), block.size());
    }
    EXPECT_EQ(overflows.load(), 1);
    EXPECT_FALSE(queue.IsRecording());
    dropped = queue.Dropped();
    EXPECT_GE(dropped, 1U);
    queue.HoldWriter(false);
    ASSERT_TRUE(queue.WaitDrained(kWait));
    // The overflow's stop has closed the file behind the records that fit.
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(overflows.load(), 1);
  }
  const std::vector<std::uint8_t> file = ReadWholeFile(path);
  const std::vector<std::uint8_t> record = MakeRecord(fields);
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(file.size() % record.size(), 0U);
  const std::size_t written = file.size() / record.size();
  EXPECT_EQ(written + dropped, static_cast<std::size_t>(queued));
  for (std::size_t i = 0; i < written; ++i) {
    EXPECT_TRUE(std::equal(record.begin(), record.end(), file.begin() + i * record.size()));
  }
}

TEST_F(RecordQueueTest, ARecordingStartedAfterAnOverflowTakesRecordsAgain) {
  const std::vector<std::uint8_t> block = MakeBlock(Fields(1, 60000));
  RecordQueue queue(recorder, 2 * (block.size() + 4));
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  queue.HoldWriter(true);
  for (int i = 0; i < 5; ++i) queue.Append(block.data(), block.size());
  queue.HoldWriter(false);
  ASSERT_TRUE(queue.WaitDrained(kWait));
  ASSERT_FALSE(recorder.IsRecording());

  recorder.SetClock([] { return std::time_t{1798107400}; });
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  EXPECT_TRUE(queue.IsRecording());
  queue.Append(block.data(), block.size());
  ASSERT_TRUE(queue.WaitDrained(kWait));
  EXPECT_EQ(recorder.BytesWritten(), static_cast<std::int64_t>(block.size() + 16));
}

TEST_F(RecordQueueTest, BlocksThatCannotBeRecordsAreNotQueued) {
  RecordQueue queue(recorder);
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  const std::vector<std::uint8_t> huge(200000, 0x11);
  queue.Append(huge.data(), huge.size());
  queue.Append(nullptr, 16);
  ASSERT_TRUE(queue.WaitDrained(kWait));
  EXPECT_EQ(recorder.BytesWritten(), 0);
  EXPECT_EQ(queue.Dropped(), 0U);
}

}  // namespace
}  // namespace tessaly::media
