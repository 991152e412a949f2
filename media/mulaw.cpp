#include "media/mulaw.h"

#include <algorithm>
#include <array>

namespace tessaly::media {
namespace {

// The code is stored complemented; the magnitude is (mantissa · 2 + 33) · 2^exponent − 33 in
// units of 4, i.e. the encoder's bias of 132 taken off again.
constexpr std::int16_t Expand(std::uint8_t code) {
  const int inverted = static_cast<std::uint8_t>(~code);
  const int exponent = (inverted >> 4) & 0x07;
  const int mantissa = inverted & 0x0F;
  const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
  return static_cast<std::int16_t>((inverted & 0x80) != 0 ? -magnitude : magnitude);
}

constexpr std::uint8_t Reverse(std::uint8_t byte) {
  std::uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if ((byte >> bit) & 1) out = static_cast<std::uint8_t>(out | (0x80 >> bit));
  }
  return out;
}

// Disk byte → linear sample in one look-up.
constexpr std::array<std::int16_t, 256> kDiskTable = [] {
  std::array<std::int16_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = Expand(Reverse(static_cast<std::uint8_t>(i)));
  return table;
}();

}  // namespace

std::int16_t MuLawToLinear(std::uint8_t code) {
  return Expand(code);
}

std::uint8_t ReverseBitOrder(std::uint8_t byte) {
  return Reverse(byte);
}

std::size_t DecodeDiskAudio(std::span<const std::uint8_t> in, std::span<std::int16_t> out) {
  const std::size_t count = std::min(in.size(), out.size());
  for (std::size_t i = 0; i < count; ++i) out[i] = kDiskTable[in[i]];
  return count;
}

}  // namespace tessaly::media
