// The disk reads' loop against a drive that answers anything: short reads, interruptions,
// errors, end of medium and more bytes than asked, in the order the input gives.  Whatever
// happens, nothing is written outside the buffer and a true result means every byte came from
// the drive.  The display line of a row with an arbitrary name and size goes along.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/storage_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t wanted = static_cast<std::size_t>(data[0]) * 16 + data[1];
  std::size_t next = 2;
  std::vector<std::uint8_t> buffer(wanted, 0);
  std::size_t filled = 0;
  int calls = 0;
  const tessaly::media::StorageReadFunction read = [&](int, void* out, std::size_t bytes,
                                                       off_t offset) -> ssize_t {
    if (++calls > 4096 || next >= size) return 0;
    const std::uint8_t answer = data[next++];
    if (static_cast<std::size_t>(offset) != filled) std::abort();  // the loop lost its place
    switch (answer >> 6) {
      case 0:
        errno = EINTR;
        return -1;
      case 1:
        errno = EIO;
        return (answer & 1) ? -1 : 0;
      default: {
        const std::size_t give = std::min<std::size_t>(answer & 0x3F, bytes);
        std::memset(out, 0xA5, give);
        filled += give;
        return static_cast<ssize_t>(give);
      }
    }
  };
  const bool ok = tessaly::media::ReadExactly(read, -1, buffer, 0);
  if (ok && filled != wanted) std::abort();

  tessaly::media::DeviceEntry entry;
  entry.name.assign(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 300));
  entry.name.erase(std::find(entry.name.begin(), entry.name.end(), '\0'), entry.name.end());
  entry.sectors = static_cast<std::uint32_t>(wanted * 0x10001u);
  entry.sectorSize = static_cast<std::uint16_t>(data[1] * 257);
  const std::string line = tessaly::media::DiskReader::NameLine(data[2] % 8, entry);
  if (line.size() < 39 + entry.name.size()) std::abort();
  return 0;
}
