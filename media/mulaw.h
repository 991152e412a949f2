// G.711 µ-law samples as a DVR stores its audio on disk: 8,000 samples per second, mono, one
// byte per sample, every byte with its bit order reversed (bit 0 first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly::media {

// One µ-law byte (in the ordinary bit order) as a 16-bit linear sample, ±32,124 at full scale.
std::int16_t MuLawToLinear(std::uint8_t code);
// The byte with bit 7 and bit 0, 6 and 1, ... exchanged.
std::uint8_t ReverseBitOrder(std::uint8_t byte);
// Decodes disk audio bytes (bit-reversed µ-law) into `out`; returns the number of samples
// written, min(in.size(), out.size()).
std::size_t DecodeDiskAudio(std::span<const std::uint8_t> in, std::span<std::int16_t> out);

}  // namespace tessaly::media
