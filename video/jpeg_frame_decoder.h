// The picture decoder behind DisplayFrame: the payload of a video record is a baseline JPEG of
// exactly the record's width x height, decoded straight into the caller's 24-bit picture.  Only
// the part of the picture the caller keeps is decoded: the rows above it are skipped, the rows
// below it never read, the columns beside it left out where the JPEG's blocks allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "video/frame_target.h"

namespace tessaly::video {

// The decoder's output buffer, placed where libjpeg-turbo writes fastest.  Its SIMD colour
// conversion is markedly slower for rows that start on a 32-byte boundary (measured: about 15 %
// of the whole decode at 720 pixels, 30 % at 320), and where a heap block happens to start
// decided it from run to run.  The picture starts 24 bytes past a 64-byte boundary, so no row of
// any width starts on a 32-byte boundary (rows of 2160 and 1104 bytes step a row start by 16
// mod 32, rows of 1920 and 960 bytes by 0), the same on every run.
class DecodeBuffer {
 public:
  static constexpr std::size_t kAlignment = 64;
  static constexpr std::size_t kOffset = 24;

  explicit DecodeBuffer(std::size_t bytes);
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return bytes_; }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint8_t* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// How a decode ended.
enum class JpegResult {
  kOk,
  kNoDecoder,  // the library could not be set up, or no buffer was given
  kNoPayload,  // the record holds no byte after its header
  kNotJpeg,    // the payload does not start with a readable JPEG header
  kWrongSize,  // a JPEG of another size than the caller asked for
  kDamaged,    // the JPEG stream is cut short or damaged
};

// The part of a picture a decode must deliver, in picture coordinates (top-down lines).  A
// width or height of 0 keeps the whole picture.
struct DecodeWindow {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct JpegLibraryState;

class JpegFrameDecoder {
 public:
  JpegFrameDecoder();
  ~JpegFrameDecoder();
  JpegFrameDecoder(const JpegFrameDecoder&) = delete;
  JpegFrameDecoder& operator=(const JpegFrameDecoder&) = delete;

  // Decodes the payload of `record` (the 16-byte header first, payload words already unscrambled)
  // into `output`: width x height pixels of blue, green, red, rows bottom-up with no padding.
  // Only the pixels of `keep` are sure to be written, and they are exactly those of a decode of
  // the whole picture; the rest of `output` holds what the decode needed to reach them, or what
  // was there before.  With `watermark` a small product mark is blended into the picture (it lies
  // inside any window that leaves 16 pixels on each side); contrast and brightness of `adjust`
  // are applied to `keep` when they are not neutral (128 and 0).  A damaged stream inside the
  // part that is decoded fails the decode.  Anything but kOk means the frame is dropped.
  JpegResult Decode(const std::uint8_t* record, std::size_t recordLength, std::uint8_t* output,
                    int width, int height, bool watermark, const PaneAdjust& adjust,
                    const DecodeWindow& keep = {});
  // Reads only the JPEG header of the payload: its picture size, without decoding.
  JpegResult ReadSize(const std::uint8_t* record, std::size_t recordLength);
  // The picture size of the last JPEG header read (by Decode or ReadSize); 0 x 0 when none.
  int PictureWidth() const { return pictureWidth_; }
  int PictureHeight() const { return pictureHeight_; }

 private:
  struct LibraryCloser {
    void operator()(JpegLibraryState* library) const;
  };
  void ApplyAdjust(std::uint8_t* pixels, int width, int height, const DecodeWindow& keep,
                   const PaneAdjust& adjust);

  // The library's decompression state with its error handling, made once and reused for every
  // picture; its per-picture memory is the library's own.
  std::unique_ptr<JpegLibraryState, LibraryCloser> library_;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  // Lookup table of the last contrast/brightness pair, rebuilt only when they change.
  std::uint8_t adjustTable_[256] = {};
  int tableContrast_ = -1;
  int tableBrightness_ = -1;
};

// Blends the product mark into a bottom-up 24-bit picture, near its lower right corner.
void BlendWatermark(std::uint8_t* pixels, int width, int height);

}  // namespace tessaly::video
