// A Matroska file of JPEG pictures stored as they are: each picture is one frame at its own time,
// its bytes copied, never decoded or re-encoded, so every pixel a player shows is the pixel the
// camera's encoder made.  The evidence copy of a recording.
//
// Not thread-safe; one owner.  The file is opened at the first picture and owned here until
// Close or the destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tessaly::video {

enum class JpegClipResult {
  kWritten,
  kSizeSkipped,  // not a JPEG, or of another size than the first picture; nothing written
  kOpenFailed,   // the file could not be created; the writer is no longer usable
  kWriteFailed,  // the file refused the picture (a full disk); the writer is no longer usable
  kIgnored       // the writer had failed before
};

class JpegClipWriter {
 public:
  explicit JpegClipWriter(std::string fileName);
  ~JpegClipWriter();
  JpegClipWriter(const JpegClipWriter&) = delete;
  JpegClipWriter& operator=(const JpegClipWriter&) = delete;

  // Appends one baseline JPEG stream at `timeMs` (made strictly rising).
  JpegClipResult WritePicture(const std::uint8_t* jpeg, std::size_t length, std::int64_t timeMs);
  // Writes the index and closes the file; false when that or an earlier write failed.  Safe to
  // call more than once.
  bool Close();

  const std::string& fileName() const { return fileName_; }
  std::int64_t pictures() const { return pictures_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct Output;
  bool Open(int width, int height);

  std::string fileName_;
  int width_ = -1;
  int height_ = -1;
  bool usable_ = true;
  bool failed_ = false;
  std::int64_t pictures_ = 0;
  std::int64_t lastTimeMs_ = -1;
  std::unique_ptr<Output> out_;
};

// Width and height from a JPEG stream's frame header; false when `jpeg` holds none.
bool JpegDimensions(const std::uint8_t* jpeg, std::size_t length, int& width, int& height);

// The length of the JPEG stream at `jpeg` up to and including its end-of-image marker: a
// record's payload may carry padding after the picture.  `length` when no marker is found.
std::size_t JpegStreamLength(const std::uint8_t* jpeg, std::size_t length);

}  // namespace tessaly::video
