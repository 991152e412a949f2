// Records exported per second for each export format beside decoding the same records alone (the
// least any export that looks at the pictures must do), and their ratio.  The lossless copy does
// not decode and should pass the decoding by far; the encoded formats should cost at most about
// five decodes a record (a ratio of 0.2) at the window's export size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "interleaved_ratio.h"

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/export/dvr_export.h"
#include "tests/video/frame_records.h"
#include "video/frame_decoder.h"

namespace {

using Clock = tessaly::bench::InterleavedRatio::Clock;

constexpr int kRecords = 48;
constexpr int kChannel = 1;

// A scratch .dvr file of kRecords records of one channel, 720 x 288, eight a second.
class Fixture {
 public:
  Fixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessaly-export-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    input_ = (dir_ / "bench.dvr").string();
    std::ofstream out(input_, std::ios::binary);
    for (int i = 0; i < kRecords; ++i) {
      tessaly::video::testing::HeaderFields f;
      f.channel = kChannel;
      f.second = i / 8;
      const auto jpeg = tessaly::video::testing::EncodeJpeg(720, 288, i);
      blocks_.push_back(tessaly::video::testing::MakeBlock(f, jpeg));
      const std::vector<char> sync(16, static_cast<char>(0xFF));
      out.write(sync.data(), 16);
      out.write(reinterpret_cast<const char*>(blocks_.back().data()),
                static_cast<std::streamsize>(blocks_.back().size()));
    }
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  const std::string& input() const { return input_; }
  std::string Output(const char* name) const { return (dir_ / name).string(); }
  const std::vector<std::vector<std::uint8_t>>& blocks() const { return blocks_; }

 private:
  std::filesystem::path dir_;
  std::string input_;
  std::vector<std::vector<std::uint8_t>> blocks_;
};

class DecodeOnly final : public tessaly::video::FrameTarget {
 public:
  int TargetPane(int, int) override { return 0; }
  bool WatermarkOn() const override { return false; }
  tessaly::video::PaneAdjust Adjust(int) const override { return {}; }
  void Present(int, const tessaly::video::FrameInfo&, const std::uint8_t* pixels, int, int,
               int) override {
    benchmark::DoNotOptimize(pixels);
  }
};

void DecodeAll(const Fixture& fixture) {
  DecodeOnly target;
  tessaly::video::FrameDecoder decoder(tessaly::video::VideoStandard::kPal, &target);
  for (const auto& block : fixture.blocks()) {
    if (decoder.ParseHeader(block.data())) decoder.DisplayFrame(block.data(), block.size());
  }
}

void ExportAll(const Fixture& fixture, tessaly::media::ExportFormat format, const char* name) {
  const std::string output = fixture.Output(name);
  tessaly::media::ExportRequest request;
  request.inputs = {fixture.input()};
  request.channel = kChannel;
  request.format = format;
  request.output = output;
  const tessaly::media::ExportResult result = tessaly::media::ExportRecords(request);
  for (const std::string& file : result.outputs) std::filesystem::remove(file);
  if (result.records != kRecords) std::abort();
}

// One pass is one export of the file and one decoding of its records, in turn.
void BM_ExportAgainstDecoding(benchmark::State& state, tessaly::media::ExportFormat format,
                              const char* name) {
  static Fixture fixture;
  tessaly::bench::InterleavedRatio ratio;
  std::int64_t records = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ExportAll(fixture, format, name);
    const auto t1 = Clock::now();
    DecodeAll(fixture);
    const auto t2 = Clock::now();
    for (int i = 0; i < kRecords; ++i) ratio.Add((t1 - t0) / kRecords, (t2 - t1) / kRecords);
    ratio.EndPass();
    records += kRecords;
  }
  state.SetItemsProcessed(records);
  ratio.Report(state);
}

BENCHMARK_CAPTURE(BM_ExportAgainstDecoding, avi, tessaly::media::ExportFormat::kAvi, "out")
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ExportAgainstDecoding, mp4, tessaly::media::ExportFormat::kMp4, "out.mp4")
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ExportAgainstDecoding, mkv_mjpeg, tessaly::media::ExportFormat::kMkvMjpeg,
                  "out.mkv")
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // Captions are drawn with the toolkit's fonts.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int appArgc = 1;
  char name[] = "export_bench";
  char* appArgv[] = {name, nullptr};
  QGuiApplication app(appArgc, appArgv);
  tessaly::bench::RatioReporter reporter("export", "decoding alone", "records", 0.2);
  return tessaly::bench::RunRatioBenchmarks(argc, argv, reporter);
}
