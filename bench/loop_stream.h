// A DVR that never stops, for the benchmarks: a stream of records served over and over to the
// AV receiver, and a session host that is always logged on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "link/av_stream_client.h"
#include "tests/support/av_peers.h"

namespace tessaly::bench {

class LoopSource : public link::ByteSource {
 public:
  explicit LoopSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  long ReadSome(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t n = std::min(capacity, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ = (at_ + n) % bytes_.size();
    return static_cast<long>(n);
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

using test_support::LoggedOnHost;

}  // namespace tessaly::bench
