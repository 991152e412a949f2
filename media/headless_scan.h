// The headless disk scan: a DVR disk or image read from end to end without pacing, for the
// command line.  The reads go in large aligned windows, read ahead on a thread of the medium's
// own; every frame goes to a record tap (a .dvr recorder) and every audio block, decoded to
// 16-bit samples, to a WAV file.
//
// Threads: runs on its caller's thread; the progress callback is called from there.  The
// read-ahead thread is joined before the call returns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/record_tap.h"
#include "media/disk_scanner.h"
#include "media/storage_device.h"

namespace tessaly::media {

struct HeadlessScanProgress {
  std::int64_t position = 0;  // sectors or blocks
  std::int64_t units = 0;
  std::uint64_t frames = 0;
  std::uint64_t bytesRead = 0;
  double seconds = 0;
};

struct HeadlessScanOptions {
  std::string source;  // a device node or an image file, opened read-only
  bool cdrom = false;
  std::int64_t from = 0;         // first sector or block; 0: the recording area's start
  std::uint64_t maxFrames = 0;   // 0: every frame
  link::RecordTap* recorder = nullptr;  // receives every frame record while it records
  std::string wavPath;           // empty: no audio file
  std::size_t windowBytes = ReadAheadMedium::kDefaultWindowBytes;
  // The longest wait for a window: a drive that does not answer by then ends the scan with a
  // read error.
  int readTimeoutMs = ReadAheadMedium::kDefaultReadTimeoutMs;
  StorageReadFunction read;  // pread(2) unless tests put in another
  // Called at most about four times a second, and once at the end.
  std::function<void(const HeadlessScanProgress&)> progress;
};

struct HeadlessScanReport {
  bool opened = false;     // the source could be opened and read
  std::string error;       // why not, or why the audio file failed
  ScanEnd end = ScanEnd::kStopped;
  std::int64_t failedAt = -1;  // for kReadError
  DiskScanCounts counts;
  std::array<std::uint64_t, 16> framesPerChannel{};
  std::string firstTime;   // "%Y/%m/%d %H:%M:%S" of the first and last frame
  std::string lastTime;
  std::uint64_t audioSamples = 0;
  bool audioWritten = false;
  std::uint64_t bytesRead = 0;
  double seconds = 0;
};

HeadlessScanReport RunHeadlessScan(const HeadlessScanOptions& options);

}  // namespace tessaly::media
