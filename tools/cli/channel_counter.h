// What the headless client shows instead of panes: per channel, the records received, decoded and
// dropped, the last time text and the picture size.
//
// ChannelCounter sits between the AV receiver and the frame decoder (as the RecordSink) and behind
// the decoder (as its FrameTarget): every channel has a pane of its own.  The receive thread
// counts; any thread may take a Snapshot.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "link/record_sink.h"
#include "video/frame_decoder.h"
#include "video/frame_target.h"

namespace tessaly::cli {

struct ChannelCounts {
  std::int64_t received = 0;
  std::int64_t decoded = 0;
  std::int64_t dropped = 0;
  std::string lastTimeText;
  int width = 0;
  int height = 0;
};

class ChannelCounter final : public link::RecordSink, public video::FrameTarget {
 public:
  using Counts = std::array<ChannelCounts, video::kMaxChannels>;

  explicit ChannelCounter(video::FrameDecoder& decoder);

  // RecordSink: parsing and decoding are the decoder's; this only counts.
  bool ParseHeader(const std::uint8_t* header) override;
  link::RecordNote Note() const override { return decoder_.Note(); }
  void DisplayFrame(const std::uint8_t* record, std::size_t length) override;

  // FrameTarget.
  int TargetPane(int channel, int pictureMode) override;
  bool WatermarkOn() const override { return false; }
  video::PaneAdjust Adjust(int) const override { return {}; }
  void Present(int pane, const video::FrameInfo& frame, const std::uint8_t* pixels, int width,
               int height, int strideBytes) override;

  std::int64_t DecodedTotal() const { return decodedTotal_.load(std::memory_order_acquire); }
  Counts Snapshot() const;
  // When the last video record arrived; the counter's creation before the first.
  std::chrono::steady_clock::time_point LastRecordTime() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastRecord_.load(std::memory_order_relaxed)));
  }

 private:
  video::FrameDecoder& decoder_;
  mutable std::mutex mutex_;
  Counts counts_;  // guarded by mutex_
  std::atomic<std::int64_t> decodedTotal_{0};
  std::atomic<std::chrono::steady_clock::rep> lastRecord_{
      std::chrono::steady_clock::now().time_since_epoch().count()};
};

}  // namespace tessaly::cli
