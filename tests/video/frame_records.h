// Builds frame records for the frame tests: headers from their fields, JPEG payloads of a given
// size, and whole records with the payload words scrambled the way the DVR sends them.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tessaly::video::testing {

struct HeaderFields {
  std::uint16_t lengthWord = 0x0100;
  int year = 2026;  // 2000..2127
  int month = 12;
  int day = 24;
  int hour = 13;
  int minute = 45;
  int second = 30;
  bool eventA = false;
  bool eventB = false;
  bool eventC = false;
  bool oddField = false;
  int channel = 0;
  int pictureMode = 0;
  int resolutionCode = 0;
};

inline std::vector<std::uint8_t> MakeHeader(const HeaderFields& f) {
  std::vector<std::uint8_t> h(16, 0);
  h[0] = 0xAA;
  h[1] = 0xAA;
  h[2] = static_cast<std::uint8_t>(f.lengthWord >> 8);
  h[3] = static_cast<std::uint8_t>(f.lengthWord & 0xFF);
  h[4] = static_cast<std::uint8_t>((f.year - 2000) & 0x7F);
  h[5] = static_cast<std::uint8_t>((f.month & 0x0F) << 4);
  h[6] = static_cast<std::uint8_t>(((f.day & 0x1F) << 3) | ((f.hour >> 2) & 0x07));
  h[7] = static_cast<std::uint8_t>((f.hour & 0x03) << 6);
  h[8] = static_cast<std::uint8_t>(((f.minute & 0x3F) << 2) | ((f.second >> 4) & 0x03));
  h[9] = static_cast<std::uint8_t>(((f.second & 0x0F) << 4) | (f.eventA ? 0x08 : 0) |
                                   (f.eventB ? 0x04 : 0) | (f.eventC ? 0x02 : 0));
  h[10] = static_cast<std::uint8_t>((f.oddField ? 0x80 : 0) | ((f.channel & 0x0F) << 3));
  h[12] = static_cast<std::uint8_t>((f.pictureMode & 0x07) << 3);
  h[14] = static_cast<std::uint8_t>((f.resolutionCode & 0x03) << 6);
  return h;
}

// A top-down BGR picture whose pixels differ from row to row and column to column.
inline std::vector<std::uint8_t> PatternPicture(int width, int height, int seed = 0) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(x + seed);
      p[1] = static_cast<std::uint8_t>(y * 3);
      p[2] = static_cast<std::uint8_t>((x / 8 + y / 8) * 16 + seed * 7);
    }
  }
  return pixels;
}

inline std::vector<std::uint8_t> EncodeJpeg(int width, int height, int seed = 0, int quality = 85) {
  const std::vector<std::uint8_t> pixels = PatternPicture(width, height, seed);
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::vector<std::uint8_t> out;
  if (tjCompress2(handle, pixels.data(), width, width * 3, height, TJPF_BGR, &jpeg, &size,
                  TJSAMP_422, quality, 0) == 0) {
    out.assign(jpeg, jpeg + size);
  }
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

// The smallest length word whose payload holds `bytes`.
inline std::uint16_t LengthWordFor(std::size_t bytes) {
  for (unsigned w = 0x0081; w <= 0xFFFF; ++w) {
    const int s = static_cast<int>(w >> 7);
    const int r = static_cast<int>(w & 0x7F);
    const int length = r == 0 ? s * 512 - 32 : (s * 128 + r) * 4 - 548;
    if (length >= 0 && static_cast<std::size_t>(length) >= bytes) {
      return static_cast<std::uint16_t>(w);
    }
  }
  return 0;
}

inline int PayloadLengthOf(std::uint16_t w) {
  const int s = w >> 7;
  const int r = w & 0x7F;
  return r == 0 ? s * 512 - 32 : (s * 128 + r) * 4 - 548;
}

// Exchanges the two 16-bit halves of every whole 32-bit word from offset 16 on.
inline void SwapPayloadWords(std::vector<std::uint8_t>& block) {
  for (std::size_t at = 16; at + 4 <= block.size(); at += 4) {
    std::swap(block[at], block[at + 2]);
    std::swap(block[at + 1], block[at + 3]);
  }
}

// Header + payload as they travel (no sync bytes): the payload is `jpeg` padded with zeros to
// the length the header announces, words scrambled.
inline std::vector<std::uint8_t> MakeBlock(HeaderFields f, const std::vector<std::uint8_t>& jpeg) {
  f.lengthWord = LengthWordFor(jpeg.size());
  std::vector<std::uint8_t> block = MakeHeader(f);
  block.insert(block.end(), jpeg.begin(), jpeg.end());
  block.resize(16 + static_cast<std::size_t>(PayloadLengthOf(f.lengthWord)), 0);
  SwapPayloadWords(block);
  return block;
}

// A live stream of `records` records as the AV socket carries them (sync run, block, two bytes
// of noise between records): four channels taking turns, full-width and CIF pictures
// alternating, each channel alternating its field parity (so its pane picture alternates between
// the even and the odd field's height), an event now and then.
inline std::vector<std::uint8_t> AlternatingStream(int records) {
  const std::vector<std::uint8_t> jpegs[2] = {EncodeJpeg(720, 240, 1), EncodeJpeg(320, 240, 2)};
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < records; ++i) {
    HeaderFields f;
    f.channel = i % 4;
    f.resolutionCode = i % 2 == 0 ? 0 : 3;
    f.oddField = (i / 4) % 2 != 0;
    f.second = i % 60;
    f.minute = i / 60;
    f.eventA = i % 7 == 0;
    const std::vector<std::uint8_t> block = MakeBlock(f, jpegs[i % 2]);
    stream.insert(stream.end(), 16, 0xFF);
    stream.insert(stream.end(), block.begin(), block.end());
    stream.insert(stream.end(), {0x00, 0x13});
  }
  return stream;
}

}  // namespace tessaly::video::testing
