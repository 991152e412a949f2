// DVR files and disks as the simulator writes them: .dvr framing, the hard disk's sector
// layout read back the way a disk reader assembles frames, audio sectors, CD-ROM blocks.
#include "tools/dvrsim/media_writer.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tools/dvrsim/record_maker.h"

namespace tessaly::dvrsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

class TempFile {
 public:
  explicit TempFile(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("dvrsim-" + std::to_string(::getpid()) + "-" + name)) {}
  ~TempFile() { std::filesystem::remove(path_); }
  std::string str() const { return path_.string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Frame assembly as a disk reader does it: header from sector bytes 24..39 and payload from
// the start and continuation sectors, every 16-bit word's bytes exchanged back.
Bytes AssembleDiskFrame(const Bytes& sectors, std::size_t at) {
  Bytes frame(16);
  for (int i = 0; i < 16; i += 2) {
    frame[static_cast<std::size_t>(i)] = sectors[at + 24 + static_cast<std::size_t>(i) + 1];
    frame[static_cast<std::size_t>(i) + 1] = sectors[at + 24 + static_cast<std::size_t>(i)];
  }
  const int word = (frame[2] << 8) | frame[3];
  const int n = (word & 0x7F) != 0 ? word >> 7 : (word >> 7) - 1;
  frame.insert(frame.end(), sectors.begin() + static_cast<std::ptrdiff_t>(at + 40),
               sectors.begin() + static_cast<std::ptrdiff_t>(at + 512));
  for (int k = 0; k < n; ++k) {
    const std::size_t s = at + 512 * static_cast<std::size_t>(k + 1);
    frame.insert(frame.end(), sectors.begin() + static_cast<std::ptrdiff_t>(s + 4),
                 sectors.begin() + static_cast<std::ptrdiff_t>(s + 512));
  }
  for (std::size_t j = 16; j + 1 < frame.size(); j += 2) std::swap(frame[j], frame[j + 1]);
  return frame;
}

struct SectorCountCase {
  std::uint16_t word;
  std::size_t sectors;  // start sector plus continuation sectors
};

TEST(DiskFrame, SpansSOrSMinusOneContinuationSectors) {
  const SectorCountCase cases[] = {
      {0x0080, 1}, {0x0100, 2}, {0x0101, 3}, {0x0089, 2}, {0x2A05, 85}};
  for (const auto& c : cases) {
    HeaderFields f;
    f.lengthWord = c.word;
    const auto header = PackHeader(f);
    const Bytes payload(static_cast<std::size_t>(std::max(0, PayloadLengthOf(c.word))), 0x5A);
    EXPECT_EQ(MakeDiskFrame(header, payload).size(), 512 * c.sectors) << std::hex << c.word;
  }
}

TEST(DiskFrame, TagsHeaderAndPayloadSitWhereTheReaderLooks) {
  HeaderFields f;
  f.channel = 3;
  f.lengthWord = 0x0101;  // L = 480, two continuation sectors
  const auto header = PackHeader(f);
  Bytes payload(480);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
  const Bytes frame = MakeDiskFrame(header, payload);
  EXPECT_EQ(frame[0], 0x55);
  EXPECT_EQ(frame[1], 0xAA);
  EXPECT_EQ(Bytes(frame.begin() + 24, frame.begin() + 28),
            (Bytes{0xAA, 0xAA, 0x01, 0x01}));  // AA AA 01 01 exchanged pairwise is the same
  EXPECT_EQ(frame[24 + 11], header[10]);       // byte 10 sits at 11 after the exchange
  EXPECT_EQ(frame[40], 1);
  EXPECT_EQ(frame[41], 0);
  const Bytes assembled = AssembleDiskFrame(frame, 0);
  EXPECT_EQ(Bytes(assembled.begin(), assembled.begin() + 16), Bytes(header.begin(), header.end()));
  EXPECT_EQ(Bytes(assembled.begin() + 16, assembled.begin() + 16 + 480), payload);
}

TEST(DiskImage, FramesFromTheRecordingAreaReassembleToStreamRecords) {
  TempFile image("disk.img");
  MediaOptions options;
  options.records = 12;
  options.channels = 4;
  options.audioEvery = 5;
  options.gapSectors = 2;
  std::string error;
  MediaSummary summary;
  ASSERT_EQ(WriteDiskImage(image.str(), options, summary, error), 1) << error;
  const Bytes disk = ReadAll(image.path());
  ASSERT_EQ(disk.size() % 512, 0u);
  EXPECT_EQ(std::count(disk.begin(), disk.begin() + 70656 * 512, 0), 70656 * 512);
  ASSERT_EQ(disk[70656 * 512], 0x55);

  RecordMaker maker;
  int frames = 0;
  int audioSectors = 0;
  for (std::size_t at = 70656 * 512; at < disk.size(); at += 512) {
    if (disk[at] == 0xAA && disk[at + 1] == 0x55 && disk[at + 2] == 0xAA && disk[at + 3] == 0x55) {
      ++audioSectors;
      continue;
    }
    if (disk[at] != 0x55 || disk[at + 1] != 0xAA) continue;
    const Bytes frame = AssembleDiskFrame(disk, at);
    const int word = (frame[2] << 8) | frame[3];
    const int n = (word & 0x7F) != 0 ? word >> 7 : (word >> 7) - 1;
    // The payload that the stream would carry for the same record: same picture, same header.
    RecordParams params;
    params.channel = frames % 4;
    params.time = {2008, 5, 27, 10, 15, frames / 10};
    params.sweepPosition = (frames / 4) % kSweepPositions;
    Bytes stream;
    ASSERT_GT(maker.Append(params, stream), 0);
    Bytes payload(stream.begin() + 32, stream.end());
    ExchangeWordHalves(payload);
    Bytes fromDisk(frame.begin() + 16, frame.begin() + 16 + 508 * n + 452);
    ExchangeWordHalves(fromDisk);
    // The whole picture lies within what the reader shows (508 n + 468 bytes with the header).
    static constexpr std::uint8_t kEoi[] = {0xFF, 0xD9};
    const auto eoi = std::search(payload.begin(), payload.end(), std::begin(kEoi), std::end(kEoi));
    const auto pictureBytes = static_cast<std::size_t>(eoi - payload.begin()) + 2;
    ASSERT_LE(pictureBytes, fromDisk.size());
    EXPECT_TRUE(std::equal(payload.begin(),
                           payload.begin() + static_cast<std::ptrdiff_t>(pictureBytes),
                           fromDisk.begin()))
        << "frame " << frames;
    EXPECT_EQ((frame[10] >> 3) & 0x0F, frames % 4);
    // The header is the stream's own but for the length word, which may grow to fit the
    // sectors; its length L stays within what the sectors carry, so a record copied from the
    // disk to a .dvr file holds only disk bytes.
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 2, stream.begin() + 16));
    EXPECT_TRUE(std::equal(frame.begin() + 4, frame.begin() + 16, stream.begin() + 20))
        << "frame " << frames;
    EXPECT_LE(PayloadLengthOf(static_cast<std::uint16_t>(word)), 472 + 508 * n);
    at += 512 * static_cast<std::size_t>(n);
    ++frames;
  }
  EXPECT_EQ(frames, 12);
  EXPECT_EQ(audioSectors, 2 * kAudioSectorsPerBlock);
  EXPECT_EQ(summary.records, 12);
  EXPECT_EQ(summary.audioBlocks, 2);
  EXPECT_EQ(summary.bytes, disk.size());
}

TEST(Audio, MuLawOfAKnownToneStoredBitReversed) {
  EXPECT_EQ(MuLawOf(0), 0xFF);
  EXPECT_EQ(MuLawOf(32767), 0x80);
  EXPECT_EQ(MuLawOf(-32768), 0x00);
  EXPECT_EQ(MuLawOf(-1), 0x7F);
  EXPECT_EQ(ReverseBits(0x01), 0x80);
  EXPECT_EQ(ReverseBits(0xB4), 0x2D);
  int phase = 0;
  const Bytes sectors = MakeAudioSectors(phase);
  ASSERT_EQ(sectors.size(), 8u * 512);
  for (int s = 0; s < 8; ++s) {
    const std::size_t at = static_cast<std::size_t>(s) * 512;
    EXPECT_EQ(Bytes(sectors.begin() + at, sectors.begin() + at + 4),
              (Bytes{0xAA, 0x55, 0xAA, 0x55}));
    EXPECT_EQ(std::count(sectors.begin() + at + 496, sectors.begin() + at + 512, 0), 16);
  }
  // Eight samples per period of 1 kHz at 8,000 samples per second: 0, +a, +peak, +a, 0, -a, ...
  EXPECT_EQ(sectors[4], ReverseBits(MuLawOf(0)));
  EXPECT_EQ(sectors[6], ReverseBits(MuLawOf(8000)));
  EXPECT_EQ(sectors[10], ReverseBits(MuLawOf(-8000)));
  EXPECT_EQ(sectors[4 + 8], sectors[4]);
  EXPECT_EQ(phase, (8 * 492) % 8);
}

// Offsets of records in a byte stream, found by the marker and a header beginning AA AA.
std::vector<std::size_t> Records(const Bytes& b) {
  std::vector<std::size_t> found;
  int run = 0;
  for (std::size_t i = 0; i + 2 < b.size(); ++i) {
    run = b[i] == 0xFF ? run + 1 : 0;
    if (run == 16 && b[i + 1] == 0xAA && b[i + 2] == 0xAA) found.push_back(i - 15);
  }
  return found;
}

TEST(DvrFile, RecordsBackToBackWithGarbageFirstAndATruncatedLast) {
  TempFile file("rec.dvr");
  MediaOptions options;
  options.records = 5;
  options.garbageBytes = 33;
  options.truncateLast = true;
  std::string error;
  MediaSummary summary;
  ASSERT_EQ(WriteDvrFile(file.str(), options, summary, error), 1) << error;
  const Bytes b = ReadAll(file.path());
  const auto records = Records(b);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0], 33u);
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    const int length =
        PayloadLengthOf(static_cast<std::uint16_t>((b[records[i] + 18] << 8) | b[records[i] + 19]));
    EXPECT_EQ(records[i + 1] - records[i], 32u + static_cast<std::size_t>(length));
  }
  const int last =
      PayloadLengthOf(static_cast<std::uint16_t>((b[records[4] + 18] << 8) | b[records[4] + 19]));
  EXPECT_EQ(b.size() - records[4], 32u + static_cast<std::size_t>(last) / 2);
}

TEST(CdromImage, StreamFramingRunsAcrossWholeBlocks) {
  TempFile file("cd.img");
  MediaOptions options;
  options.records = 6;
  std::string error;
  MediaSummary summary;
  ASSERT_EQ(WriteCdromImage(file.str(), options, summary, error), 1) << error;
  const Bytes b = ReadAll(file.path());
  EXPECT_EQ(b.size() % 2048, 0u);
  const auto records = Records(b);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0], 0u);
  // Records are longer than a block, so they cross block boundaries.
  EXPECT_NE(records[1] / 2048, records[2] / 2048);
}

TEST(CdromImage, CarriesTheDvrFileBytesInStreamOrderThenZerosToAWholeBlock) {
  TempFile cd("cd-garbage.img");
  TempFile dvr("same.dvr");
  MediaOptions options;
  options.records = 7;
  options.garbageBytes = 100;
  std::string error;
  MediaSummary summary;
  ASSERT_EQ(WriteCdromImage(cd.str(), options, summary, error), 1) << error;
  ASSERT_EQ(WriteDvrFile(dvr.str(), options, summary, error), 1) << error;
  const Bytes disc = ReadAll(cd.path());
  const Bytes file = ReadAll(dvr.path());
  ASSERT_EQ(disc.size() % 2048, 0u);
  ASSERT_GE(disc.size(), file.size());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), disc.begin()));
  EXPECT_EQ(std::count(disc.begin() + static_cast<std::ptrdiff_t>(file.size()), disc.end(), 0),
            static_cast<std::ptrdiff_t>(disc.size() - file.size()));
  // The first marker starts right after the garbage, inside the first block.
  const auto records = Records(disc);
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[0], 100u);
}

}  // namespace
}  // namespace tessaly::dvrsim
