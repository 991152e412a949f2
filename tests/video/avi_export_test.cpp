#include "video/avi/avi_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "avi_readback.h"
#include "render_fixtures.h"

namespace tessaly::video {
namespace {

using testing::ReadAvi;
using testing::ScratchDir;
// Generous: the writer encodes on a loaded machine, under sanitizers.
constexpr std::chrono::seconds kWriteWait{60};

std::array<bool, kAviChannels> Chosen(std::initializer_list<int> channels) {
  std::array<bool, kAviChannels> chosen{};
  for (int c : channels) chosen[static_cast<std::size_t>(c)] = true;
  return chosen;
}

// A one-colour picture made from a raw block: no image conversion, so no Qt worker threads.
Picture Solid(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i + 2 < block.size(); i += 3) {
    block[i] = b;
    block[i + 1] = g;
    block[i + 2] = r;
  }
  Picture picture;
  picture.CreateFromBottomUp(block.data(), width, height);
  return picture;
}

struct SizeCase {
  int sourceWidth;
  int format;
  bool fullSize;
  int width;
  int height;
};

TEST(AviExportSize, FollowsSourceWidthStandardAndFullSize) {
  const SizeCase cases[] = {
      {720, 0, false, 720, 240}, {720, 0, true, 720, 480},  {720, 1, false, 720, 288},
      {720, 1, true, 720, 576},  {640, 0, true, 720, 480},  {601, 1, false, 720, 288},
      {600, 0, true, 320, 240},  {368, 0, false, 320, 240}, {320, 1, false, 320, 288},
      {320, 1, true, 320, 288},  {160, 0, false, 320, 240},
  };
  for (const SizeCase& c : cases) {
    AviExportSettings settings;
    settings.format = c.format;
    settings.fullSize = c.fullSize;
    const AviFrameSize size = AviExportSize(c.sourceWidth, settings);
    EXPECT_EQ(size.width, c.width) << c.sourceWidth << " " << c.format << " " << c.fullSize;
    EXPECT_EQ(size.height, c.height) << c.sourceWidth << " " << c.format << " " << c.fullSize;
  }
}

TEST(AviExportNames, ChannelAndSequenceNumbersArePaddedAndOneBased) {
  EXPECT_EQ(AviBaseName("clips/capture", 0), "clips/capture_CH-01-");
  EXPECT_EQ(AviBaseName("clips/capture", 15), "clips/capture_CH-16-");
  EXPECT_EQ(AviFileName("clips/capture_CH-03-", 0), "clips/capture_CH-03-0000.avi");
  EXPECT_EQ(AviFileName("c_CH-03-", 12345), "c_CH-03-12345.avi");
}

struct Failure {
  int channel;
  AviFailure failure;
  std::string file;
};

class RecordingListener final : public AviExportListener {
 public:
  void AviExportFailed(int channel, AviFailure failure, const std::string& fileName) override {
    std::lock_guard lock(mutex);
    failures.push_back({channel, failure, fileName});
  }
  std::mutex mutex;
  std::vector<Failure> failures;
};

class AviExportTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureGuiApp(); }

  AviExport MakeExport() {
    return AviExport(
        [this](int pane, std::string& title, std::string& timeText) {
          std::lock_guard lock(captionMutex);
          captionPanes.insert(pane);
          title = "CamNo 01  ";
          timeText = "2026/12/24 03:00:00";
        },
        &listener);
  }

  std::string Name() const { return dir.File("capture"); }

  ScratchDir dir;
  RecordingListener listener;
  std::mutex captionMutex;
  std::set<int> captionPanes;
  Picture white = Solid(352, 240, 255, 255, 255);
  Picture wide = Solid(720, 240, 255, 255, 255);
};

TEST_F(AviExportTest, ChosenChannelsGetTheirOwnFileAtTheirFirstPicture) {
  AviExport avi = MakeExport();
  AviExportSettings settings;
  settings.frame = 15;
  ASSERT_EQ(avi.Start(Name(), Chosen({0, 2, 5}), settings), 3);
  EXPECT_TRUE(avi.Active());
  EXPECT_TRUE(avi.Exporting(0));
  EXPECT_FALSE(avi.Exporting(1));
  EXPECT_FALSE(avi.Exporting(16));
  EXPECT_FALSE(avi.Exporting(-1));
  EXPECT_FALSE(std::filesystem::exists(dir.File("capture_CH-01-0000.avi")));

  for (int i = 0; i < 3; ++i) avi.ExportPicture(0, white);
  avi.ExportPicture(2, wide);
  avi.ExportPicture(1, white);  // not chosen: ignored
  EXPECT_TRUE(avi.Stop());
  EXPECT_FALSE(avi.Active());
  EXPECT_FALSE(avi.Exporting(0));

  const auto first = ReadAvi(dir.File("capture_CH-01-0000.avi"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->frames, 3);
  EXPECT_EQ(first->width, 320);
  EXPECT_EQ(first->height, 240);
  EXPECT_EQ(first->timeBase.num * 7, first->timeBase.den);  // AVI_frame 15 → 7 a second
  const auto third = ReadAvi(dir.File("capture_CH-03-0000.avi"));
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->frames, 1);
  EXPECT_EQ(third->width, 720);
  EXPECT_EQ(third->height, 240);
  // A chosen channel that sent nothing leaves no file; an unchosen one never has one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("capture_CH-06-0000.avi")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("capture_CH-02-0000.avi")));
  EXPECT_EQ(captionPanes, (std::set<int>{0, 2}));
}

TEST_F(AviExportTest, TheCaptionIsStampedIntoEveryExportedFrame) {
  AviExport avi = MakeExport();
  ASSERT_EQ(avi.Start(Name(), Chosen({0}), AviExportSettings{}), 1);
  avi.ExportPicture(0, white);
  ASSERT_TRUE(avi.Stop());
  const auto avi0 = ReadAvi(dir.File("capture_CH-01-0000.avi"));
  ASSERT_TRUE(avi0.has_value());
  ASSERT_EQ(avi0->firstFrame.size(), 320u * 240u * 3u);
  // The caption's lower edge lies on line 25: dark pixels above it, none far below.
  auto darkIn = [&](int top, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (avi0->firstFrame[(static_cast<std::size_t>(y) * 320 + x) * 3 + 1] < 64) ++dark;
      }
    }
    return dark;
  };
  EXPECT_GT(darkIn(0, 27), 50);
  EXPECT_EQ(darkIn(40, 240), 0);
}

TEST_F(AviExportTest, NoChannelChosenLeavesTheExportOff) {
  AviExport avi = MakeExport();
  EXPECT_EQ(avi.Start(Name(), Chosen({}), AviExportSettings{}), 0);
  EXPECT_FALSE(avi.Active());
  avi.ExportPicture(0, white);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// With the roll-over size at one byte every frame closes its file: the sequence numbers count on
// across runs, the rate stays the first file's.
TEST_F(AviExportTest, RollsOverToTheNextSequenceNumberWithTheSameRate) {
  AviExport avi = MakeExport();
  AviExportSettings settings;
  settings.frame = 30;
  settings.rolloverBytes = 1;
  ASSERT_EQ(avi.Start(Name(), Chosen({0}), settings), 1);
  for (int i = 0; i < 3; ++i) avi.ExportPicture(0, white);
  ASSERT_TRUE(avi.WaitWritten(kWriteWait));
  EXPECT_EQ(avi.Sequence(0), 3);
  EXPECT_EQ(avi.CurrentFile(0), dir.File("capture_CH-01-0003.avi"));
  EXPECT_TRUE(avi.Stop());
  for (const char* name :
       {"capture_CH-01-0000.avi", "capture_CH-01-0001.avi", "capture_CH-01-0002.avi"}) {
    const auto file = ReadAvi(dir.File(name));
    ASSERT_TRUE(file.has_value()) << name;
    EXPECT_EQ(file->frames, 1) << name;
    EXPECT_EQ(file->timeBase.num * 15, file->timeBase.den) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("capture_CH-01-0003.avi")));

  // A second run under another name starts again at 0000; its first roll-over continues after
  // the last one.
  ASSERT_EQ(avi.Start(dir.File("again"), Chosen({0}), settings), 1);
  EXPECT_EQ(avi.CurrentFile(0), dir.File("again_CH-01-0000.avi"));
  avi.ExportPicture(0, white);
  ASSERT_TRUE(avi.WaitWritten(kWriteWait));
  EXPECT_EQ(avi.CurrentFile(0), dir.File("again_CH-01-0004.avi"));
  EXPECT_TRUE(avi.Stop());
}

// Starting again under a name already used never truncates the earlier run's files: the channel
// moves on to the first sequence number without a file.
TEST_F(AviExportTest, ASecondRunUnderTheSameNameKeepsTheFirstRunsFiles) {
  AviExport avi = MakeExport();
  ASSERT_EQ(avi.Start(Name(), Chosen({0}), AviExportSettings{}), 1);
  for (int i = 0; i < 2; ++i) avi.ExportPicture(0, white);
  ASSERT_TRUE(avi.Stop());
  ASSERT_EQ(avi.Start(Name(), Chosen({0}), AviExportSettings{}), 1);
  EXPECT_EQ(avi.CurrentFile(0), dir.File("capture_CH-01-0001.avi"));
  avi.ExportPicture(0, white);
  ASSERT_TRUE(avi.Stop());
  const auto first = ReadAvi(dir.File("capture_CH-01-0000.avi"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->frames, 2);
  const auto second = ReadAvi(dir.File("capture_CH-01-0001.avi"));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->frames, 1);
}

TEST_F(AviExportTest, AFileThatCannotBeCreatedStopsTheChannelAndIsReportedOnce) {
  AviExport avi = MakeExport();
  ASSERT_EQ(avi.Start(dir.File("missing/capture"), Chosen({0, 1}), AviExportSettings{}), 2);
  for (int i = 0; i < 3; ++i) avi.ExportPicture(0, white);
  ASSERT_TRUE(avi.WaitWritten(kWriteWait));
  EXPECT_FALSE(avi.Exporting(0));
  EXPECT_TRUE(avi.Exporting(1));
  ASSERT_EQ(listener.failures.size(), 1u);
  EXPECT_EQ(listener.failures[0].channel, 0);
  EXPECT_EQ(listener.failures[0].failure, AviFailure::kOpenFailed);
  EXPECT_EQ(listener.failures[0].file, dir.File("missing/capture_CH-01-0000.avi"));
  EXPECT_TRUE(avi.Stop());
}

// The button's stop: the files are completed on a worker thread while a new run may already
// start; Stop waits for that worker.
TEST_F(AviExportTest, StoppingInTheBackgroundCompletesTheFiles) {
  AviExport avi = MakeExport();
  ASSERT_EQ(avi.Start(Name(), Chosen({0, 1}), AviExportSettings{}), 2);
  for (int i = 0; i < 3; ++i) {
    avi.ExportPicture(0, white);
    avi.ExportPicture(1, wide);
  }
  std::atomic<int> reports{0};
  std::atomic<bool> allOk{false};
  avi.StopInBackground([&](bool ok) {
    allOk.store(ok);
    reports.fetch_add(1);
  });
  EXPECT_FALSE(avi.Active());
  EXPECT_FALSE(avi.Exporting(0));
  ASSERT_EQ(avi.Start(dir.File("next"), Chosen({0}), AviExportSettings{}), 1);
  avi.ExportPicture(0, white);
  EXPECT_TRUE(avi.Stop());
  EXPECT_EQ(reports.load(), 1);
  EXPECT_TRUE(allOk.load());
  for (const char* name : {"capture_CH-01-0000.avi", "capture_CH-02-0000.avi"}) {
    const auto file = ReadAvi(dir.File(name));
    ASSERT_TRUE(file.has_value()) << name;
    EXPECT_EQ(file->frames, 3) << name;
  }
  const auto next = ReadAvi(dir.File("next_CH-01-0000.avi"));
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->frames, 1);
}

// A stalled disk holds the writer thread, never the source: the source hands every picture over
// at once, and all of them reach the file once the disk moves again.
TEST_F(AviExportTest, AStalledWriterHoldsNoSourceAndLosesNothingQueued) {
  AviExport avi = MakeExport();
  ASSERT_EQ(avi.Start(Name(), Chosen({0}), AviExportSettings{}), 1);
  avi.HoldWriter(true);
  for (int i = 0; i < 20; ++i) avi.ExportPicture(0, white);
  EXPECT_FALSE(avi.WaitWritten(std::chrono::milliseconds(0)));
  EXPECT_TRUE(avi.Exporting(0));
  avi.HoldWriter(false);
  ASSERT_TRUE(avi.Stop());
  const auto file = ReadAvi(dir.File("capture_CH-01-0000.avi"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->frames, 20);
  EXPECT_TRUE(listener.failures.empty());
}

// When the disk stays stalled until the queue is full the channel stops and says so, once; its
// file keeps every picture queued before (a complete file, never a silent gap), and the other
// channels go on.
TEST_F(AviExportTest, AFullQueueStopsTheChannelAndItsFileKeepsWhatWasQueued) {
  AviExport avi = MakeExport();
  ASSERT_EQ(avi.Start(Name(), Chosen({0, 1}), AviExportSettings{}), 2);
  avi.HoldWriter(true);
  const int queued = static_cast<int>(ExportQueue::kMaxEntries);
  for (int i = 0; i < queued + 10; ++i) avi.ExportPicture(0, white);
  EXPECT_FALSE(avi.Exporting(0));
  EXPECT_TRUE(avi.Exporting(1));
  {
    std::lock_guard lock(listener.mutex);
    ASSERT_EQ(listener.failures.size(), 1u);
    EXPECT_EQ(listener.failures[0].channel, 0);
    EXPECT_EQ(listener.failures[0].failure, AviFailure::kQueueFull);
    EXPECT_EQ(listener.failures[0].file, dir.File("capture_CH-01-0000.avi"));
  }
  avi.HoldWriter(false);
  ASSERT_TRUE(avi.WaitWritten(kWriteWait));
  // The stopped channel's file is complete already, before the export ends.
  const auto early = ReadAvi(dir.File("capture_CH-01-0000.avi"));
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->frames, queued);
  avi.ExportPicture(1, white);
  EXPECT_TRUE(avi.Stop());
  const auto other = ReadAvi(dir.File("capture_CH-02-0000.avi"));
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->frames, 1);
}

// An offline export waits for room instead: nothing is dropped however far the writer is behind.
TEST_F(AviExportTest, AWaitingSourceIsNeverRefused) {
  AviExport avi(nullptr, &listener, std::chrono::seconds(60));
  ASSERT_EQ(avi.Start(Name(), Chosen({0}), AviExportSettings{}), 1);
  const int pictures = static_cast<int>(ExportQueue::kMaxEntries) + 40;
  for (int i = 0; i < pictures; ++i) avi.ExportPicture(0, white);
  ASSERT_TRUE(avi.Stop());
  const auto file = ReadAvi(dir.File("capture_CH-01-0000.avi"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->frames, pictures);
  EXPECT_TRUE(listener.failures.empty());
}

// Sources keep handing pictures over while the GUI thread starts and stops the export: every
// writer is destroyed outside any write (the sanitizer builds watch this).
TEST_F(AviExportTest, StartAndStopAreSafeAgainstConcurrentPictures) {
  AviExport avi = MakeExport();
  constexpr int kPicturesPerSource = 40;
  std::atomic<int> sourcesDone{0};
  std::vector<std::thread> sources;
  for (int c = 0; c < 2; ++c) {
    sources.emplace_back([&, c] {
      Picture picture = Solid(320, 240, 120, 80, 40);
      for (int i = 0; i < kPicturesPerSource; ++i) {
        if (avi.Exporting(c)) avi.ExportPicture(c, picture);
        std::this_thread::yield();
      }
      sourcesDone.fetch_add(1);
    });
  }
  AviExportSettings settings;
  settings.rolloverBytes = 20'000;
  while (sourcesDone.load() < 2) {
    avi.Start(Name(), Chosen({0, 1}), settings);
    std::this_thread::yield();
    EXPECT_TRUE(avi.Stop());
  }
  for (auto& source : sources) source.join();
  EXPECT_TRUE(listener.failures.empty());
}

// The renderer's hand-off: a whole decoded picture of an exported channel reaches its file.
TEST_F(AviExportTest, TheRendererHandsExportedChannelsPicturesOver) {
  AviExport avi = MakeExport();
  ChannelRenderer renderer(white, 16, nullptr);
  renderer.SetExportSink(&avi);
  AviExportSettings settings;
  settings.format = 1;
  ASSERT_EQ(avi.Start(Name(), Chosen({3}), settings), 1);
  const std::vector<std::uint8_t> block = testing::BottomUpBlock(720, 288, 9);
  FrameInfo frame;
  frame.channel = 3;
  frame.timeText = "2026/12/24 03:00:00";
  for (int i = 0; i < 2; ++i) renderer.Present(3, frame, block.data(), 720, 288, 720 * 3);
  frame.channel = 4;
  renderer.Present(4, frame, block.data(), 720, 288, 720 * 3);
  renderer.SetExportSink(nullptr);
  ASSERT_TRUE(avi.Stop());
  const auto file = ReadAvi(dir.File("capture_CH-04-0000.avi"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->frames, 2);
  EXPECT_EQ(file->width, 720);
  EXPECT_EQ(file->height, 288);
  EXPECT_FALSE(std::filesystem::exists(dir.File("capture_CH-05-0000.avi")));
}

}  // namespace
}  // namespace tessaly::video
