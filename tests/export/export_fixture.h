// The recordings the export tests read: channel 2 (CamNo 03) sends four 720 x 240 records a
// second for three seconds, channel 0 one a second in between, as .dvr files.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../video/frame_records.h"

namespace tessaly::media::testing {

inline constexpr int kChannel = 2;  // the exported channel (CamNo 03)
inline constexpr int kWidth = 720;  // resolution code 0
inline constexpr int kHeight = 240;

struct FixtureRecord {
  int channel = 0;
  int second = 0;  // of 10:15:ss
  std::vector<std::uint8_t> jpeg;
  std::vector<std::uint8_t> block;  // header and scrambled payload, as in the file
};

inline std::vector<FixtureRecord> MakeRecords() {
  std::vector<FixtureRecord> records;
  int seed = 0;
  for (int second = 0; second < 3; ++second) {
    for (int i = 0; i < 4; ++i) {
      for (const int channel : {kChannel, 0}) {
        if (channel == 0 && i != 1) continue;
        FixtureRecord r;
        r.channel = channel;
        r.second = second;
        r.jpeg = video::testing::EncodeJpeg(kWidth, kHeight, ++seed);
        video::testing::HeaderFields f;
        f.hour = 10;
        f.minute = 15;
        f.second = second;
        f.channel = channel;
        r.block = video::testing::MakeBlock(f, r.jpeg);
        records.push_back(std::move(r));
      }
    }
  }
  return records;
}

inline void WriteDvr(const std::string& path, const std::vector<FixtureRecord>& records) {
  std::ofstream out(path, std::ios::binary);
  for (const FixtureRecord& r : records) {
    const std::vector<char> sync(16, static_cast<char>(0xFF));
    out.write(sync.data(), static_cast<std::streamsize>(sync.size()));
    out.write(reinterpret_cast<const char*>(r.block.data()),
              static_cast<std::streamsize>(r.block.size()));
  }
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tessaly::media::testing
