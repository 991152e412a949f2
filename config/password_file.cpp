#include "config/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tessaly::config {

namespace {

// Owns the descriptor of the file being read.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A named pipe without a writer would hold the open; the file is opened without waiting and read
// with waiting as usual.
int OpenForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void Wipe(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

PasswordFileStatus ReadPasswordFile(const std::string& path, std::string* password) {
  const Descriptor file(OpenForReading(path));
  if (file.get() < 0) return PasswordFileStatus::kCannotOpen;
  struct stat info = {};
  if (::fstat(file.get(), &info) != 0) return PasswordFileStatus::kReadError;
  if (S_ISREG(info.st_mode) && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    return PasswordFileStatus::kTooOpen;
  }
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(file.get(), &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Wipe(line);
      return PasswordFileStatus::kReadError;
    }
    if (got == 0 || c == '\n') break;
    if (line.size() == kMaxPasswordLineBytes) {
      Wipe(line);
      return PasswordFileStatus::kLineTooLong;
    }
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  Wipe(*password);
  *password = std::move(line);
  return PasswordFileStatus::kRead;
}

std::string PasswordFileMessage(PasswordFileStatus status, const std::string& path) {
  switch (status) {
    case PasswordFileStatus::kRead:
      return {};
    case PasswordFileStatus::kCannotOpen:
      return "cannot read the password file " + path;
    case PasswordFileStatus::kTooOpen:
      return "the password file " + path +
             " can be read by other users, so it is not used; make it private with: chmod 600 " +
             path;
    case PasswordFileStatus::kLineTooLong:
      return "the first line of the password file " + path + " is longer than any password";
    case PasswordFileStatus::kReadError:
      break;
  }
  return "cannot read the password file " + path;
}

}  // namespace tessaly::config
