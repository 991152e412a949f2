// The headless disk scan over a warm hard-disk image (1 GiB unless TESSALY_DISK_BENCH_MB says
// otherwise) beside a bare sequential read of the same image in 1 MiB pieces, as dd bs=1M does,
// and their ratio.  The scan that reads the layout and reports (assemble:0) should reach at least
// 0.8 of the bare read: the medium's readers read the next windows meanwhile.  The scan that also
// assembles every frame for a .dvr file (assemble:1) copies each byte once more, exchanged, so it
// is set beside the least that takes on one thread: the same reads with each piece copied once
// more; it too should reach 0.8 of that.
//
// The image is the simulator's recording area tiled to the size: frames, audio blocks and gaps
// as a DVR leaves them.  It is written to the system's temporary folder and removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "interleaved_ratio.h"
#include "media/headless_scan.h"
#include "media/storage_device.h"
#include "tools/dvrsim/media_writer.h"

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

std::string BenchImage() {
  static const std::string path = [] {
    const char* mb = std::getenv("TESSALY_DISK_BENCH_MB");
    const std::uint64_t bytes = (mb != nullptr ? std::strtoull(mb, nullptr, 10) : 1024) << 20;
    const auto folder = std::filesystem::temp_directory_path();
    const std::string pattern = (folder / "tessaly-disk-bench-pattern.img").string();
    const std::string image = (folder / "tessaly-disk-bench.img").string();
    tessaly::dvrsim::MediaOptions options;
    options.records = 400;
    options.audioEvery = 8;
    options.gapSectors = 1;
    tessaly::dvrsim::MediaSummary summary;
    std::string error;
    if (!tessaly::dvrsim::WriteDiskImage(pattern, options, summary, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    // The recording area of the pattern, repeated until the image has its size.
    const off_t areaStart = static_cast<off_t>(tessaly::media::kRecordingAreaLba) * 512;
    std::vector<char> area(summary.bytes - static_cast<std::uint64_t>(areaStart));
    const int in = ::open(pattern.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = in >= 0 && ::pread(in, area.data(), area.size(), areaStart) ==
                                     static_cast<ssize_t>(area.size());
    if (in >= 0) ::close(in);
    std::filesystem::remove(pattern);
    const int out = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = read && out >= 0 && ::ftruncate(out, areaStart) == 0;
    for (off_t at = areaStart; ok && static_cast<std::uint64_t>(at) < bytes;
         at += static_cast<off_t>(area.size())) {
      ok = ::pwrite(out, area.data(), area.size(), at) == static_cast<ssize_t>(area.size());
    }
    // Written out before the runs, so that neither side meets the kernel writing it back.
    ok = ok && ::fsync(out) == 0;
    if (out >= 0) ::close(out);
    if (!ok) {
      std::fprintf(stderr, "cannot write %s\n", image.c_str());
      std::exit(1);
    }
    std::atexit([] { std::filesystem::remove(BenchImage()); });
    return image;
  }();
  return path;
}

// dd bs=1M of=/dev/null: the least reading the whole image takes.
std::uint64_t BareRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> piece(kPiece);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n <= 0) break;
    total += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return total;
}

// The same reads, each piece copied once more into a buffer of its own: the least an assembling
// scan does with every byte.
std::uint64_t BareReadAndCopy(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> piece(kPiece);
  std::vector<char> copy(kPiece);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n <= 0) break;
    std::memcpy(copy.data(), piece.data(), static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    total += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return total;
}

// Takes every record and keeps none: the scan assembles every frame as for a .dvr file, without
// the cost of writing one.
class DiscardingTap final : public tessaly::link::RecordTap {
 public:
  bool IsRecording() const override { return true; }
  void Append(const std::uint8_t* block, std::size_t length) override {
    benchmark::DoNotOptimize(block[length - 1]);
  }
};

// Argument 0: the scan counts frames and reads their headers; 1: it assembles every frame.
void BM_HeadlessScanAgainstBareRead(benchmark::State& state) {
  DiscardingTap tap;
  const std::string image = BenchImage();
  BareRead(image);  // warm
  tessaly::bench::InterleavedRatio ratio;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    using Clock = tessaly::bench::InterleavedRatio::Clock;
    const auto t0 = Clock::now();
    tessaly::media::HeadlessScanOptions options;
    options.source = image;
    if (state.range(0) == 1) options.recorder = &tap;
    const auto report = tessaly::media::RunHeadlessScan(options);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(state.range(0) == 1 ? BareReadAndCopy(image) : BareRead(image));
    const auto t2 = Clock::now();
    frames = report.counts.frames;
    if (report.end != tessaly::media::ScanEnd::kEndOfDisk) state.SkipWithError("scan ended early");
    ratio.Add(t1 - t0, t2 - t1);
    ratio.EndPass();
  }
  ratio.Report(state);
  state.counters["frames"] = static_cast<double>(frames);
}

BENCHMARK(BM_HeadlessScanAgainstBareRead)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("assemble")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tessaly::bench::RatioReporter reporter("headless scan", "bare 1 MiB reads", "images", 0.8);
  reporter.SetBaseline("BM_HeadlessScanAgainstBareRead/assemble:1",
                       "bare 1 MiB reads, each piece copied once more", 0.8);
  return tessaly::bench::RunRatioBenchmarks(argc, argv, reporter);
}
