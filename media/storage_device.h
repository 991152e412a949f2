// DiskReader: the table of attached DVR disks (hard disks first, then CD-ROM drives) and raw,
// read-only access to the one that is open.  No file system is involved: a DVR formats its disk
// with its own layout, read here sector by sector (512 bytes) or block by block (2048 bytes on
// a CD-ROM).
//
// Devices are found in the kernel's block-device directory (`/sys/block`): every whole disk
// except virtual ones (loop, RAM, device-mapper, md, zram) is a hard-disk row, every `sr` drive a
// CD-ROM row.  A disk image file (what a DVR disk or a backup CD-ROM was copied to, or what the
// simulator writes) may be added as a row of either kind and is read the same way.
//
// Every device and image is opened O_RDONLY: nothing in this program ever writes to a DVR disk.
//
// Threads: Enumerate, AddImage, Open and Close run on the GUI thread while no scan runs; the
// reads run on the disk scanner's thread (or, for a single step, through a StorageReadWorker so
// that a stalled drive cannot stall the GUI).  Never two threads at once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "link/unique_fd.h"

namespace tessaly::media {

inline constexpr std::uint16_t kDiskSectorBytes = 512;
inline constexpr std::uint16_t kCdBlockBytes = 2048;
// The table holds at most eight rows, of which at most four are CD-ROM drives; further devices
// are not listed.
inline constexpr int kDeviceRows = 8;
inline constexpr int kCdromRows = 4;
// A CD-ROM drive that reports no product name is listed as "CD-ROM device", the English text of
// string 396; a translated page puts its own text in such a row (DeviceEntry::unnamed).
inline constexpr int kCdromDeviceStringId = 396;
inline constexpr const char* kCdromDeviceName = "CD-ROM device";

struct DeviceEntry {
  std::string name;              // model, "USB DEVICE", the CD-ROM's product name, image name
  std::uint32_t sectors = 0;     // sectors (hard disk) or blocks (CD-ROM)
  std::uint16_t sectorSize = 0;  // 512 or the drive's own logical size; 2048 for CD-ROM
  bool isCdrom = false;
  std::string path;      // what Open opens: the device node or the image file
  bool unnamed = false;  // a CD-ROM drive without a product name
};

// Where enumeration looks: the block-device directory and the device-node directory.  Tests
// point both at a fixture tree.
struct StorageRoots {
  std::string sysBlock = "/sys/block";
  std::string dev = "/dev";
};

enum class ImageKind { kHardDisk, kCdrom };

// A positional read with the contract of pread(2).
using StorageReadFunction =
    std::function<ssize_t(int fd, void* buffer, std::size_t bytes, off_t offset)>;
StorageReadFunction PosixPositionalRead();
// Fills all of `out` from `offsetBytes` on, going on after interrupted and short reads.  False
// on an error or at the end of the medium.
bool ReadExactly(const StorageReadFunction& read, int fd, std::span<std::uint8_t> out,
                 std::int64_t offsetBytes);

class DiskReader {
 public:
  DiskReader() = default;
  explicit DiskReader(StorageRoots roots) : roots_(std::move(roots)) {}
  ~DiskReader();
  DiskReader(const DiskReader&) = delete;
  DiskReader& operator=(const DiskReader&) = delete;

  // Rebuilds the table: hard disks in name order, then CD-ROM drives.  Closes an open device.
  // Never fails as a whole: a device whose node cannot be opened for reading is skipped.
  void Enumerate();
  // Appends an image file as a row (named after the file), hard disks before CD-ROMs as the
  // table keeps them.  0 when the file cannot be opened, is not a regular file, holds no whole
  // sector, or the table (or its CD-ROM share) is full.
  int AddImage(const std::string& path, ImageKind kind);

  // One display line per row appended to `lines`.
  void FillNames(std::vector<std::string>& lines) const;
  // The line of one row: "IDE %1d - %4s : %.0f GB" (or MB below one GB) and 39 spaces.
  static std::string NameLine(int row, const DeviceEntry& entry);

  // Opens a row's device or image read-only; the previous one is closed first.
  bool Open(int row);
  void Close();
  bool IsOpen() const { return fd_.Valid(); }
  int Current() const { return current_; }

  // The file position for ReadCdBlock: position × 2048 (CD-ROM) or × 512.
  bool Seek(std::int64_t position, bool isCdrom);
  // count × 512 bytes from sector `position` into `buffer`.  False when nothing is open, the
  // buffer is too small, or fewer bytes than asked could be read (end of the medium, an error).
  bool ReadSectors(std::int64_t position, int count, std::span<std::uint8_t> buffer);
  // One 2048-byte block at the position Seek set; consecutive calls read consecutive blocks.
  bool ReadCdBlock(std::span<std::uint8_t> buffer);
  // One 2048-byte block at block `lba`, independent of the position.
  bool ReadCdBlockAt(std::int64_t lba, std::span<std::uint8_t> buffer);

  // A second descriptor of the open device (close-on-exec) for the caller; empty when nothing
  // is open.  A StorageReadWorker reads through one.
  link::UniqueFd DuplicateDescriptor() const;

  std::uint32_t SectorCount(int row) const;
  const std::vector<DeviceEntry>& Rows() const { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }

 private:
  bool ReadAt(std::int64_t offsetBytes, std::size_t bytes, std::span<std::uint8_t> buffer);
  int CdromRowCount() const;

  StorageRoots roots_;
  std::vector<DeviceEntry> rows_;
  link::UniqueFd fd_;
  int current_ = -1;
  std::int64_t positionBytes_ = 0;  // ReadCdBlock's position
};

}  // namespace tessaly::media
