#include "video/avi/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tessaly::video {

int CreateOwnerOnly(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void RemoveRegularFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
}

}  // namespace tessaly::video
