// Frames per second through the renderer (routing, field selection, the copy into the pane's
// picture under its lock, the repaint request) beside a bare copy of the same picture's lines
// into a reused buffer, and their ratio.  The renderer should reach at least 0.9 of the bare copy:
// per frame it adds no work beyond that one copy.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdio>
#include <cstring>
#include <map>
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

std::vector<std::uint8_t> Block() {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  return block;
}

class NoRepaint final : public tessaly::video::RepaintObserver {
 public:
  void RepaintPane(int pane) override { benchmark::DoNotOptimize(pane); }
};

void BM_Renderer(benchmark::State& state) {
  QImage blankImage(320, 240, QImage::Format_RGB32);
  blankImage.fill(0);
  NoRepaint observer;
  ChannelRenderer renderer(Picture(blankImage), 16, &observer);
  tessaly::video::RouteState route;
  route.layout = tessaly::video::kLayout16;
  renderer.RouteChanged(route);
  const std::vector<std::uint8_t> block = Block();
  FrameInfo frame;
  frame.timeText = "2026/12/24 13:45:30";
  std::int64_t frames = 0;
  for (auto _ : state) {
    frame.channel = static_cast<int>(frames % kChannels);
    const int pane = renderer.TargetPane(frame.channel, frame.pictureMode);
    renderer.Present(pane, frame, block.data(), kWidth, kHeight, kWidth * 3);
    ++frames;
  }
  state.SetItemsProcessed(frames);
}

// The least a frame can cost: its lines, turned top-down, into a picture that already exists.
void BM_BareCopy(benchmark::State& state) {
  const std::vector<std::uint8_t> block = Block();
  std::vector<std::vector<std::uint8_t>> panes(
      kChannels, std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 3));
  const std::size_t line = static_cast<std::size_t>(kWidth) * 3;
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::uint8_t* out = panes[static_cast<std::size_t>(frames % kChannels)].data();
    for (int y = 1; y < kHeight; ++y) {
      std::memcpy(out + (y - 1) * line, block.data() + (kHeight - 1 - y) * line, line);
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    ++frames;
  }
  state.SetItemsProcessed(frames);
}

// Medians of a few repetitions: the ratio should not follow a passing load on the machine.
BENCHMARK(BM_Renderer)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_BareCopy)->Repetitions(5)->ReportAggregatesOnly();

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates[run.run_name.function_name] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.rates.count("BM_Renderer") != 0 && reporter.rates.count("BM_BareCopy") != 0) {
    const double ratio = reporter.rates["BM_Renderer"] / reporter.rates["BM_BareCopy"];
    std::printf("renderer %.0f frames/s, bare copy %.0f/s, ratio %.3f %s\n",
                reporter.rates["BM_Renderer"], reporter.rates["BM_BareCopy"], ratio,
                ratio >= 0.9 ? "(goal 0.9 met)" : "(below the goal of 0.9)");
  }
  benchmark::Shutdown();
  return 0;
}
