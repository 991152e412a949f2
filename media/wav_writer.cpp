#include "media/wav_writer.h"

#include <array>
#include <cstdio>
#include <limits>

#include "media/audio_player.h"

namespace tessaly::media {
namespace {

constexpr std::uint32_t kHeaderBytes = 44;

void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

WavWriter::~WavWriter() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove((path_ + ".part").c_str());
  }
}

bool WavWriter::WriteHeader(std::uint32_t dataBytes) {
  std::array<std::uint8_t, kHeaderBytes> h{};
  const auto tag = [&](std::size_t at, const char* text) {
    for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(text[i]);
  };
  tag(0, "RIFF");
  Put32(&h[4], 36 + dataBytes);
  tag(8, "WAVE");
  tag(12, "fmt ");
  Put32(&h[16], 16);
  Put16(&h[20], 1);  // PCM
  Put16(&h[22], 1);  // mono
  Put32(&h[24], kAudioSamplesPerSecond);
  Put32(&h[28], kAudioSamplesPerSecond * 2);
  Put16(&h[32], 2);
  Put16(&h[34], 16);
  tag(36, "data");
  Put32(&h[40], dataBytes);
  return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file_) == h.size();
}

bool WavWriter::Open(const std::string& path) {
  Close();
  path_ = path;
  samples_ = 0;
  failed_ = false;
  file_ = std::fopen((path + ".part").c_str(), "wb");
  if (file_ == nullptr) return false;
  if (!WriteHeader(0)) failed_ = true;
  return !failed_;
}

bool WavWriter::Append(std::span<const std::int16_t> samples) {
  if (file_ == nullptr || failed_) return false;
  // A RIFF size is 32 bits: the file ends before it would overflow.
  if ((samples_ + samples.size()) * 2 > std::numeric_limits<std::uint32_t>::max() - kHeaderBytes) {
    failed_ = true;
    return false;
  }
  std::array<std::uint8_t, 2 * 512> bytes{};
  std::size_t done = 0;
  while (done < samples.size()) {
    const std::size_t n = std::min<std::size_t>(512, samples.size() - done);
    for (std::size_t i = 0; i < n; ++i) Put16(&bytes[2 * i], static_cast<std::uint16_t>(samples[done + i]));
    if (std::fwrite(bytes.data(), 1, 2 * n, file_) != 2 * n) {
      failed_ = true;
      return false;
    }
    done += n;
  }
  samples_ += samples.size();
  return true;
}

bool WavWriter::Close() {
  if (file_ == nullptr) return false;
  const std::string part = path_ + ".part";
  bool ok = !failed_ && WriteHeader(static_cast<std::uint32_t>(samples_ * 2)) &&
            std::fflush(file_) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok) ok = std::rename(part.c_str(), path_.c_str()) == 0;
  if (!ok) std::remove(part.c_str());
  return ok;
}

}  // namespace tessaly::media
