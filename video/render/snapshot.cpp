#include "video/render/snapshot.h"

#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tessaly::video {
namespace {

// JFIF APP0 segment as it follows the start-of-image marker: marker, length 16, "JFIF\0",
// version 1.01, then units (1: dots per inch) and the two densities, big-endian.
constexpr std::size_t kApp0Offset = 2;
constexpr std::size_t kApp0Size = 18;
constexpr std::size_t kUnitsOffset = kApp0Offset + 11;

void SetDensity(std::uint8_t* units) {
  units[0] = 1;
  units[1] = static_cast<std::uint8_t>(kSnapshotDensityDpi >> 8);
  units[2] = static_cast<std::uint8_t>(kSnapshotDensityDpi & 0xFF);
  units[3] = units[1];
  units[4] = units[2];
}

bool HasJfifApp0(const std::vector<std::uint8_t>& jpeg) {
  static constexpr std::array<std::uint8_t, 11> kHead = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10,
                                                         'J',  'F',  'I',  'F',  0x00};
  return jpeg.size() >= kApp0Offset + kApp0Size &&
         std::memcmp(jpeg.data(), kHead.data(), kHead.size()) == 0;
}

// The encoder writes a JFIF header with an aspect ratio only (units 0, density 1 x 1); the saved
// file carries 96 dpi, so the header is rewritten, or put in when the encoder left it out.
bool PutDensity(std::vector<std::uint8_t>& jpeg) {
  if (HasJfifApp0(jpeg)) {
    SetDensity(jpeg.data() + kUnitsOffset);
    return true;
  }
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  std::array<std::uint8_t, kApp0Size> app0 = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F',  0x00,
                                              0x01, 0x01, 0,    0,    0,   0,   0,   0x00, 0x00};
  SetDensity(app0.data() + 11);
  jpeg.insert(jpeg.begin() + kApp0Offset, app0.begin(), app0.end());
  return true;
}

struct TjDeleter {
  void operator()(void* handle) const {
    if (handle != nullptr) tjDestroy(handle);
  }
};

}  // namespace

QSize StandardPictureSize(int sourceWidth, int aviFormat) {
  const bool ntsc = aviFormat == 0;
  if (sourceWidth <= kSnapshotSmallMaxWidth) return ntsc ? QSize(320, 240) : QSize(320, 288);
  return ntsc ? QSize(720, 480) : QSize(720, 576);
}

Picture ResampleToStandard(const Picture& pane, int aviFormat) {
  Picture out;
  if (!pane.IsValid()) return out;
  const QSize size = StandardPictureSize(pane.width(), aviFormat);
  if (pane.ResampleInto(out, size.width(), size.height()) == 0) return Picture();
  return out;
}

Picture MakeSnapshotPicture(const Picture& pane, std::string_view title, std::string_view timeText,
                            int aviFormat) {
  Picture out = ResampleToStandard(pane, aviFormat);
  if (out.IsValid()) out.StampCaption(title, timeText);
  return out;
}

std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, int quality) {
  std::vector<std::uint8_t> jpeg;
  if (!picture.IsValid()) return jpeg;
  const BgrView view = picture.View();
  std::unique_ptr<void, TjDeleter> handle(tjInitCompress());
  if (handle == nullptr) return jpeg;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // No TJFLAG_PROGRESSIVE: a baseline, sequential stream.
  const int rc = tjCompress2(handle.get(), view.pixels, view.width, view.strideBytes, view.height,
                             TJPF_BGR, &buffer, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
  if (rc == 0 && buffer != nullptr && size > 0) jpeg.assign(buffer, buffer + size);
  tjFree(buffer);
  if (!jpeg.empty() && !PutDensity(jpeg)) jpeg.clear();
  return jpeg;
}

bool WriteJpegFile(const Picture& picture, const std::string& path, std::string* error) {
  auto fail = [error](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
  };
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(picture);
  if (jpeg.empty()) return fail("the picture could not be encoded");
  // A snapshot is camera footage: created owner-only (0600, or tighter by the umask).
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(std::strerror(errno));
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int openErrno = errno;
    ::close(fd);
    std::remove(path.c_str());
    return fail(std::strerror(openErrno));
  }
  const std::size_t written = std::fwrite(jpeg.data(), 1, jpeg.size(), file);
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (written != jpeg.size() || !closed) {
    const int reason = written != jpeg.size() ? writeErrno : errno;
    std::remove(path.c_str());
    return fail(std::strerror(reason));
  }
  return true;
}

std::string SnapshotFileName(int pane) {
  char name[32];
  std::snprintf(name, sizeof name, "image_%02d.jpg", pane + 1);
  return name;
}

std::string SnapshotAllPath(std::string_view chosen, int pane) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_%02d.jpg", pane + 1);
  std::string path(chosen);
  path += suffix;
  return path;
}

}  // namespace tessaly::video
