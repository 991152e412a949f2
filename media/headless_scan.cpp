#include "media/headless_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <vector>

#include "media/mulaw.h"
#include "media/wav_writer.h"
#include "video/frame_header.h"

namespace tessaly::media {
namespace {

std::string TimeText(const video::FrameHeader& h) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", h.year, h.month, h.day, h.hour,
                h.minute, h.second);
  return text;
}

// Counts frames per channel and keeps the first and last header; decodes nothing.
class FrameTally final : public link::RecordSink {
 public:
  explicit FrameTally(HeadlessScanReport& report) : report_(report) {}
  bool ParseHeader(const std::uint8_t* header) override {
    const video::FrameHeader h = video::ReadFrameHeader(header);
    if (!h.magicOk) return false;
    ++report_.framesPerChannel[static_cast<std::size_t>(h.channel & 0x0F)];
    if (!first_) first_ = h;
    last_ = h;
    return false;  // nothing to show
  }
  link::RecordNote Note() const override { return {}; }
  void DisplayFrame(const std::uint8_t*, std::size_t) override {}
  void Finish() {
    if (first_) report_.firstTime = TimeText(*first_);
    if (last_) report_.lastTime = TimeText(*last_);
  }

 private:
  HeadlessScanReport& report_;
  std::optional<video::FrameHeader> first_;
  std::optional<video::FrameHeader> last_;
};

bool IsReadable(const std::string& path, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = path + ": cannot be found";
    return false;
  }
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    error = path + ": neither a disk image file nor a block device";
    return false;
  }
  return true;
}

}  // namespace

HeadlessScanReport RunHeadlessScan(const HeadlessScanOptions& options) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  HeadlessScanReport report;
  if (!IsReadable(options.source, report.error)) return report;

  struct stat info {};
  const bool device = ::stat(options.source.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
  // A device is found in the device table (its size comes from the kernel); an image is listed
  // as a row of its own.
  DiskReader reader{device ? StorageRoots{} : StorageRoots{"", ""}};
  int row = 0;
  if (device) {
    reader.Enumerate();
    const auto& rows = reader.Rows();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const DeviceEntry& r) {
      return r.path == options.source;
    });
    if (it == rows.end()) {
      report.error = options.source + ": not in the table of attached disks";
      return report;
    }
    row = static_cast<int>(it - rows.begin());
  } else if (reader.AddImage(options.source,
                             options.cdrom ? ImageKind::kCdrom : ImageKind::kHardDisk) != 1) {
    report.error = options.source + ": holds no whole sector";
    return report;
  }
  if (!reader.Open(row)) {
    report.error = options.source + ": cannot be opened for reading";
    return report;
  }
  report.opened = true;
  const std::size_t unit = options.cdrom ? kCdBlockBytes : kDiskSectorBytes;
  ReadAheadMedium medium(reader, reader.SectorCount(row), unit, options.windowBytes,
                         options.readTimeoutMs, options.read);

  FrameTally tally(report);
  DiskScanTargets targets;
  targets.decoder = &tally;
  targets.recorder = options.recorder;
  DiskWalk walk(medium, options.cdrom, targets);
  walk.SetAssembleFrames(options.recorder != nullptr);

  WavWriter wav;
  std::vector<std::int16_t> samples(kAudioBlockBytes);
  if (!options.wavPath.empty()) {
    if (!wav.Open(options.wavPath)) report.error = options.wavPath + ": cannot be written";
    walk.SetAudioBlockSink([&](std::span<const std::uint8_t> block) {
      if (!wav.IsOpen()) return;
      const std::size_t n = DecodeDiskAudio(block, samples);
      if (!wav.Append(std::span<const std::int16_t>(samples).first(n))) {
        report.error = options.wavPath + ": a write failed; the audio file was not kept";
      }
    });
  }
  walk.SetPosition(options.from);

  Clock::time_point last{};
  const auto progress = [&](bool force) {
    constexpr auto kEvery = std::chrono::milliseconds(250);
    const auto now = Clock::now();
    if (!options.progress || (!force && now - last < kEvery)) return;
    last = now;
    HeadlessScanProgress p;
    p.position = walk.Position();
    p.units = walk.Units();
    p.frames = walk.Counts().frames;
    p.bytesRead = medium.BytesRead();
    p.seconds = std::chrono::duration<double>(now - started).count();
    options.progress(p);
  };

  std::int64_t previous = 0;
  ScanEnd end = ScanEnd::kStopped;
  std::uint64_t passes = 0;
  for (;;) {
    if (!walk.Pass(+1, /*muted=*/false, end, report.failedAt)) break;
    if (!options.cdrom && previous > kNoRecordingLimit && !walk.FoundAny()) {
      end = ScanEnd::kNoRecording;
      break;
    }
    if (options.maxFrames > 0 && walk.Counts().frames >= options.maxFrames) {
      end = ScanEnd::kStopped;
      break;
    }
    previous = walk.Position();
    if ((++passes & 0xFF) == 0) progress(false);
  }
  report.end = end;
  tally.Finish();
  report.counts = walk.Counts();
  report.bytesRead = medium.BytesRead();
  if (wav.IsOpen()) {
    report.audioSamples = wav.Samples();
    report.audioWritten = wav.Close();
    if (!report.audioWritten && report.error.empty()) {
      report.error = options.wavPath + ": cannot be written";
    }
  }
  report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  progress(true);
  return report;
}

}  // namespace tessaly::media
