// Records per second through the whole receive path (sync search, header, payload read,
// unscrambling, decoding, crop, hand-off) beside the rate of a bare TurboJPEG decode of the same
// pictures, and their ratio.  The receive path should reach at least 0.9 of the bare decode.
#include <benchmark/benchmark.h>

#include <turbojpeg.h>
#include "interleaved_ratio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "link/av_stream_client.h"
#include "video/frame_decoder.h"

// TESSALY_BENCH_OWN_RECORDS builds the bench without the simulator's record maker.
#if __has_include("tools/dvrsim/record_maker.h") && !defined(TESSALY_BENCH_OWN_RECORDS)
#include "tools/dvrsim/record_maker.h"
#define TESSALY_BENCH_SIMULATOR_RECORDS 1
#else
#include "tests/video/frame_records.h"
#endif

namespace {

using tessaly::video::DecodeBuffer;
using tessaly::video::FrameDecoder;
using tessaly::video::FrameInfo;
using tessaly::video::FrameTarget;
using tessaly::video::PaneAdjust;

constexpr int kChannels = 4;
constexpr int kRecordsPerStream = 64;

struct Stream {
  std::vector<std::uint8_t> bytes;               // whole records with sync runs, back to back
  std::vector<std::vector<std::uint8_t>> jpegs;  // the same pictures, unscrambled
};

Stream MakeStream(int resolutionCode) {
  Stream stream;
#ifdef TESSALY_BENCH_SIMULATOR_RECORDS
  tessaly::dvrsim::RecordMaker maker;
  for (int i = 0; i < kRecordsPerStream; ++i) {
    tessaly::dvrsim::RecordParams wanted;
    wanted.channel = i % kChannels;
    wanted.resolutionCode = resolutionCode;
    wanted.sweepPosition = (i / kChannels) % tessaly::dvrsim::kSweepPositions;
    wanted.time = {2026, 12, 24, 10, i / 60, i % 60};
    const std::size_t at = stream.bytes.size();
    const int length = maker.Append(wanted, stream.bytes);
    if (length < 0) continue;
    std::vector<std::uint8_t> payload(stream.bytes.begin() + static_cast<long>(at + 32),
                                      stream.bytes.end());
    for (std::size_t w = 0; w + 4 <= payload.size(); w += 4) {
      std::swap(payload[w], payload[w + 2]);
      std::swap(payload[w + 1], payload[w + 3]);
    }
    stream.jpegs.push_back(std::move(payload));
  }
#else
  // Without the simulator: the frame tests' pictures and records.
  namespace records = tessaly::video::testing;
  const int width = resolutionCode == 0 ? 720 : 320;
  for (int i = 0; i < kRecordsPerStream; ++i) {
    std::vector<std::uint8_t> jpeg = records::EncodeJpeg(width, 240, i % kChannels, 60);
    records::HeaderFields fields;
    fields.channel = i % kChannels;
    fields.resolutionCode = resolutionCode;
    const std::vector<std::uint8_t> block = records::MakeBlock(fields, jpeg);
    stream.bytes.insert(stream.bytes.end(), 16, 0xFF);
    stream.bytes.insert(stream.bytes.end(), block.begin(), block.end());
    stream.jpegs.push_back(std::move(jpeg));
  }
#endif
  return stream;
}

const Stream& StreamFor(int resolutionCode) {
  static std::map<int, Stream> streams;
  auto it = streams.find(resolutionCode);
  if (it == streams.end()) it = streams.emplace(resolutionCode, MakeStream(resolutionCode)).first;
  return it->second;
}

// Serves the stream over and over, as a DVR that never stops.
class LoopSource : public tessaly::link::ByteSource {
 public:
  explicit LoopSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  long ReadExact(std::uint8_t* buffer, std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      const std::size_t n = std::min(length - done, bytes_.size() - at_);
      std::memcpy(buffer + done, bytes_.data() + at_, n);
      done += n;
      at_ = (at_ + n) % bytes_.size();
    }
    return static_cast<long>(length);
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

class Host : public tessaly::link::AvHost {
 public:
  bool SessionClosed() const override { return false; }
  bool LoggedOn() const override { return true; }
  int ChannelCount() const override { return 16; }
  void FirstRecord() override {}
  void StreamEnded(bool) override {}
};

class Target : public FrameTarget {
 public:
  int TargetPane(int channel, int) override { return channel; }
  bool WatermarkOn() const override { return false; }
  PaneAdjust Adjust(int) const override { return {}; }
  void Present(int, const FrameInfo&, const std::uint8_t* pixels, int, int, int) override {
    benchmark::DoNotOptimize(pixels[0]);
    ++shown;
  }
  long shown = 0;
};

void BM_ReceivePath(benchmark::State& state) {
  const Stream& stream = StreamFor(static_cast<int>(state.range(0)));
  LoopSource source(stream.bytes);
  Target target;
  FrameDecoder decoder(tessaly::video::VideoStandard::kNtsc, &target);
  Host host;
  tessaly::link::AvReceiver receiver(source, decoder, host);
  long dropped = 0;
  for (auto _ : state) {
    const long before = target.shown;
    while (target.shown == before) {
      receiver.ReceiveOnce();
      if (decoder.LastResult() != tessaly::video::DisplayResult::kShown &&
          decoder.LastResult() != tessaly::video::DisplayResult::kNone) {
        ++dropped;
      }
    }
  }
  state.SetItemsProcessed(target.shown);
  // Every record of the stream is good: a dropped one would be a fault of the receive path.
  state.counters["dropped"] = static_cast<double>(dropped);
}

// The decode steps alone (parse, guard, unscramble, decode, crop) on records already framed.
void BM_DisplayFrame(benchmark::State& state) {
  const Stream& stream = StreamFor(static_cast<int>(state.range(0)));
  std::vector<std::vector<std::uint8_t>> blocks;
  for (std::size_t at = 0; at + 32 <= stream.bytes.size();) {
    const std::size_t length =
        16 + static_cast<std::size_t>(tessaly::video::PayloadLengthFromWord(
                 static_cast<std::uint16_t>((stream.bytes[at + 18] << 8) | stream.bytes[at + 19])));
    blocks.emplace_back(stream.bytes.begin() + static_cast<long>(at + 16),
                        stream.bytes.begin() + static_cast<long>(at + 16 + length));
    at += 16 + length;
  }
  Target target;
  FrameDecoder decoder(tessaly::video::VideoStandard::kNtsc, &target);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t>& block = blocks[next];
    next = (next + 1) % blocks.size();
    decoder.ParseHeader(block.data());
    decoder.DisplayFrame(block.data(), block.size());
  }
  state.SetItemsProcessed(target.shown);
}

// The bare decode writes into a buffer placed as the decoder's own output is (DecodeBuffer): where
// the rows start moves TurboJPEG's speed by up to a third, and the ratio is to compare the work of
// the receive path, not where a heap block happened to land.
void BM_BareDecode(benchmark::State& state) {
  const int resolutionCode = static_cast<int>(state.range(0));
  const Stream& stream = StreamFor(resolutionCode);
  const int width = resolutionCode == 0 ? 720 : 320;
  DecodeBuffer out(tessaly::video::kPictureBytes);
  tjhandle handle = tjInitDecompress();
  std::size_t next = 0;
  long decoded = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t>& jpeg = stream.jpegs[next];
    next = (next + 1) % stream.jpegs.size();
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, width * 3, 240, TJPF_BGR,
                      TJFLAG_BOTTOMUP) == 0) {
      ++decoded;
    }
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(handle);
  state.SetItemsProcessed(decoded);
}

// Both paths in turn on the same records; the ratio is bare decode time against path time.
void BM_PathAgainstBareDecode(benchmark::State& state) {
  const int resolutionCode = static_cast<int>(state.range(0));
  const Stream& stream = StreamFor(resolutionCode);
  LoopSource source(stream.bytes);
  Target target;
  FrameDecoder decoder(tessaly::video::VideoStandard::kNtsc, &target);
  Host host;
  tessaly::link::AvReceiver receiver(source, decoder, host);
  const int width = resolutionCode == 0 ? 720 : 320;
  DecodeBuffer out(tessaly::video::kPictureBytes);
  tjhandle handle = tjInitDecompress();
  using Clock = tessaly::bench::InterleavedRatio::Clock;
  tessaly::bench::InterleavedRatio ratio;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const long before = target.shown;
    while (target.shown == before) receiver.ReceiveOnce();
    const auto t1 = Clock::now();
    const std::vector<std::uint8_t>& jpeg = stream.jpegs[next];
    next = (next + 1) % stream.jpegs.size();
    tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, width * 3, 240, TJPF_BGR,
                  TJFLAG_BOTTOMUP);
    benchmark::DoNotOptimize(out.data());
    const auto t2 = Clock::now();
    ratio.Add(t1 - t0, t2 - t1);
    if (next == 0) ratio.EndPass();
  }
  tjDestroy(handle);
  ratio.Report(state);
}

BENCHMARK(BM_ReceivePath)->Arg(0)->Arg(3)->ArgName("resolution");
BENCHMARK(BM_DisplayFrame)->Arg(0)->Arg(3)->ArgName("resolution");
BENCHMARK(BM_BareDecode)->Arg(0)->Arg(3)->ArgName("resolution");
// Warmed up and run long enough that the ratio moves by less than a hundredth between runs.
BENCHMARK(BM_PathAgainstBareDecode)
    ->Arg(0)
    ->Arg(3)
    ->ArgName("resolution")
    ->MinWarmUpTime(0.5)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  tessaly::bench::RatioReporter reporter("receive path", "bare decode", "records", 0.9);
  return tessaly::bench::RunRatioBenchmarks(argc, argv, reporter);
}
