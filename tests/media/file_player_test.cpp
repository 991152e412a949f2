#include "media/file_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

using testing::AppendBytes;
using testing::MakeRecord;
using testing::RecordFields;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kResolutionByte = 14;  // bits 7..6 of header byte 14

// Bytes the test can cut or damage while the player reads them.
class MutableSource final : public DvrByteSource {
 public:
  explicit MutableSource(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Size() const override {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(bytes_.size());
  }
  long ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t length) override {
    std::lock_guard lock(mutex_);
    if (offset < 0) return -1;
    if (offset >= static_cast<std::int64_t>(bytes_.size())) return 0;
    const std::size_t n = std::min(length, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<long>(n);
  }
  void Cut(std::size_t size) {
    std::lock_guard lock(mutex_);
    bytes_.resize(std::min(size, bytes_.size()));
  }
  void Poke(std::size_t at, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    bytes_.at(at) = value;
  }

 private:
  mutable std::mutex mutex_;
  Bytes bytes_;
};

class Recorder final : public FilePlayerObserver {
 public:
  void RecordShown(int position, const FileRecordLine& line) override {
    std::lock_guard lock(mutex_);
    shown.push_back(position);
    char text[64];
    std::snprintf(text, sizeof text, "ID:%02d, Scale:%d, Size:%d", line.channel, line.scale,
                  line.size);
    lines.emplace_back(text);
    times.emplace_back(line.timeText);
    if (onShown) onShown(position);
  }
  void PositionChanged(int position) override {
    std::lock_guard lock(mutex_);
    positions.push_back(position);
  }
  void PlayingEnded() override {
    std::lock_guard lock(mutex_);
    ++ended;
    wake_.notify_all();
  }
  // A bound for a thread that runs without pauses; it is never the expected outcome.
  bool WaitEnded(int count = 1) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::seconds(10), [&] { return ended >= count; });
  }
  std::vector<int> Shown() {
    std::lock_guard lock(mutex_);
    return shown;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    shown.clear();
    lines.clear();
    times.clear();
    positions.clear();
    ended = 0;
  }

  std::vector<int> shown;
  std::vector<std::string> lines;
  std::vector<std::string> times;
  std::vector<int> positions;
  int ended = 0;
  std::function<void(int)> onShown;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
};

RecordFields Fields(int channel, int second, int payloadLength = 400) {
  RecordFields f;
  f.channel = channel;
  f.second = second;
  f.payloadLength = payloadLength;
  return f;
}

// `records` records, channels 0..3 in turn, one second apart.
Bytes MakeFile(int records) {
  Bytes file;
  for (int i = 0; i < records; ++i) AppendBytes(file, MakeRecord(Fields(i % 4, i % 60)));
  return file;
}

std::vector<int> Range(int from, int to) {  // from..to inclusive, either way round
  std::vector<int> out;
  for (int p = from; from <= to ? p <= to : p >= to; p += from <= to ? 1 : -1) out.push_back(p);
  return out;
}

class FilePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    player.SetObserver(&observer);
    player.SetPauseFunction([this](int ms) {
      pauses.push_back(ms);
      return true;
    });
  }
  MutableSource* OpenBytes(Bytes bytes) {
    auto source = std::make_unique<MutableSource>(std::move(bytes));
    MutableSource* raw = source.get();
    EXPECT_TRUE(player.Open(std::move(source)));
    return raw;
  }
  void PlayToEnd() {
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(observer.WaitEnded());
    player.Pause();
  }

  Recorder observer;
  FilePlayer player;
  std::vector<int> pauses;  // written by the play thread, read after it ended
};

TEST_F(FilePlayerTest, IndexesFromTheFirstMarkerThroughACutLastRecord) {
  Bytes file = {0x00, 0xFF, 0xFF, 0x12, 0xAA, 0xAA};  // garbage with a broken sync run
  const std::size_t first = file.size() + video::kSyncLength;
  AppendBytes(file, MakeRecord(Fields(2, 5)));
  const std::size_t second = file.size() + video::kSyncLength;
  AppendBytes(file, MakeRecord(Fields(1, 7)));
  file.resize(file.size() - 100);  // the last payload is cut short
  OpenBytes(file);

  ASSERT_EQ(player.Count(), 2);
  EXPECT_EQ(player.IndexEntry(0), static_cast<std::int64_t>(first));
  EXPECT_EQ(player.IndexEntry(1), static_cast<std::int64_t>(second));
  EXPECT_EQ(player.FromText(), "2026/12/24 10:15:05");
  EXPECT_EQ(player.ToText(), "2026/12/24 10:15:07");

  // The cut record still shows, with the length its header announces.
  EXPECT_EQ(player.ShowRecord(1), ShowResult::kShown);
  EXPECT_EQ(observer.lines.back(), "ID:01, Scale:0, Size:400");
  EXPECT_EQ(player.CurrentText(), "2026/12/24 10:15:07");
}

// The slider's tooltip asks for the time at any position while it is dragged; the answer comes
// from the index, with no read of the file (which the test takes away to show it).
TEST_F(FilePlayerTest, TimeAtAnyPositionComesFromTheIndex) {
  Bytes file;
  const int seconds[] = {1, 1, 1, 2, 2, 4, 4, 4, 4, 9};
  for (int i = 0; i < 10; ++i) AppendBytes(file, MakeRecord(Fields(i % 4, seconds[i])));
  MutableSource* source = OpenBytes(file);
  source->Cut(0);
  struct Case {
    int position;
    const char* text;
  };
  for (const Case& c : {Case{0, "2026/12/24 10:15:01"}, Case{2, "2026/12/24 10:15:01"},
                        Case{3, "2026/12/24 10:15:02"}, Case{4, "2026/12/24 10:15:02"},
                        Case{8, "2026/12/24 10:15:04"}, Case{9, "2026/12/24 10:15:09"},
                        Case{10, "2026/12/24 10:15:09"}, Case{-3, "2026/12/24 10:15:01"},
                        Case{500, "2026/12/24 10:15:09"}}) {
    EXPECT_EQ(player.TimeTextAt(c.position), c.text) << c.position;
  }
  player.Close();
  EXPECT_EQ(player.TimeTextAt(0), "");
}

TEST_F(FilePlayerTest, OpeningReportsProgressByBytesUpToTheWholeFile) {
  Bytes file(1024 * 1024, 0x00);  // garbage first: the progress moves through it all the same
  for (int i = 0; i < 3; ++i) AppendBytes(file, MakeRecord(Fields(i, i)));
  std::vector<std::int64_t> done;
  auto source = std::make_unique<MutableSource>(file);
  ASSERT_TRUE(player.Open(std::move(source), [&](std::int64_t consumed, std::int64_t total) {
    EXPECT_EQ(total, static_cast<std::int64_t>(file.size()));
    done.push_back(consumed);
  }));
  EXPECT_EQ(player.Count(), 3);
  ASSERT_GE(done.size(), 8u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_LT(done.front(), 64 * 1024);
  EXPECT_EQ(done.back(), static_cast<std::int64_t>(file.size()));
}

TEST_F(FilePlayerTest, FrameLineCarriesChannelScaleAndSize) {
  Bytes file = MakeRecord(Fields(11, 0, 1024));
  file[video::kSyncLength + kResolutionByte] = 0x80;  // resolution code 2
  OpenBytes(file);
  ASSERT_EQ(player.ShowRecord(0), ShowResult::kShown);
  EXPECT_EQ(observer.lines, (std::vector<std::string>{"ID:11, Scale:2, Size:1024"}));
  EXPECT_EQ(player.ShowRecord(1), ShowResult::kGone);
  EXPECT_EQ(player.ShowRecord(-1), ShowResult::kGone);
}

TEST_F(FilePlayerTest, SpeedsUpToTenShowEveryRecordWithItsPauseAndHigherOnesSkip) {
  struct Case {
    int speed;
    int channels;
    std::vector<int> shown;
    int pauseMs;  // 0: no pause at all
  };
  const std::vector<Case> cases = {
      {6, 16, Range(0, 49), 40},
      {10, 16, Range(0, 49), 0},
      {0, 1, Range(0, 49), 800},
      {20, 16, {0, 21, 42}, 0},
      {12, 4, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45}, 0},
  };
  OpenBytes(MakeFile(50));
  for (const Case& c : cases) {
    observer.Clear();
    pauses.clear();
    player.SetPosition(0);
    player.SetPlaybackSpeed(c.speed);
    player.SetChannelCount(c.channels);
    PlayToEnd();
    EXPECT_EQ(observer.Shown(), c.shown) << "speed " << c.speed;
    const std::vector<int> expectedPauses =
        c.pauseMs > 0 ? std::vector<int>(c.shown.size(), c.pauseMs) : std::vector<int>{};
    EXPECT_EQ(pauses, expectedPauses) << "speed " << c.speed;
    EXPECT_EQ(player.Position(), 50) << "the position rests at the end";
    EXPECT_FALSE(player.Playing());
  }
}

TEST_F(FilePlayerTest, PlayAtTheEndTurnsRoundAndPlaysBackToTheStart) {
  OpenBytes(MakeFile(8));
  player.SetPlaybackSpeed(10);
  PlayToEnd();
  observer.Clear();
  PlayToEnd();
  EXPECT_EQ(observer.Shown(), Range(7, 0));
  EXPECT_EQ(player.Direction(), -1);
  EXPECT_EQ(player.Position(), 0);
  EXPECT_EQ(observer.positions.back(), 0);
  // And at the start again it plays forward.
  observer.Clear();
  PlayToEnd();
  EXPECT_EQ(observer.Shown(), Range(0, 7));
}

TEST_F(FilePlayerTest, StepsPlayAtTheFixedFastSpeed) {
  OpenBytes(MakeFile(40));
  player.SetPlaybackSpeed(0);  // ignored by the steps
  player.SetChannelCount(1);

  player.StepPrev();  // at position 0: nothing
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(observer.ended, 0);

  player.StepNext();  // forward at 15: every 11th record, no pause
  ASSERT_TRUE(observer.WaitEnded());
  player.Pause();
  EXPECT_EQ(observer.Shown(), (std::vector<int>{0, 11, 22, 33}));
  EXPECT_TRUE(pauses.empty());

  observer.Clear();
  player.SetPosition(30);
  player.StepPrev();  // from 29 backward: 29, 29-10-1 = 18, 7, then below 0 ends at 0
  ASSERT_TRUE(observer.WaitEnded());
  player.Pause();
  EXPECT_EQ(observer.Shown(), (std::vector<int>{29, 18, 7}));
  EXPECT_EQ(player.Position(), 0);
}

TEST_F(FilePlayerTest, FirstLastAndSeekShowTheRecordsAroundTheirPosition) {
  OpenBytes(MakeFile(30));
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<int> shown;
    int position;
  };
  const std::vector<Case> cases = {
      {"first", [&] { player.First(); }, Range(0, 9), 0},
      {"last", [&] { player.Last(); }, Range(20, 29), 30},
      {"seek near the end", [&] { player.BeginSeek(), player.EndSeek(27); }, Range(22, 29), 27},
      {"seek inside", [&] { player.BeginSeek(), player.EndSeek(12); }, Range(12, 21), 12},
      {"seek beyond", [&] { player.BeginSeek(), player.EndSeek(99); }, Range(20, 29), 30},
  };
  for (const Case& c : cases) {
    observer.Clear();
    c.act();
    EXPECT_EQ(observer.Shown(), c.shown) << c.what;
    EXPECT_EQ(player.Position(), c.position) << c.what;
    EXPECT_FALSE(player.Playing()) << c.what;
  }
}

TEST_F(FilePlayerTest, AnEmptyFilePlaysNothing) {
  OpenBytes(Bytes(5000, 0x42));
  EXPECT_EQ(player.Count(), 0);
  EXPECT_EQ(player.FromText(), "");
  PlayToEnd();
  player.First();
  player.Last();
  player.StepNext();
  EXPECT_TRUE(observer.Shown().empty());
  EXPECT_EQ(observer.ended, 1);
}

TEST_F(FilePlayerTest, ADamagedHeaderIsPassedOverAndACutFileEndsPlayback) {
  MutableSource* source = OpenBytes(MakeFile(10));
  player.SetPlaybackSpeed(10);
  source->Poke(static_cast<std::size_t>(player.IndexEntry(3)), 0x00);  // magic broken
  PlayToEnd();
  EXPECT_EQ(observer.Shown(), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9}));

  // The file is cut while playing, right after record 5 went on screen.
  observer.Clear();
  player.SetPosition(0);
  const auto cutAt = static_cast<std::size_t>(player.IndexEntry(6));
  observer.onShown = [&](int position) {
    if (position == 5) source->Cut(cutAt);
  };
  PlayToEnd();
  EXPECT_EQ(observer.Shown(), (std::vector<int>{0, 1, 2, 4, 5}));
  EXPECT_FALSE(player.Playing());
}

TEST_F(FilePlayerTest, PauseCutsTheWaitBetweenRecordsShort) {
  FilePlayer real;  // its own pause, which a stop interrupts
  Recorder seen;
  real.SetObserver(&seen);
  Bytes bytes = MakeFile(5);
  ASSERT_TRUE(real.Open(std::make_unique<MutableSource>(bytes)));
  real.SetPlaybackSpeed(0);
  real.SetChannelCount(1);  // 800 ms per record: the stop must not wait for it
  std::mutex m;
  std::condition_variable cv;
  bool first = false;
  seen.onShown = [&](int) {
    std::lock_guard lock(m);
    first = true;
    cv.notify_all();
  };
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(real.Play());
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return first; }));
  }
  real.Pause();
  EXPECT_FALSE(real.Playing());
  EXPECT_EQ(seen.Shown(), (std::vector<int>{0}));
  EXPECT_EQ(seen.ended, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
}

TEST_F(FilePlayerTest, OpensRealFilesReadOnlyAndRefusesMissingOnes) {
  testing::TempFolder folder;
  const std::string path = folder.Path() + "/clip.dvr";
  testing::WriteWholeFile(path, MakeFile(6));
  ASSERT_TRUE(player.Open(path));
  EXPECT_EQ(player.Count(), 6);
  player.SetPlaybackSpeed(10);
  PlayToEnd();
  EXPECT_EQ(observer.Shown(), Range(0, 5));

  EXPECT_FALSE(player.Open(folder.Path() + "/missing.dvr"));
  EXPECT_FALSE(player.HasFile());
  EXPECT_EQ(player.Count(), 0);
}

}  // namespace
}  // namespace tessaly::media
