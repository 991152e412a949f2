#include "media/export/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace tessaly::media {
namespace {

constexpr int kSha256Bits = 256;
constexpr std::size_t kDigestBytes = 32;
constexpr std::size_t kReadBytes = 1 << 20;

struct ShaFree {
  void operator()(AVSHA* sha) const { av_free(sha); }
};
using ShaPtr = std::unique_ptr<AVSHA, ShaFree>;

ShaPtr NewSha() {
  ShaPtr sha(av_sha_alloc());
  if (sha && av_sha_init(sha.get(), kSha256Bits) != 0) sha.reset();
  return sha;
}

std::string Hex(const std::uint8_t* digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kDigestBytes * 2);
  for (std::size_t i = 0; i < kDigestBytes; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0F];
  }
  return text;
}

std::string Final(AVSHA& sha) {
  std::uint8_t digest[kDigestBytes] = {};
  av_sha_final(&sha, digest);
  return Hex(digest);
}

}  // namespace

std::string Sha256Hex(const std::uint8_t* data, std::size_t length) {
  ShaPtr sha = NewSha();
  if (!sha) return {};
  // av_sha_update takes the length as size_t, so any length passes whole.
  if (length > 0) av_sha_update(sha.get(), data, length);
  return Final(*sha);
}

std::optional<std::string> Sha256OfFile(const std::string& path) {
  ShaPtr sha = NewSha();
  if (!sha) return std::nullopt;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> buffer(kReadBytes);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    av_sha_update(sha.get(), buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return Final(*sha);
}

}  // namespace tessaly::media
