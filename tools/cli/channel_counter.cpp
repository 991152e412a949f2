#include "channel_counter.h"

namespace tessaly::cli {

ChannelCounter::ChannelCounter(video::FrameDecoder& decoder) : decoder_(decoder) {
  decoder_.SetTarget(this);
}

bool ChannelCounter::ParseHeader(const std::uint8_t* header) {
  return decoder_.ParseHeader(header);
}

void ChannelCounter::DisplayFrame(const std::uint8_t* record, std::size_t length) {
  lastRecord_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                    std::memory_order_relaxed);
  const int channel = decoder_.Info().channel;
  decoder_.DisplayFrame(record, length);
  const bool shown = decoder_.LastResult() == video::DisplayResult::kShown;
  if (channel < 0 || channel >= video::kMaxChannels) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  ChannelCounts& c = counts_[static_cast<std::size_t>(channel)];
  ++c.received;
  if (!shown) ++c.dropped;
  c.lastTimeText = decoder_.TimeText();
}

int ChannelCounter::TargetPane(int channel, int /*pictureMode*/) {
  return channel >= 0 && channel < video::kMaxChannels ? channel : -1;
}

void ChannelCounter::Present(int pane, const video::FrameInfo& /*frame*/,
                             const std::uint8_t* /*pixels*/, int width, int height,
                             int /*strideBytes*/) {
  if (pane < 0 || pane >= video::kMaxChannels) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ChannelCounts& c = counts_[static_cast<std::size_t>(pane)];
    ++c.decoded;
    c.width = width;
    c.height = height;
  }
  decodedTotal_.fetch_add(1, std::memory_order_release);
}

ChannelCounter::Counts ChannelCounter::Snapshot() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

}  // namespace tessaly::cli
