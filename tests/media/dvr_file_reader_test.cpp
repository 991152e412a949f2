#include "media/dvr_file_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <vector>

#include "support/dvr_records.h"
#include "video/frame_decoder.h"

namespace tessaly::media {
namespace {

using testing::AppendBytes;
using testing::MakeRecord;
using testing::RecordFields;
using Bytes = std::vector<std::uint8_t>;

RecordFields Fields(int channel, int payloadLength, int second) {
  RecordFields fields;
  fields.channel = channel;
  fields.payloadLength = payloadLength;
  fields.second = second;
  return fields;
}

struct Indexed {
  DvrFileSummary summary;
  std::vector<std::int64_t> offsets;
  std::vector<bool> complete;
};

Indexed IndexBytes(const Bytes& bytes) {
  video::FrameDecoder parser;
  DvrFileReader reader(parser);
  MemoryDvrSource source(bytes.data(), bytes.size());
  Indexed out;
  out.summary = reader.Index(source, [&out](const DvrRecordEntry& e) {
    out.offsets.push_back(e.headerOffset);
    out.complete.push_back(e.complete);
    return true;
  });
  return out;
}

class DvrFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(DvrFileReaderTest, CountsRecordsPerChannelAndTakesFirstAndLastTimes) {
  Bytes file;
  AppendBytes(file, MakeRecord(Fields(0, 400, 1)));
  AppendBytes(file, MakeRecord(Fields(3, 65536, 2)));
  AppendBytes(file, MakeRecord(Fields(0, 0, 3)));
  AppendBytes(file, MakeRecord(Fields(15, 1000, 9)));
  const Indexed got = IndexBytes(file);

  EXPECT_EQ(got.summary.records, 4);
  EXPECT_EQ(got.summary.recordsPerChannel[0], 2);
  EXPECT_EQ(got.summary.recordsPerChannel[3], 1);
  EXPECT_EQ(got.summary.recordsPerChannel[15], 1);
  EXPECT_EQ(got.summary.firstTimeText, "2026/12/24 10:15:01");
  EXPECT_EQ(got.summary.lastTimeText, "2026/12/24 10:15:09");
  EXPECT_EQ(got.summary.bytesBeforeFirstMarker, 0);
  EXPECT_EQ(got.summary.bytesSkipped, 0);
  EXPECT_FALSE(got.summary.lastRecordCut);
  EXPECT_EQ(got.offsets, (std::vector<std::int64_t>{16, 448, 448 + 65568, 448 + 65568 + 32}));
}

// What lies between and before records, and how the search for the sync run treats it.
TEST_F(DvrFileReaderTest, FindsRecordsOnlyAfterExactlySixteenSyncBytesAndAValidHeader) {
  const Bytes record = MakeRecord(Fields(1, 400, 0));
  const Bytes header(record.begin() + 16, record.end());
  Bytes badLength = record;
  badLength[18] = 0xFF;  // length word announcing more than 65,536 bytes
  badLength[19] = 0x01;
  Bytes badMagic = record;
  badMagic[16] = 0xAB;

  struct Case {
    const char* name;
    Bytes prefix;  // followed by one good record
    std::int64_t before;
    std::int64_t records;
  };
  const Case cases[] = {
      {"garbage first", Bytes{0x00, 0x12, 0xFF, 0xFF, 0x34}, 5, 1},
      {"fifteen sync bytes then a header",
       [&] {
         Bytes b(15, 0xFF);
         AppendBytes(b, header);
         return b;
       }(),
       15 + 432 - 16, 1},
      // The seventeenth 0xFF is taken as the first header byte, which fails the magic check.
      {"seventeen sync bytes then a header",
       [&] {
         Bytes b(1, 0xFF);
         AppendBytes(b, record);
         return b;
       }(),
       433, 1},
      {"header announcing too long a payload", badLength, 432, 1},
      {"header without the magic", badMagic, 432, 1},
  };
  for (const Case& c : cases) {
    Bytes file = c.prefix;
    AppendBytes(file, record);
    const Indexed got = IndexBytes(file);
    EXPECT_EQ(got.summary.records, c.records) << c.name;
    EXPECT_EQ(got.summary.bytesBeforeFirstMarker, c.before) << c.name;
    EXPECT_EQ(got.summary.bytesSkipped, c.before) << c.name;
    EXPECT_EQ(got.summary.recordsPerChannel[1], c.records) << c.name;
    EXPECT_FALSE(got.summary.lastRecordCut) << c.name;
  }
}

TEST_F(DvrFileReaderTest, ReportsARecordCutShortAtTheEnd) {
  const Bytes first = MakeRecord(Fields(0, 400, 0));
  const Bytes second = MakeRecord(Fields(2, 400, 5));
  struct Case {
    const char* name;
    std::size_t keep;  // bytes of the second record left in the file
    std::int64_t records;
  };
  const Case cases[] = {
      {"whole", second.size(), 2}, {"one payload byte missing", second.size() - 1, 2},
      {"header only", 32, 2},      {"half a header", 24, 1},
      {"sync run only", 16, 1},    {"part of the sync run", 10, 1},
  };
  for (const Case& c : cases) {
    Bytes file = first;
    file.insert(file.end(), second.begin(), second.begin() + static_cast<long>(c.keep));
    const Indexed got = IndexBytes(file);
    EXPECT_EQ(got.summary.records, c.records) << c.name;
    const bool cut = c.keep < second.size() && c.keep >= 16;
    EXPECT_EQ(got.summary.lastRecordCut, cut) << c.name;
    if (c.records == 2) {
      EXPECT_EQ(got.complete.back(), c.keep == second.size()) << c.name;
      EXPECT_EQ(got.summary.lastTimeText, "2026/12/24 10:15:05") << c.name;
      EXPECT_EQ(got.summary.bytesSkipped, 0) << c.name;
    }
  }
}

TEST_F(DvrFileReaderTest, EmptyAndRecordlessFilesHaveNoRecords) {
  for (const Bytes& file : {Bytes{}, Bytes(100, 0x00), Bytes(40, 0xFF)}) {
    const Indexed got = IndexBytes(file);
    EXPECT_EQ(got.summary.records, 0) << file.size();
    EXPECT_EQ(got.summary.bytesBeforeFirstMarker, static_cast<std::int64_t>(file.size()));
    EXPECT_TRUE(got.summary.firstTimeText.empty());
  }
}

TEST_F(DvrFileReaderTest, VisitorEndsTheIndexing) {
  Bytes file;
  for (int i = 0; i < 5; ++i) AppendBytes(file, MakeRecord(Fields(i, 400, i)));
  video::FrameDecoder parser;
  MemoryDvrSource source(file.data(), file.size());
  int visited = 0;
  const DvrFileSummary summary = DvrFileReader(parser).Index(
      source, [&visited](const DvrRecordEntry&) { return ++visited < 2; });
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(summary.records, 2);
}

TEST_F(DvrFileReaderTest, FileSourceReadsRegularFilesOnly) {
  testing::TempFolder temp;
  const std::string path = temp.Path() + "/one.dvr";
  Bytes file = MakeRecord(Fields(4, 1000, 7));
  testing::WriteWholeFile(path, file);
  auto source = DvrFileSource::Open(path);
  ASSERT_NE(source, nullptr);
  video::FrameDecoder parser;
  const DvrFileSummary summary = DvrFileReader(parser).Index(*source);
  EXPECT_EQ(summary.fileBytes, 1032);
  EXPECT_EQ(summary.recordsPerChannel[4], 1);

  EXPECT_EQ(DvrFileSource::Open(temp.Path()), nullptr);
  EXPECT_EQ(DvrFileSource::Open(temp.Path() + "/missing.dvr"), nullptr);
}

// A FIFO named like a recording has no writer: a blocking open would wait for one for ever.  A
// device node is refused the same way.
TEST_F(DvrFileReaderTest, FileSourceRefusesAFifoAndADeviceWithoutWaiting) {
  testing::TempFolder temp;
  const std::string fifo = temp.Path() + "/x.dvr";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    auto opening = std::async(std::launch::async, [path] { return DvrFileSource::Open(path); });
    if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // Release the blocked open (a writer lets it return) so the test can end, and fail.
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << path << ": open waited";
    }
    EXPECT_EQ(opening.get(), nullptr) << path;
  }
}

TEST_F(DvrFileReaderTest, ProgressMovesByBytesThroughALongRunOfGarbage) {
  constexpr std::size_t kGarbage = 2 * 1024 * 1024;
  Bytes file(kGarbage, 0x5A);
  AppendBytes(file, MakeRecord(Fields(2, 400, 5)));
  video::FrameDecoder parser;
  MemoryDvrSource source(file.data(), file.size());
  std::vector<std::int64_t> consumed;
  std::vector<std::int64_t> recordsSeenAt;
  const DvrFileSummary summary = DvrFileReader(parser).Index(
      source,
      [&](const DvrRecordEntry&) {
        recordsSeenAt.push_back(consumed.empty() ? 0 : consumed.back());
        return true;
      },
      [&](std::int64_t bytes) { consumed.push_back(bytes); });
  ASSERT_EQ(summary.records, 1);
  // Before the only record was found, the garbage alone moved the progress many times, always
  // forward and never past the file.
  ASSERT_EQ(recordsSeenAt.size(), 1u);
  EXPECT_GE(recordsSeenAt[0], static_cast<std::int64_t>(kGarbage) - 64 * 1024);
  std::size_t beforeRecord = 0;
  for (std::int64_t c : consumed) beforeRecord += c < static_cast<std::int64_t>(kGarbage) ? 1 : 0;
  EXPECT_GE(beforeRecord, 16u);
  EXPECT_TRUE(std::is_sorted(consumed.begin(), consumed.end()));
  EXPECT_LE(consumed.back(), static_cast<std::int64_t>(file.size()));
}

}  // namespace
}  // namespace tessaly::media
