#include "media/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace tessaly::media {

namespace {

class PosixRecordFile final : public RecordFile {
 public:
  explicit PosixRecordFile(int fd) : fd_(fd) {}
  ~PosixRecordFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixRecordFile(const PosixRecordFile&) = delete;
  PosixRecordFile& operator=(const PosixRecordFile&) = delete;

  bool Write(const std::uint8_t* data, std::size_t length) override {
    if (fd_ < 0) return false;
    while (length > 0) {
      const ssize_t n = ::write(fd_, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // A write of 0 bytes for a non-empty request makes no progress; treat it as a failure
      // rather than spinning.
      if (n == 0) return false;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool WriteTwo(const std::uint8_t* first, std::size_t firstLength, const std::uint8_t* second,
                std::size_t secondLength) override {
    if (fd_ < 0) return false;
    iovec pieces[2] = {{const_cast<std::uint8_t*>(first), firstLength},
                       {const_cast<std::uint8_t*>(second), secondLength}};
    iovec* piece = pieces;
    int count = 2;
    while (count > 0) {
      const ssize_t n = ::writev(fd_, piece, count);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) return false;
      // Past what was written: whole pieces, then into the one it stopped in.
      auto done = static_cast<std::size_t>(n);
      while (count > 0 && done >= piece->iov_len) {
        done -= piece->iov_len;
        ++piece;
        --count;
      }
      if (count > 0) {
        piece->iov_base = static_cast<std::uint8_t*>(piece->iov_base) + done;
        piece->iov_len -= done;
      }
    }
    return true;
  }

  bool Truncate(std::int64_t length) override {
    if (fd_ < 0 || length < 0) return false;
    int rc = -1;
    do {
      rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    // The next write goes where the whole records end, not after the cut-off bytes.
    return rc == 0 && ::lseek(fd_, static_cast<off_t>(length), SEEK_SET) == length;
  }

  bool Close() override {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    // close() reports delayed write errors (network file systems, some devices).  It is not
    // retried on EINTR: the descriptor is released either way on Linux.
    return ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

class PosixRecordFileSystem final : public RecordFileSystem {
 public:
  std::unique_ptr<RecordFile> Open(const std::string& path, OpenMode mode) override {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    flags |= mode == OpenMode::kTruncate ? O_TRUNC : O_EXCL;
    int fd = -1;
    do {
      fd = ::open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixRecordFile>(fd);
  }

  bool MakeDirectory(const std::string& path) override { return ::mkdir(path.c_str(), 0755) == 0; }

  bool Exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
};

}  // namespace

RecordFileSystem& PosixRecordFileSystem() {
  static class PosixRecordFileSystem fileSystem;
  return fileSystem;
}

}  // namespace tessaly::media
