#include "media/storage_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace tessaly::media {
namespace {

// Whole-disk entries that are no attached drive: loop devices, RAM disks, device-mapper and
// software RAID volumes, compressed swap, network block devices, floppies.
constexpr const char* kVirtualPrefixes[] = {"loop", "ram", "dm-", "md", "zram", "nbd", "fd"};

std::string ReadLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

std::uint64_t ReadNumber(const std::filesystem::path& path) {
  const std::string line = ReadLine(path);
  if (line.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(line.c_str(), &end, 10);
  if (errno != 0 || end == line.c_str()) return 0;
  return value;
}

std::uint32_t Clamp32(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// O_NONBLOCK lets a CD-ROM drive without a disc open for the probe; reads do not use it.
bool CanOpenForReading(const std::string& path, bool nonBlocking) {
  const link::UniqueFd fd(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0)));
  return fd.Valid();
}

bool IsVirtual(const std::string& name) {
  return std::any_of(std::begin(kVirtualPrefixes), std::end(kVirtualPrefixes),
                     [&](const char* prefix) { return name.rfind(prefix, 0) == 0; });
}

// A disk behind a USB bridge answers no ATA identification, so it is listed by its bus only.
bool IsOnUsb(const std::filesystem::path& entry) {
  std::error_code error;
  const auto target = std::filesystem::canonical(entry, error);
  if (error) return false;
  return target.string().find("/usb") != std::string::npos;
}

}  // namespace

DiskReader::~DiskReader() {
  Close();
}

void DiskReader::Enumerate() {
  Close();
  rows_.clear();
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(roots_.sysBlock, error)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());

  std::vector<DeviceEntry> disks;
  std::vector<DeviceEntry> cdroms;
  for (const std::string& name : names) {
    if (IsVirtual(name)) continue;
    const std::filesystem::path entry = std::filesystem::path(roots_.sysBlock) / name;
    const bool isCdrom = name.rfind("sr", 0) == 0;
    DeviceEntry row;
    row.path = (std::filesystem::path(roots_.dev) / name).string();
    if (!CanOpenForReading(row.path, isCdrom)) continue;
    // The size is always counted in 512-byte units, whatever the drive's own sector size.
    const std::uint64_t units = ReadNumber(entry / "size");
    const std::string model = TrimRight(ReadLine(entry / "device" / "model"));
    row.isCdrom = isCdrom;
    if (isCdrom) {
      if (cdroms.size() >= static_cast<std::size_t>(kCdromRows)) continue;
      row.unnamed = model.empty();
      row.name = row.unnamed ? kCdromDeviceName : model;
      row.sectorSize = kCdBlockBytes;
      row.sectors = Clamp32(units / (kCdBlockBytes / kDiskSectorBytes));
      cdroms.push_back(std::move(row));
    } else {
      row.name = (model.empty() || IsOnUsb(entry)) ? "USB DEVICE" : model;
      const std::uint64_t logical = ReadNumber(entry / "queue" / "logical_block_size");
      row.sectorSize = logical >= kDiskSectorBytes && logical <= 0xFFFF
                           ? static_cast<std::uint16_t>(logical)
                           : kDiskSectorBytes;
      row.sectors = Clamp32(units * kDiskSectorBytes / row.sectorSize);
      disks.push_back(std::move(row));
    }
  }
  for (auto& row : disks) {
    if (RowCount() < kDeviceRows) rows_.push_back(std::move(row));
  }
  for (auto& row : cdroms) {
    if (RowCount() < kDeviceRows) rows_.push_back(std::move(row));
  }
}

int DiskReader::CdromRowCount() const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](const DeviceEntry& r) { return r.isCdrom; }));
}

int DiskReader::AddImage(const std::string& path, ImageKind kind) {
  const bool isCdrom = kind == ImageKind::kCdrom;
  if (RowCount() >= kDeviceRows || (isCdrom && CdromRowCount() >= kCdromRows)) return 0;
  struct stat info {};
  {
    // Not blocking: a FIFO (or a device) named as an image would otherwise hold the open until
    // a writer comes; anything but a regular file is refused.
    const link::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return 0;
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  }
  DeviceEntry row;
  row.name = std::filesystem::path(path).filename().string();
  row.sectorSize = isCdrom ? kCdBlockBytes : kDiskSectorBytes;
  row.sectors = Clamp32(static_cast<std::uint64_t>(info.st_size) / row.sectorSize);
  row.isCdrom = isCdrom;
  row.path = path;
  if (row.sectors == 0) return 0;
  // Rows are indices into the table: inserting before an open row would move it.
  if (!isCdrom && current_ >= 0) Close();
  const auto firstCdrom =
      std::find_if(rows_.begin(), rows_.end(), [](const DeviceEntry& r) { return r.isCdrom; });
  rows_.insert(isCdrom ? rows_.end() : firstCdrom, std::move(row));
  return 1;
}

std::string DiskReader::NameLine(int row, const DeviceEntry& entry) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(entry.sectorSize) * entry.sectors;
  const double size = static_cast<double>(bytes) * 9.3132e-10;
  // Sized for the name, which for an image file can be long.
  std::string line(entry.name.size() + 64, '\0');
  const int length = size < 1.0 ? std::snprintf(line.data(), line.size(), "IDE %1d - %4s : %.0f MB",
                                                row, entry.name.c_str(), size * 1024)
                                : std::snprintf(line.data(), line.size(), "IDE %1d - %4s : %.0f GB",
                                                row, entry.name.c_str(), size);
  line.resize(length > 0 ? std::min(static_cast<std::size_t>(length), line.size() - 1) : 0);
  return line + std::string(39, ' ');
}

void DiskReader::FillNames(std::vector<std::string>& lines) const {
  for (int i = 0; i < RowCount(); ++i) lines.push_back(NameLine(i, rows_[i]));
}

bool DiskReader::Open(int row) {
  Close();
  if (row < 0 || row >= RowCount()) return false;
  link::UniqueFd fd(::open(rows_[row].path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  fd_ = std::move(fd);
  current_ = row;
  positionBytes_ = 0;
  // The device answers a read at its start, or it is of no use (a drive without a disc).
  std::uint8_t probe[1] = {};
  if (::pread(fd_.Get(), probe, 0, 0) < 0) {
    Close();
    return false;
  }
  return true;
}

void DiskReader::Close() {
  fd_.Reset();
  current_ = -1;
  positionBytes_ = 0;
}

bool DiskReader::Seek(std::int64_t position, bool isCdrom) {
  if (!fd_ || position < 0) return false;
  const std::int64_t unit = isCdrom ? kCdBlockBytes : kDiskSectorBytes;
  if (position > std::numeric_limits<std::int64_t>::max() / unit) return false;
  positionBytes_ = position * unit;
  return true;
}

StorageReadFunction PosixPositionalRead() {
  return [](int fd, void* buffer, std::size_t bytes, off_t offset) {
    return ::pread(fd, buffer, bytes, offset);
  };
}

bool ReadExactly(const StorageReadFunction& read, int fd, std::span<std::uint8_t> out,
                 std::int64_t offsetBytes) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = read(fd, out.data() + done, out.size() - done,
                             static_cast<off_t>(offsetBytes + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the end of the medium
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool DiskReader::ReadAt(std::int64_t offsetBytes, std::size_t bytes,
                        std::span<std::uint8_t> buffer) {
  if (!fd_ || offsetBytes < 0 || buffer.size() < bytes) return false;
  static const StorageReadFunction read = PosixPositionalRead();
  return ReadExactly(read, fd_.Get(), buffer.first(bytes), offsetBytes);
}

bool DiskReader::ReadSectors(std::int64_t position, int count, std::span<std::uint8_t> buffer) {
  if (position < 0 || count <= 0) return false;
  if (position > std::numeric_limits<std::int64_t>::max() / kDiskSectorBytes) return false;
  return ReadAt(position * kDiskSectorBytes, static_cast<std::size_t>(count) * kDiskSectorBytes,
                buffer);
}

bool DiskReader::ReadCdBlock(std::span<std::uint8_t> buffer) {
  if (!ReadAt(positionBytes_, kCdBlockBytes, buffer)) return false;
  positionBytes_ += kCdBlockBytes;
  return true;
}

bool DiskReader::ReadCdBlockAt(std::int64_t lba, std::span<std::uint8_t> buffer) {
  if (lba < 0 || lba > std::numeric_limits<std::int64_t>::max() / kCdBlockBytes) return false;
  return ReadAt(lba * kCdBlockBytes, kCdBlockBytes, buffer);
}

link::UniqueFd DiskReader::DuplicateDescriptor() const {
  return link::UniqueFd(fd_ ? ::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0) : -1);
}

std::uint32_t DiskReader::SectorCount(int row) const {
  if (row < 0 || row >= RowCount()) return 0;
  return rows_[row].sectors;
}

}  // namespace tessaly::media
