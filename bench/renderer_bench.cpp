// Frames per second through the renderer (routing, field selection, the copy into the pane's
// picture under its lock, the repaint request) beside a bare copy of the same picture's lines
// into a reused buffer, and their ratio.  The renderer should reach at least 0.9 of the bare copy:
// per frame it adds no work beyond that one copy.
#include <benchmark/benchmark.h>

#include "interleaved_ratio.h"

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "video/render/channel_renderer.h"

namespace {

using tessaly::video::ChannelRenderer;
using tessaly::video::FrameInfo;
using tessaly::video::Picture;

constexpr int kWidth = 700;
constexpr int kHeight = 220;
constexpr int kChannels = 4;
// Frames per pass of the interleaved run: long enough that the clock's own cost vanishes, short
// enough that a burst of load on the machine spoils only a few passes.
constexpr int kFramesPerPass = 64;

std::vector<std::uint8_t> Block() {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  return block;
}

class NoRepaint final : public tessaly::video::RepaintObserver {
 public:
  void RepaintPane(int pane) override { benchmark::DoNotOptimize(pane); }
};

// The renderer on layout 16 of a 16-channel unit, fed even fields of kChannels channels in turn.
class RendererRig {
 public:
  RendererRig() : renderer_(BlankPicture(), 16, &observer_) {
    tessaly::video::RouteState route;
    route.layout = tessaly::video::kLayout16;
    renderer_.RouteChanged(route);
    frame_.timeText = "2026/12/24 13:45:30";
  }
  void Frame(const std::vector<std::uint8_t>& block) {
    frame_.channel = static_cast<int>(frames_ % kChannels);
    const int pane = renderer_.TargetPane(frame_.channel, frame_.pictureMode);
    renderer_.Present(pane, frame_, block.data(), kWidth, kHeight, kWidth * 3);
    ++frames_;
  }

 private:
  static Picture BlankPicture() {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(0);
    return Picture(image);
  }
  NoRepaint observer_;
  ChannelRenderer renderer_;
  FrameInfo frame_;
  std::int64_t frames_ = 0;
};

// The least a frame can cost: its lines but the first, turned top-down, into a picture that
// already exists (what the renderer does for an even field).
class BareCopy {
 public:
  BareCopy()
      : panes_(kChannels,
               std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 3)) {}
  void Frame(const std::vector<std::uint8_t>& block) {
    std::uint8_t* out = panes_[static_cast<std::size_t>(frames_ % kChannels)].data();
    const std::size_t line = static_cast<std::size_t>(kWidth) * 3;
    for (int y = 1; y < kHeight; ++y) {
      std::memcpy(out + (y - 1) * line, block.data() + (kHeight - 1 - y) * line, line);
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    ++frames_;
  }

 private:
  std::vector<std::vector<std::uint8_t>> panes_;
  std::int64_t frames_ = 0;
};

// One of the two alone, for its own rate.
template <typename Path>
void BM_Alone(benchmark::State& state) {
  Path path;
  const std::vector<std::uint8_t> block = Block();
  std::int64_t frames = 0;
  for (auto _ : state) {
    path.Frame(block);
    ++frames;
  }
  state.SetItemsProcessed(frames);
}

// Both in turn on the same picture, so that both see the same caches; the ratio is bare copy
// time against renderer time.
void BM_RendererAgainstBareCopy(benchmark::State& state) {
  RendererRig rig;
  BareCopy bare;
  const std::vector<std::uint8_t> block = Block();
  using Clock = tessaly::bench::InterleavedRatio::Clock;
  tessaly::bench::InterleavedRatio ratio;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    rig.Frame(block);
    const auto t1 = Clock::now();
    bare.Frame(block);
    const auto t2 = Clock::now();
    ratio.Add(t1 - t0, t2 - t1);
    if (++frames % kFramesPerPass == 0) ratio.EndPass();
  }
  ratio.Report(state);
}

BENCHMARK_TEMPLATE(BM_Alone, RendererRig);
BENCHMARK_TEMPLATE(BM_Alone, BareCopy);
// Warmed up (page faults of the pane pictures, CPU clock) and run long enough that the ratio moves
// by less than a hundredth between runs.
BENCHMARK(BM_RendererAgainstBareCopy)->MinWarmUpTime(0.5)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  tessaly::bench::RatioReporter reporter("renderer", "bare copy", "frames", 0.9);
  return tessaly::bench::RunRatioBenchmarks(argc, argv, reporter);
}
