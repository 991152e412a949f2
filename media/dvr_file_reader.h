// DvrFileReader: indexes a .dvr file by the framing the recorder writes and the AV stream
// carries: a run of sixteen 0xFF bytes, then a 16-byte frame header whose length word gives the
// payload length.  A byte other than 0xFF inside the run starts the count again; a header the
// parser refuses is passed over and the search goes on after it.  Only headers are read, payloads
// are skipped, so a file of a gigabyte costs a few bytes per record.
//
// The file is untrusted: every length is checked against the bytes that exist, and a damaged file
// yields fewer records, never a fault.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/record_sink.h"

namespace tessaly::media {

// Random-access bytes of a file or of memory.
class DvrByteSource {
 public:
  virtual ~DvrByteSource() = default;
  virtual std::int64_t Size() const = 0;
  // Up to `length` bytes from `offset`: the count read, 0 at the end, -1 on an error.
  virtual long ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t length) = 0;
};

class MemoryDvrSource final : public DvrByteSource {
 public:
  MemoryDvrSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(size_); }
  long ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t length) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A file opened read-only.
class DvrFileSource final : public DvrByteSource {
 public:
  // nullptr when the file cannot be opened or is not a regular file.
  static std::unique_ptr<DvrFileSource> Open(const std::string& path);
  ~DvrFileSource() override;
  DvrFileSource(const DvrFileSource&) = delete;
  DvrFileSource& operator=(const DvrFileSource&) = delete;

  std::int64_t Size() const override { return size_; }
  long ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t length) override;

 private:
  DvrFileSource(int fd, std::int64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::int64_t size_ = 0;
};

inline constexpr int kDvrChannels = 16;

// One record found in the file.
struct DvrRecordEntry {
  std::int64_t headerOffset = 0;  // the 16-byte header; its sync run is the 16 bytes before it
  int channel = 0;                // 0..15
  int payloadLength = 0;          // as the header announces it
  bool complete = true;           // false: the file ends inside the payload
  const char* timeText = "";      // valid during the visit only
};

struct DvrFileSummary {
  std::int64_t fileBytes = 0;
  std::int64_t records = 0;
  std::array<std::int64_t, kDvrChannels> recordsPerChannel{};
  std::string firstTimeText;  // of the first record, "%Y/%m/%d %H:%M:%S" or empty
  std::string lastTimeText;   // of the last record
  // Bytes in front of the first record's sync run (the whole file when there is no record).
  std::int64_t bytesBeforeFirstMarker = 0;
  // Bytes that belong to no record: garbage, refused headers, a sync run without its header.
  std::int64_t bytesSkipped = 0;
  // The file ends inside the last record's header or payload.
  bool lastRecordCut = false;
  // A read failed; the summary covers the bytes up to it.
  bool readError = false;
};

class DvrFileReader {
 public:
  // False from the visitor ends the indexing after that record; the summary then describes the
  // file up to that record, and counts the bytes after it as skipped.
  using RecordVisitor = std::function<bool(const DvrRecordEntry&)>;
  // The bytes consumed so far, reported at least once per 64 KiB read, records or not: a long
  // run of garbage moves the progress as much as a run of records does.
  using ProgressFunction = std::function<void(std::int64_t consumed)>;

  // `parser` checks each header and gives channel, payload length and time text: the frame
  // decoder of whoever reads the file.
  explicit DvrFileReader(link::RecordSink& parser) : parser_(parser) {}

  DvrFileSummary Index(DvrByteSource& source, const RecordVisitor& visit = {},
                       const ProgressFunction& progress = {});

 private:
  link::RecordSink& parser_;
};

}  // namespace tessaly::media
