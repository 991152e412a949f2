// WavWriter: 16-bit linear PCM, mono, 8,000 samples per second, in a RIFF WAVE file.  The samples
// go to "<path>.part"; Close fills in the sizes and renames it to the path, so the file under
// its name is always whole.  A write that fails ends the file: Close then removes the part and
// reports false.
//
// Threads: one at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace tessaly::media {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path);
  // False once a write has failed.
  bool Append(std::span<const std::int16_t> samples);
  // Finishes the file; false (and no file) when a write failed.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  std::uint64_t Samples() const { return samples_; }

 private:
  bool WriteHeader(std::uint32_t dataBytes);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::uint64_t samples_ = 0;
  bool failed_ = false;
};

}  // namespace tessaly::media
