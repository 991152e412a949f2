#include "tools/dvrsim/media_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "tools/dvrsim/record_maker.h"

namespace tessaly::dvrsim {
namespace {

void AppendGarbage(std::vector<std::uint8_t>& out, int bytes) {
  std::uint32_t seed = 4242;
  for (int i = 0; i < bytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    out.push_back(static_cast<std::uint8_t>((seed >> 16) % 0xFF));  // never 0xFF
  }
}

class FileOut {
 public:
  explicit FileOut(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  ~FileOut() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool WriteAt(std::span<const std::uint8_t> bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                 offset + static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Size(off_t bytes) { return ::ftruncate(fd_, bytes) == 0; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

int WriteWhole(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  FileOut out(path);
  if (!out.ok() || !out.WriteAt(bytes, 0) || !out.Close()) {
    error = "cannot write " + path;
    return 0;
  }
  return 1;
}

void SwapBytePairs(std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

RecordParams ParamsOf(const MediaOptions& options, int i) {
  RecordParams params;
  params.channel = i % std::max(1, options.channels);
  params.resolutionCode = options.resolutionCode;
  params.standard = options.standard;
  params.time = AddSeconds(options.start, i / 10);
  params.sweepPosition = (i / std::max(1, options.channels)) % kSweepPositions;
  return params;
}

}  // namespace

std::uint8_t ReverseBits(std::uint8_t byte) {
  std::uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (byte & (1 << bit)) out = static_cast<std::uint8_t>(out | (0x80 >> bit));
  }
  return out;
}

std::uint8_t MuLawOf(int sample) {
  constexpr int kBias = 0x84;
  constexpr int kClip = 32635;
  const int sign = sample < 0 ? 0x80 : 0;
  int magnitude = std::min(sample < 0 ? -sample : sample, kClip) + kBias;
  int exponent = 7;
  for (int mask = 0x4000; (magnitude & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
  return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::vector<std::uint8_t> MakeAudioSectors(int& phase) {
  std::vector<std::uint8_t> out(kSectorBytes * kAudioSectorsPerBlock, 0);
  constexpr double kTwoPi = 6.283185307179586;
  for (int s = 0; s < kAudioSectorsPerBlock; ++s) {
    std::uint8_t* sector = &out[static_cast<std::size_t>(s) * kSectorBytes];
    sector[0] = 0xAA;
    sector[1] = 0x55;
    sector[2] = 0xAA;
    sector[3] = 0x55;
    for (std::size_t i = 0; i < kAudioSectorBytes; ++i) {
      // 1 kHz at 8,000 samples per second: eight samples per period.
      const int sample = static_cast<int>(std::lround(8000.0 * std::sin(kTwoPi * phase / 8.0)));
      phase = (phase + 1) % 8;
      sector[4 + i] = ReverseBits(MuLawOf(sample));
    }
  }
  return out;
}

std::vector<std::uint8_t> MakeDiskFrame(std::span<const std::uint8_t> header16,
                                        std::span<const std::uint8_t> payload) {
  const int word = (header16[2] << 8) | header16[3];
  const int sectors = word >> 7;
  const int continuations = (word & 0x7F) != 0 ? sectors : std::max(0, sectors - 1);
  std::vector<std::uint8_t> out(kSectorBytes * static_cast<std::size_t>(1 + continuations), 0);
  out[0] = 0x55;
  out[1] = 0xAA;
  std::copy_n(header16.begin(), 16, out.begin() + 24);
  SwapBytePairs(std::span(out).subspan(24, 16));
  auto put = [&](std::size_t from, std::size_t count, std::size_t at) {
    if (from >= payload.size()) return;
    const std::size_t n = std::min(count, payload.size() - from);
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(from), n,
                out.begin() + static_cast<std::ptrdiff_t>(at));
    SwapBytePairs(std::span(out).subspan(at, count));
  };
  put(0, kStartSectorPayload, 40);
  for (int k = 0; k < continuations; ++k) {
    put(kStartSectorPayload + kContinuationPayload * static_cast<std::size_t>(k),
        kContinuationPayload, kSectorBytes * static_cast<std::size_t>(1 + k) + 4);
  }
  return out;
}

std::vector<std::size_t> AppendMediaRecords(const MediaOptions& options,
                                            std::vector<std::uint8_t>& out) {
  RecordMaker maker;
  std::vector<std::size_t> offsets;
  for (int i = 0; i < options.records; ++i) {
    offsets.push_back(out.size());
    if (maker.Append(ParamsOf(options, i), out) < 0) {
      out.resize(offsets.back());
      offsets.pop_back();
    }
  }
  return offsets;
}

int WriteDvrFile(const std::string& path, const MediaOptions& options, MediaSummary& summary,
                 std::string& error) {
  std::vector<std::uint8_t> bytes;
  AppendGarbage(bytes, options.garbageBytes);
  const auto offsets = AppendMediaRecords(options, bytes);
  summary = {static_cast<int>(offsets.size()), 0, bytes.size()};
  if (options.truncateLast && !offsets.empty()) {
    const std::size_t last = offsets.back();
    const std::size_t payload = bytes.size() - last - kSyncBytes - kHeaderBytes;
    bytes.resize(last + kSyncBytes + kHeaderBytes + payload / 2);
  }
  return WriteWhole(path, bytes, error);
}

int WriteCdromImage(const std::string& path, const MediaOptions& options, MediaSummary& summary,
                    std::string& error) {
  std::vector<std::uint8_t> bytes;
  AppendGarbage(bytes, options.garbageBytes);
  const auto offsets = AppendMediaRecords(options, bytes);
  bytes.resize((bytes.size() + kCdBlockBytes - 1) / kCdBlockBytes * kCdBlockBytes + kCdBlockBytes,
               0);
  summary = {static_cast<int>(offsets.size()), 0, bytes.size()};
  return WriteWhole(path, bytes, error);
}

int WriteDiskImage(const std::string& path, const MediaOptions& options, MediaSummary& summary,
                   std::string& error) {
  FileOut out(path);
  if (!out.ok()) {
    error = "cannot write " + path;
    return 0;
  }
  TestPictureSource pictures;
  std::vector<std::uint8_t> jpeg;
  summary = {};
  std::uint64_t lba = options.firstLba;
  int phase = 0;
  const std::vector<std::uint8_t> gap(kSectorBytes, 0);
  for (int i = 0; i < options.records; ++i) {
    const RecordParams params = ParamsOf(options, i);
    PictureParams picture;
    picture.channel = params.channel;
    picture.resolutionCode = params.resolutionCode;
    picture.standard = params.standard;
    picture.sweepPosition = params.sweepPosition;
    jpeg.clear();
    if (!pictures.Compose(picture, TestPictureSource::ClockText(params.time), jpeg)) continue;
    // The reader shows 452 + 508 * n payload bytes of a frame with n continuation sectors and
    // copies L of them to a .dvr file, so both the picture and L must fit the sectors.
    const bool isLong = options.longEvery > 0 && (i + 1) % options.longEvery == 0;
    int length = isLong ? kLongFramePayload : RepresentableLength(MinimumPayloadFor(jpeg.size()));
    for (; !isLong && length > 0; length = RepresentableLength(length + 4)) {
      const int sectors = *LengthWordFor(length) >> 7;
      if (static_cast<int>(jpeg.size()) <= 452 + 508 * sectors && length <= 472 + 508 * sectors) {
        break;
      }
    }
    if (length < 0) continue;
    HeaderFields header;
    header.time = params.time;
    header.channel = params.channel;
    header.resolutionCode = params.resolutionCode;
    header.lengthWord = *LengthWordFor(length);
    const auto packed = PackHeader(header);
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(length), 0);
    std::copy(jpeg.begin(), jpeg.end(), payload.begin());
    ExchangeWordHalves(payload);
    const auto frame = MakeDiskFrame(packed, payload);
    if (!out.WriteAt(frame, static_cast<off_t>(lba * kSectorBytes))) {
      error = "cannot write " + path;
      return 0;
    }
    lba += frame.size() / kSectorBytes + static_cast<std::uint64_t>(options.gapSectors);
    ++summary.records;
    if (isLong) ++summary.longRecords;
    if (options.audioEvery > 0 && (i + 1) % options.audioEvery == 0) {
      const auto audio = MakeAudioSectors(phase);
      if (!out.WriteAt(audio, static_cast<off_t>(lba * kSectorBytes))) {
        error = "cannot write " + path;
        return 0;
      }
      lba += kAudioSectorsPerBlock;
      ++summary.audioBlocks;
    }
  }
  // A little untagged space after the last frame, like the rest of a disk.
  lba += 16;
  summary.bytes = lba * kSectorBytes;
  if (!out.Size(static_cast<off_t>(lba * kSectorBytes)) || !out.Close()) {
    error = "cannot write " + path;
    return 0;
  }
  return 1;
}

}  // namespace tessaly::dvrsim
