// The read-ahead medium of the headless scan: its ring gives every sector as the image holds it
// whatever the window, the number of readers and however the reads jump, a window that cannot be
// read (or does not come back) fails its sectors and stops the read-ahead, the end of the medium
// may fall inside a window, a reader held in a read does not hold the other, and the readers are
// joined with the ring full.  The headless scan ends at a failing window with the sector it
// asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "link/record_tap.h"
#include "media/disk_medium.h"
#include "media/headless_scan.h"
#include "media/storage_device.h"
#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

// A read that passes to pread(2) but fails (EIO) where asked and can be held until released;
// it notes every offset it was asked for.
class ReadHook {
 public:
  void FailFrom(std::int64_t offset) { failFrom_ = offset; }
  void HoldAt(std::int64_t offset) { holdAt_ = offset; }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Waits until `n` reads have been asked for (generous bound; false if not).
  bool WaitForReads(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return offsets_.size() >= n; });
  }
  std::vector<std::int64_t> Offsets() {
    std::lock_guard lock(mutex_);
    return offsets_;
  }

  StorageReadFunction Function() {
    return [this](int fd, void* buffer, std::size_t bytes, off_t offset) -> ssize_t {
      {
        std::unique_lock lock(mutex_);
        offsets_.push_back(offset);
        changed_.notify_all();
        if (offset == holdAt_) changed_.wait(lock, [&] { return released_; });
      }
      if (failFrom_ >= 0 && offset + static_cast<std::int64_t>(bytes) > failFrom_) {
        errno = EIO;
        return -1;
      }
      return ::pread(fd, buffer, bytes, offset);
    };
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int64_t> offsets_;
  std::int64_t failFrom_ = -1;
  std::int64_t holdAt_ = -1;
  bool released_ = false;
};

// The offsets of the ring's first windows (0 to kRingWindows - 1), in order.
std::vector<std::int64_t> RingOffsets(std::int64_t window) {
  std::vector<std::int64_t> ring;
  for (int w = 0; w < ReadAheadMedium::kRingWindows; ++w) ring.push_back(w * window);
  return ring;
}

// The offsets a hook was asked for, in order of offset (two readers ask in either order).
std::vector<std::int64_t> SortedOffsets(ReadHook& hook) {
  std::vector<std::int64_t> offsets = hook.Offsets();
  std::sort(offsets.begin(), offsets.end());
  return offsets;
}

class ReadAheadMediumTest : public ::testing::Test {
 protected:
  // An image of 77 sectors of numbered bytes: a window of 4096 bytes leaves 5 sectors in the last.
  void SetUp() override {
    bytes_.resize(77 * kDiskSectorBytes);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      bytes_[i] = static_cast<std::uint8_t>(i / kDiskSectorBytes * 7 + i);
    }
    path_ = folder_.Path() + "/disk.img";
    testing::WriteWholeFile(path_, bytes_);
    ASSERT_EQ(reader_.AddImage(path_, ImageKind::kHardDisk), 1);
    ASSERT_TRUE(reader_.Open(0));
  }

  std::int64_t Sectors() const { return static_cast<std::int64_t>(bytes_.size() / 512); }
  bool SectorIsRight(DiskMedium& medium, std::int64_t lba) {
    std::vector<std::uint8_t> out(kDiskSectorBytes);
    if (!medium.ReadSector(lba, out)) return false;
    return std::equal(out.begin(), out.end(), bytes_.begin() + lba * 512);
  }

  testing::TempFolder folder_;
  std::vector<std::uint8_t> bytes_;
  std::string path_;
  DiskReader reader_{StorageRoots{"does/not/exist", "does/not/exist"}};
  ReadHook hook_;
};

TEST_F(ReadAheadMediumTest, EverySectorAsTheImageHoldsItWhateverTheWindowAndTheJumps) {
  // In order, back to the start, past the ring, back into the ring, up to the end.
  std::vector<std::int64_t> order;
  for (std::int64_t lba = 0; lba < Sectors(); ++lba) order.push_back(lba);
  for (std::int64_t lba : {0, 1, 60, 8, 9, 3, 76, 75, 40, 41, 76}) order.push_back(lba);
  for (const int readers : {1, 2, 3}) {
    for (const std::size_t window :
         {std::size_t{2048}, std::size_t{4096}, std::size_t{6144}, std::size_t{1} << 20}) {
      SCOPED_TRACE(::testing::Message() << readers << " readers, window " << window);
      ReadAheadMedium medium(reader_, Sectors(), kDiskSectorBytes, window,
                             ReadAheadMedium::kDefaultReadTimeoutMs, {}, readers);
      for (const std::int64_t lba : order) ASSERT_TRUE(SectorIsRight(medium, lba)) << lba;
      // Views hold no sector past the medium's end.
      int held = 0;
      const std::uint8_t* view = medium.ViewSectors(74, 10, held);
      ASSERT_NE(view, nullptr);
      EXPECT_LE(74 + held, Sectors());
      EXPECT_TRUE(std::equal(view, view + held * 512, bytes_.begin() + 74 * 512));
      std::vector<std::uint8_t> out(kDiskSectorBytes);
      EXPECT_FALSE(medium.ReadSector(Sectors(), out));
      EXPECT_FALSE(medium.ReadSector(-1, out));
      EXPECT_EQ(medium.ViewSectors(Sectors(), 1, held), nullptr);
      EXPECT_TRUE(SectorIsRight(medium, Sectors() - 1));
    }
  }
}

// With one reader, exactly: the failing window is the last one read.  With two, a window already
// on its way may still come.  Either way the failing one is not asked for again.
TEST_F(ReadAheadMediumTest, AWindowThatCannotBeReadFailsItsSectorsAndNothingIsReadAfterIt) {
  constexpr std::int64_t kWindow = 4096;
  for (const int readers : {1, 2}) {
    SCOPED_TRACE(readers);
    ReadHook hook;
    hook.FailFrom(3 * kWindow + 512);  // inside the fourth window
    ReadAheadMedium medium(reader_, Sectors(), kDiskSectorBytes, kWindow,
                           ReadAheadMedium::kDefaultReadTimeoutMs, hook.Function(), readers);
    for (std::int64_t lba = 0; lba < 3 * kWindow / 512; ++lba) {
      ASSERT_TRUE(SectorIsRight(medium, lba)) << lba;
    }
    std::vector<std::uint8_t> out(kDiskSectorBytes);
    EXPECT_FALSE(medium.ReadSector(3 * kWindow / 512, out));
    EXPECT_FALSE(medium.ReadSector(3 * kWindow / 512 + 5, out));
    int held = 0;
    EXPECT_EQ(medium.ViewSectors(3 * kWindow / 512, 1, held), nullptr);
    const auto offsets = hook.Offsets();
    ASSERT_FALSE(offsets.empty());
    if (readers == 1) {
      EXPECT_EQ(offsets.back(), 3 * kWindow);
    }
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 3 * kWindow), 1);
    // A window before it is still given.
    EXPECT_TRUE(SectorIsRight(medium, 0));
  }
}

// A read that does not come back holds its reader only: the other fills the rest of the ring,
// and once the read comes back the scan goes on through every sector.
TEST_F(ReadAheadMediumTest, AReaderHeldInAReadDoesNotHoldTheOther) {
  constexpr std::int64_t kWindow = 2048;
  hook_.HoldAt(1 * kWindow);
  ReadAheadMedium medium(reader_, Sectors(), kDiskSectorBytes, kWindow,
                         ReadAheadMedium::kDefaultReadTimeoutMs, hook_.Function(), 2);
  ASSERT_TRUE(SectorIsRight(medium, 0));
  // Windows 0 to 7 asked for: the ring, with window 1 still held.
  ASSERT_TRUE(hook_.WaitForReads(ReadAheadMedium::kRingWindows));
  EXPECT_EQ(SortedOffsets(hook_), RingOffsets(kWindow));
  hook_.Release();
  for (std::int64_t lba = 0; lba < Sectors(); ++lba) ASSERT_TRUE(SectorIsRight(medium, lba)) << lba;
}

TEST_F(ReadAheadMediumTest, AWindowThatDoesNotComeBackFailsInTimeAndTheDriveIsNotAskedAgain) {
  constexpr std::int64_t kWindow = 4096;
  hook_.HoldAt(2 * kWindow);
  {
    ReadAheadMedium medium(reader_, Sectors(), kDiskSectorBytes, kWindow, /*readTimeoutMs=*/100,
                           hook_.Function(), 1);
    EXPECT_TRUE(SectorIsRight(medium, 0));
    EXPECT_TRUE(SectorIsRight(medium, kWindow / 512));
    std::vector<std::uint8_t> out(kDiskSectorBytes);
    EXPECT_FALSE(medium.ReadSector(2 * kWindow / 512, out));
    // Dead from then on: not even a window already read is given.
    EXPECT_FALSE(medium.ReadSector(kWindow / 512, out));
    EXPECT_FALSE(medium.ReadSector(4 * kWindow / 512, out));
    hook_.Release();
  }  // joined once the held read came back
  const auto offsets = hook_.Offsets();
  EXPECT_EQ(offsets.back(), 2 * kWindow);
}

// The scan holds the first window: the readers read the ring full and no further, each window
// once, and the medium going away (a scan cancelled mid-way) ends them while they wait for room.
TEST_F(ReadAheadMediumTest, TheRingFillsUpToTheWindowTheScanHoldsAndIsJoinedFull) {
  constexpr std::int64_t kWindow = 2048;
  for (const int readers : {1, 2}) {
    SCOPED_TRACE(readers);
    ReadHook hook;
    {
      ReadAheadMedium medium(reader_, Sectors(), kDiskSectorBytes, kWindow,
                             ReadAheadMedium::kDefaultReadTimeoutMs, hook.Function(), readers);
      ASSERT_TRUE(SectorIsRight(medium, 1));
      ASSERT_TRUE(hook.WaitForReads(ReadAheadMedium::kRingWindows));
    }
    EXPECT_EQ(SortedOffsets(hook), RingOffsets(kWindow));
  }
}

// Takes every record and keeps none: the scan assembles every frame and so reads every sector.
class DiscardingTap final : public link::RecordTap {
 public:
  bool IsRecording() const override { return true; }
  void Append(const std::uint8_t*, std::size_t) override {}
};

std::string SimulatedDisk(const std::string& path, const std::string& options) {
  const std::string command =
      std::string(TESSALY_DVRSIM_PATH) + " write-disk '" + path + "' " + options + " > /dev/null";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

TEST(HeadlessScanReadAhead, AFailingWindowEndsTheScanWithTheFirstSectorAskedInIt) {
  testing::TempFolder folder;
  const std::string image = SimulatedDisk(folder.Path() + "/disk.img", "--records 60 --gap 1");
  ASSERT_FALSE(image.empty());
  constexpr std::size_t kWindow = 16384;
  // A window some frames into the recording area.
  const std::int64_t failing = (kRecordingAreaLba * 512 / kWindow + 3) * kWindow;
  ReadHook hook;
  hook.FailFrom(failing + 1000);
  HeadlessScanOptions options;
  options.source = image;
  options.windowBytes = kWindow;
  options.read = hook.Function();
  DiscardingTap tap;
  options.recorder = &tap;
  const HeadlessScanReport report = RunHeadlessScan(options);
  ASSERT_TRUE(report.opened) << report.error;
  EXPECT_EQ(report.end, ScanEnd::kReadError);
  EXPECT_EQ(report.failedAt, failing / 512);
  EXPECT_GT(report.counts.frames, 0u);
  const auto offsets = hook.Offsets();
  EXPECT_EQ(std::count(offsets.begin(), offsets.end(), failing), 1);
}

}  // namespace
}  // namespace tessaly::media
