#include "media/storage_read_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "media/storage_device.h"
#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

using testing::TempFolder;
using testing::WriteWholeFile;

// A drive that stops answering until the test lets it go on.
class StallingDrive {
 public:
  StorageReadWorker::ReadFunction Function() {
    return [this](int fd, void* buffer, std::size_t bytes, off_t offset) {
      std::unique_lock lock(mutex_);
      ++calls_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !stalled_; });
      lock.unlock();
      return ::pread(fd, buffer, bytes, offset);
    };
  }
  void Stall(bool stalled) {
    {
      std::lock_guard lock(mutex_);
      stalled_ = stalled;
    }
    changed_.notify_all();
  }
  void WaitForCalls(int calls) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return calls_ >= calls; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stalled_ = false;
  int calls_ = 0;
};

class StorageReadWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image.resize(8 * 512);
    for (std::size_t i = 0; i < image.size(); ++i)
      image[i] = static_cast<std::uint8_t>(i / 512 + 1);
    WriteWholeFile(folder.Path() + "/disk.img", image);
    ASSERT_EQ(reader.AddImage(folder.Path() + "/disk.img", ImageKind::kHardDisk), 1);
    ASSERT_TRUE(reader.Open(0));
  }
  TempFolder folder;
  std::vector<std::uint8_t> image;
  DiskReader reader{StorageRoots{"does/not/exist", "does/not/exist"}};
};

constexpr int kGenerousMs = 10000;  // only a broken worker waits this long

TEST_F(StorageReadWorkerTest, ReadsThroughItsOwnDescriptor) {
  StorageReadWorker worker;
  std::vector<std::uint8_t> buffer(1024, 0);
  EXPECT_EQ(worker.ReadSectors(0, 1, buffer, kGenerousMs), 0);  // nothing attached
  ASSERT_EQ(worker.Attach(reader), 1);
  reader.Close();  // the worker's descriptor stays usable
  ASSERT_EQ(worker.ReadSectors(6, 2, buffer, kGenerousMs), 1);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[1023], 8);
  EXPECT_EQ(worker.ReadSectors(7, 2, buffer, kGenerousMs), 0);  // past the end
  EXPECT_EQ(worker.ReadSectors(0, 3, buffer, kGenerousMs), 0);  // buffer too small
  EXPECT_EQ(worker.ReadCdBlockAt(1, buffer, kGenerousMs), 0);
  std::vector<std::uint8_t> block(2048);
  ASSERT_EQ(worker.ReadCdBlockAt(1, block, kGenerousMs), 1);
  EXPECT_EQ(block[0], 5);
  worker.Detach();
  EXPECT_EQ(worker.ReadSectors(0, 1, buffer, kGenerousMs), 0);
}

TEST_F(StorageReadWorkerTest, AStalledDriveIsMarkedDeadAndLeavesTheCallersBufferAlone) {
  StallingDrive drive;
  StorageReadWorker worker(drive.Function());
  ASSERT_EQ(worker.Attach(reader), 1);
  drive.Stall(true);
  std::vector<std::uint8_t> buffer(512, 0xEE);
  // A zero time-out may give up before the worker took the request, which then never reaches
  // the drive; ask until the drive has been reached once.
  std::vector<std::uint8_t> first(512, 0xEE);
  while (worker.ReadSectors(2, 1, first, 0) == -1 && worker.Dead() && !worker.Busy()) {
    ASSERT_EQ(worker.Attach(reader), 1);
  }
  drive.WaitForCalls(1);
  EXPECT_TRUE(worker.Busy());
  EXPECT_TRUE(worker.Dead());
  // A dead device answers -1 at once, however long the caller would wait.
  EXPECT_EQ(worker.ReadSectors(3, 1, buffer, 1000 * kGenerousMs), -1);
  EXPECT_EQ(worker.ReadCdBlockAt(0, buffer, 1000 * kGenerousMs), -1);
  // Nothing new is attached while the stuck read holds the old descriptor.
  EXPECT_EQ(worker.Attach(reader), 0);
  drive.Stall(false);
  while (worker.Busy()) std::this_thread::yield();
  // Still dead until a device is attached anew; the drive was not asked again.
  EXPECT_EQ(worker.ReadSectors(4, 1, buffer, kGenerousMs), -1);
  ASSERT_EQ(worker.Attach(reader), 1);
  std::vector<std::uint8_t> next(512, 0);
  EXPECT_EQ(worker.ReadSectors(4, 1, next, kGenerousMs), 1);
  EXPECT_EQ(next[0], 5);
  // The late result of the stuck read went nowhere.
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(512, 0xEE));
  EXPECT_EQ(first, std::vector<std::uint8_t>(512, 0xEE));
}

TEST_F(StorageReadWorkerTest, DestroyingTheWorkerJoinsItsThreadOnceTheStuckReadComesBack) {
  auto drive = std::make_shared<StallingDrive>();
  auto worker = std::make_unique<StorageReadWorker>(
      [drive, read = drive->Function()](int fd, void* buffer, std::size_t bytes, off_t offset) {
        return read(fd, buffer, bytes, offset);
      });
  ASSERT_EQ(worker->Attach(reader), 1);
  drive->Stall(true);
  std::vector<std::uint8_t> buffer(512);
  while (worker->ReadSectors(0, 1, buffer, 0) == -1 && !worker->Busy()) {
    ASSERT_EQ(worker->Attach(reader), 1);
  }
  drive->WaitForCalls(1);
  // The destructor waits for the read; whether the drive comes back before or after it began,
  // the thread is joined, not left behind.
  std::thread destroyer([&worker] { worker.reset(); });
  drive->Stall(false);
  destroyer.join();
  EXPECT_EQ(worker, nullptr);
  // The joined thread has let go of the read function and with it of the drive.
  EXPECT_EQ(drive.use_count(), 1);
}

}  // namespace
}  // namespace tessaly::media
