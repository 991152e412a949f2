#include "media/dvr_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "video/frame_header.h"

namespace tessaly::media {

namespace {

constexpr std::size_t kScanBufferBytes = 64 * 1024;

// Sequential reading with a window over the source, so that the byte-by-byte search for the sync
// run does not cost a read per byte, and skipping a payload costs nothing.
class Cursor {
 public:
  Cursor(DvrByteSource& source, const DvrFileReader::ProgressFunction& progress)
      : source_(source), progress_(progress), buffer_(kScanBufferBytes) {}

  std::int64_t Position() const { return position_; }
  bool Failed() const { return failed_; }
  void Skip(std::int64_t bytes) { position_ += bytes; }

  // The next byte, or -1 at the end or after a failed read.
  int Next() {
    if (!Fill()) return -1;
    return buffer_[static_cast<std::size_t>(position_++ - windowStart_)];
  }

  // Up to `length` bytes; returns the count.
  std::size_t Read(std::uint8_t* out, std::size_t length) {
    std::size_t done = 0;
    while (done < length && Fill()) {
      const auto at = static_cast<std::size_t>(position_ - windowStart_);
      const std::size_t n = std::min(length - done, windowLength_ - at);
      std::memcpy(out + done, buffer_.data() + at, n);
      done += n;
      position_ += static_cast<std::int64_t>(n);
    }
    return done;
  }

 private:
  bool Fill() {
    if (position_ >= windowStart_ &&
        position_ < windowStart_ + static_cast<std::int64_t>(windowLength_)) {
      return true;
    }
    if (failed_ || position_ >= source_.Size()) return false;
    const long n = source_.ReadAt(position_, buffer_.data(), buffer_.size());
    if (n < 0) failed_ = true;
    if (n <= 0) return false;
    windowStart_ = position_;
    windowLength_ = std::min(static_cast<std::size_t>(n), buffer_.size());
    // Each window is a step of progress, whether it holds records or garbage.
    if (progress_) progress_(position_);
    return true;
  }

  DvrByteSource& source_;
  const DvrFileReader::ProgressFunction& progress_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
  std::int64_t position_ = 0;
  bool failed_ = false;
};

}  // namespace

long MemoryDvrSource::ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t length) {
  if (offset < 0) return -1;
  if (static_cast<std::uint64_t>(offset) >= size_) return 0;
  const std::size_t n = std::min(length, size_ - static_cast<std::size_t>(offset));
  std::memcpy(buffer, data_ + offset, n);
  return static_cast<long>(n);
}

std::unique_ptr<DvrFileSource> DvrFileSource::Open(const std::string& path) {
  // Non-blocking, so that a FIFO without a writer or a device that waits for its medium answers
  // at once instead of holding the caller in open(); the type is then checked on the open
  // descriptor, which is the file that will be read, and anything but a regular file is refused.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Regular files never block; the flag is cleared only so that the reads are plain ones.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<DvrFileSource>(new DvrFileSource(fd, st.st_size));
}

DvrFileSource::~DvrFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

long DvrFileSource::ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t length) {
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, length, offset);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

DvrFileSummary DvrFileReader::Index(DvrByteSource& source, const RecordVisitor& visit,
                                    const ProgressFunction& progress) {
  DvrFileSummary summary;
  summary.fileBytes = std::max<std::int64_t>(source.Size(), 0);
  summary.bytesBeforeFirstMarker = summary.fileBytes;
  std::int64_t recordBytes = 0;

  Cursor cursor(source, progress);
  std::uint8_t header[video::kHeaderLength] = {};
  int run = 0;
  for (;;) {
    const int byte = cursor.Next();
    if (byte < 0) break;
    if (byte != video::kSyncByte) {
      run = 0;
      continue;
    }
    if (++run < static_cast<int>(video::kSyncLength)) continue;
    run = 0;

    const std::int64_t headerOffset = cursor.Position();
    const std::size_t got = cursor.Read(header, sizeof header);
    if (got < sizeof header) {
      // A sync run with a partial header at the very end: a record cut short before its payload.
      summary.lastRecordCut = !cursor.Failed();
      break;
    }
    if (!parser_.ParseHeader(header)) continue;
    const link::RecordNote note = parser_.Note();
    if (note.payloadLength < 0 || note.payloadLength > video::kMaxPayloadLength) continue;

    DvrRecordEntry entry;
    entry.headerOffset = headerOffset;
    entry.channel = note.channel;
    entry.payloadLength = note.payloadLength;
    entry.timeText = note.timeText != nullptr ? note.timeText : "";
    const std::int64_t end =
        headerOffset + static_cast<std::int64_t>(video::kHeaderLength) + note.payloadLength;
    entry.complete = end <= summary.fileBytes;

    if (summary.records == 0) {
      summary.bytesBeforeFirstMarker = headerOffset - static_cast<std::int64_t>(video::kSyncLength);
      summary.firstTimeText = entry.timeText;
    }
    ++summary.records;
    if (entry.channel >= 0 && entry.channel < kDvrChannels)
      ++summary.recordsPerChannel[entry.channel];
    summary.lastTimeText = entry.timeText;
    recordBytes += std::min(end, summary.fileBytes) - headerOffset +
                   static_cast<std::int64_t>(video::kSyncLength);

    const bool goOn = !visit || visit(entry);
    if (!entry.complete) {
      summary.lastRecordCut = true;
      break;
    }
    if (!goOn) break;
    cursor.Skip(note.payloadLength);
  }
  summary.readError = cursor.Failed();
  summary.bytesSkipped = std::max<std::int64_t>(summary.fileBytes - recordBytes, 0);
  return summary;
}

}  // namespace tessaly::media
