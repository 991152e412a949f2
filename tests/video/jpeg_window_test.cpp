// The decoder decodes only the window the caller keeps: every kept pixel must be the pixel a
// decode of the whole picture gives (a plain TurboJPEG decode here), for pictures of the DVR's
// sizes and odd ones, every chroma subsampling, and windows on and off the JPEG's block grid.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame_records.h"
#include "video/frame_header.h"
#include "video/jpeg_frame_decoder.h"

namespace tessaly::video {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record (16 header bytes, then the JPEG) of a pattern picture.
Bytes RecordOf(int width, int height, int subsampling, int seed) {
  const Bytes pixels = testing::PatternPicture(width, height, seed);
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  Bytes record(kHeaderLength, 0);
  if (tjCompress2(handle, pixels.data(), width, width * 3, height, TJPF_BGR, &jpeg, &size,
                  subsampling, 80, 0) == 0) {
    record.insert(record.end(), jpeg, jpeg + size);
  }
  tjFree(jpeg);
  tjDestroy(handle);
  return record;
}

// The whole picture as a plain decode gives it: bottom-up BGR.
Bytes WholeDecode(const Bytes& record, int width, int height) {
  Bytes out(static_cast<std::size_t>(width) * height * 3);
  tjhandle handle = tjInitDecompress();
  const int rc = tjDecompress2(handle, record.data() + kHeaderLength, record.size() - kHeaderLength,
                               out.data(), width, width * 3, height, TJPF_BGR, TJFLAG_BOTTOMUP);
  tjDestroy(handle);
  EXPECT_EQ(rc, 0);
  return out;
}

// The first kept pixel that differs, as "x,y", or "" when all agree.
std::string FirstDifference(const Bytes& a, const Bytes& b, int width, int height,
                            const DecodeWindow& w) {
  const auto stride = static_cast<std::size_t>(width) * 3;
  for (int y = w.top; y < w.top + w.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = w.left; x < w.left + w.width; ++x) {
      const std::size_t at = row + static_cast<std::size_t>(x) * 3;
      if (std::memcmp(&a[at], &b[at], 3) != 0) {
        return std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return "";
}

struct Size {
  int width;
  int height;
};

TEST(JpegWindowTest, KeptPixelsAreThoseOfTheWholeDecode) {
  const Size sizes[] = {{720, 240}, {720, 288}, {640, 240}, {368, 288}, {320, 240}, {101, 37}};
  const int subsamplings[] = {TJSAMP_444, TJSAMP_422, TJSAMP_420,
                              TJSAMP_440, TJSAMP_411, TJSAMP_GRAY};
  JpegFrameDecoder decoder;
  Bytes output(720 * 576 * 3);
  int seed = 0;
  for (const Size& size : sizes) {
    const int w = size.width;
    const int h = size.height;
    // The frame crop of both fields, windows off the block grid by a pixel or a few, a thin
    // column and row, a single pixel, corners, and the whole picture.
    const DecodeWindow windows[] = {{10, 10, w - 20, h - 20},
                                    {10, 8, w - 20, h - 20},
                                    {3, 5, w - 11, h - 9},
                                    {17, h / 3, w / 3, h / 4},
                                    {w / 2, 0, 1, h},
                                    {0, h / 2, w, 1},
                                    {w - 1, h - 1, 1, 1},
                                    {0, 0, 9, 7},
                                    {w - 23, h - 19, 23, 19},
                                    {0, 0, w, h},
                                    {0, 0, 0, 0}};
    for (const int subsampling : subsamplings) {
      const Bytes record = RecordOf(w, h, subsampling, ++seed);
      ASSERT_GT(record.size(), kHeaderLength);
      const Bytes whole = WholeDecode(record, w, h);
      for (const DecodeWindow& window : windows) {
        std::memset(output.data(), 0x5A, output.size());
        ASSERT_EQ(
            decoder.Decode(record.data(), record.size(), output.data(), w, h, false, {}, window),
            JpegResult::kOk);
        const DecodeWindow kept = window.width == 0 ? DecodeWindow{0, 0, w, h} : window;
        EXPECT_EQ(FirstDifference(output, whole, w, h, kept), "")
            << w << "x" << h << " subsampling " << subsampling << " window " << window.left << ","
            << window.top << " " << window.width << "x" << window.height;
      }
    }
  }
}

TEST(JpegWindowTest, DamageInsideTheDecodedPartFailsTheDecode) {
  const Bytes record = RecordOf(720, 240, TJSAMP_422, 3);
  JpegFrameDecoder decoder;
  Bytes output(720 * 240 * 3);
  const DecodeWindow crop{10, 10, 700, 220};
  // Cut in the middle of the kept rows, and a marker planted in the middle of the entropy data.
  Bytes cut(record.begin(), record.begin() + static_cast<long>(record.size() / 2));
  EXPECT_EQ(decoder.Decode(cut.data(), cut.size(), output.data(), 720, 240, false, {}, crop),
            JpegResult::kDamaged);
  Bytes marked = record;
  marked[marked.size() / 2] = 0xFF;
  marked[marked.size() / 2 + 1] = 0xD3;
  EXPECT_EQ(decoder.Decode(marked.data(), marked.size(), output.data(), 720, 240, false, {}, crop),
            JpegResult::kDamaged);
  // The decoder is whole again for the next picture.
  EXPECT_EQ(decoder.Decode(record.data(), record.size(), output.data(), 720, 240, false, {}, crop),
            JpegResult::kOk);
  EXPECT_EQ(FirstDifference(output, WholeDecode(record, 720, 240), 720, 240, crop), "");
}

}  // namespace
}  // namespace tessaly::video
