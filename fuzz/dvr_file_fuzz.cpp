// Indexes arbitrary bytes as a .dvr file.  Every record the reader reports must lie inside the
// input, and the summary's counts must agree with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/dvr_file_reader.h"
#include "video/frame_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One parser for the whole run: it allocates its picture buffers once.
  static tessaly::video::FrameDecoder parser;
  tessaly::media::MemoryDvrSource source(data, size);
  tessaly::media::DvrFileReader reader(parser);
  const auto total = static_cast<std::int64_t>(size);
  std::int64_t visited = 0;
  const tessaly::media::DvrFileSummary summary =
      reader.Index(source, [&](const tessaly::media::DvrRecordEntry& entry) {
        if (entry.headerOffset < 16 || entry.headerOffset + 16 > total) std::abort();
        if (entry.complete && entry.headerOffset + 16 + entry.payloadLength > total) std::abort();
        ++visited;
        return true;
      });
  std::int64_t perChannel = 0;
  for (const std::int64_t n : summary.recordsPerChannel) perChannel += n;
  if (visited != summary.records || perChannel != summary.records) std::abort();
  if (summary.bytesSkipped < 0 || summary.bytesSkipped > total) std::abort();
  if (summary.bytesBeforeFirstMarker < 0 || summary.bytesBeforeFirstMarker > total) std::abort();
  return 0;
}
