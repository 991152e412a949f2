// Records per second through the whole receive path (sync search, header, payload read,
// unscrambling, decoding, crop, hand-off) beside the rate of a bare TurboJPEG decode of the same
// pictures, and beside FFmpeg's MJPEG decoder on one thread (libavcodec in this process, to its
// own planar pictures and to the same BGR pictures), and the ratios.  The receive path should reach
// at least 0.9 of the bare decode and 1.15 times FFmpeg's decode.
#include <benchmark/benchmark.h>

#include <turbojpeg.h>
#include "interleaved_ratio.h"
#include "loop_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "link/av_stream_client.h"
#include "video/avi/ffmpeg_handles.h"
#include "video/frame_decoder.h"

// TESSALY_BENCH_OWN_RECORDS builds the bench without the simulator's record maker.
#if __has_include("tools/dvrsim/record_maker.h") && !defined(TESSALY_BENCH_OWN_RECORDS)
#include "tools/dvrsim/record_maker.h"
#define TESSALY_BENCH_SIMULATOR_RECORDS 1
#else
#include "tests/video/frame_records.h"
#endif

namespace {

using tessaly::bench::LoggedOnHost;
using tessaly::bench::LoopSource;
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
  LoggedOnHost host;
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
// The bare decode as the baseline: TurboJPEG into a buffer placed as the decoder's output is.
class BareDecode {
 public:
  explicit BareDecode(int width) : width_(width), out_(tessaly::video::kPictureBytes) {}
  ~BareDecode() { tjDestroy(handle_); }
  BareDecode(const BareDecode&) = delete;
  BareDecode& operator=(const BareDecode&) = delete;
  bool Decode(const std::vector<std::uint8_t>& jpeg) {
    const bool ok = tjDecompress2(handle_, jpeg.data(), jpeg.size(), out_.data(), width_,
                                  width_ * 3, 240, TJPF_BGR, TJFLAG_BOTTOMUP) == 0;
    benchmark::DoNotOptimize(out_.data());
    return ok;
  }

 private:
  int width_;
  DecodeBuffer out_;
  tjhandle handle_ = tjInitDecompress();
};

// What FFmpeg's decode delivers: its own planar YUV picture, or the same bottom-up BGR picture
// the receive path delivers (converted by swscale, as `ffmpeg -threads 1 -pix_fmt bgr24` does).
enum class FfmpegOutput { kPlanar, kBgr };

// FFmpeg's MJPEG decoder on one thread.  Its input needs zeroed padding past the data's end.
template <FfmpegOutput kOutput>
class FfmpegDecode {
 public:
  explicit FfmpegDecode(int width) : width_(width), out_(tessaly::video::kPictureBytes) {
    namespace ff = tessaly::video::ffmpeg;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    context_ = ff::CodecContextPtr(avcodec_alloc_context3(codec));
    frame_ = ff::FramePtr(av_frame_alloc());
    packet_ = ff::PacketPtr(av_packet_alloc());
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) return;
    context_->thread_count = 1;
    ready_ = avcodec_open2(context_.get(), codec, nullptr) == 0;
  }
  bool Decode(const std::vector<std::uint8_t>& jpeg) {
    if (!ready_) return false;
    // Padded copies are made once, on the first pass (the warm-up of the ratio).
    std::vector<std::uint8_t>& padded = padded_[jpeg.data()];
    if (padded.empty()) {
      padded.assign(jpeg.begin(), jpeg.end());
      padded.resize(jpeg.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    packet_->data = padded.data();
    packet_->size = static_cast<int>(jpeg.size());
    if (avcodec_send_packet(context_.get(), packet_.get()) != 0) return false;
    bool ok = avcodec_receive_frame(context_.get(), frame_.get()) == 0;
    if (ok && kOutput == FfmpegOutput::kBgr) ok = ToBgr();
    benchmark::DoNotOptimize(frame_->data[0]);
    benchmark::DoNotOptimize(out_.data());
    av_frame_unref(frame_.get());
    return ok;
  }

 private:
  bool ToBgr() {
    const AVFrame& f = *frame_;
    if (f.width != width_) return false;
    // The scaler is made for the first picture and kept while the format stays.
    scale_.reset(sws_getCachedContext(scale_.release(), f.width, f.height,
                                      static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                      AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale_) return false;
    // Bottom-up: the last row first, with a negative stride.
    const int stride = f.width * 3;
    std::uint8_t* rows[1] = {out_.data() + static_cast<std::size_t>(f.height - 1) *
                                               static_cast<std::size_t>(stride)};
    const int strides[1] = {-stride};
    return sws_scale(scale_.get(), f.data, f.linesize, 0, f.height, rows, strides) == f.height;
  }

  int width_;
  DecodeBuffer out_;
  tessaly::video::ffmpeg::CodecContextPtr context_;
  tessaly::video::ffmpeg::FramePtr frame_;
  tessaly::video::ffmpeg::PacketPtr packet_;
  tessaly::video::ffmpeg::ScalePtr scale_;
  std::map<const std::uint8_t*, std::vector<std::uint8_t>> padded_;
  bool ready_ = false;
};
using FfmpegPlanar = FfmpegDecode<FfmpegOutput::kPlanar>;
using FfmpegBgr = FfmpegDecode<FfmpegOutput::kBgr>;

template <class Baseline>
void BM_BaselineDecode(benchmark::State& state) {
  const int resolutionCode = static_cast<int>(state.range(0));
  const Stream& stream = StreamFor(resolutionCode);
  Baseline baseline(resolutionCode == 0 ? 720 : 320);
  std::size_t next = 0;
  long decoded = 0;
  for (auto _ : state) {
    if (baseline.Decode(stream.jpegs[next])) ++decoded;
    next = (next + 1) % stream.jpegs.size();
  }
  state.SetItemsProcessed(decoded);
}

// The path and a baseline in turn on the same records; the ratio is baseline time against path
// time.
template <class Baseline>
void BM_PathAgainst(benchmark::State& state) {
  const int resolutionCode = static_cast<int>(state.range(0));
  const Stream& stream = StreamFor(resolutionCode);
  LoopSource source(stream.bytes);
  Target target;
  FrameDecoder decoder(tessaly::video::VideoStandard::kNtsc, &target);
  LoggedOnHost host;
  tessaly::link::AvReceiver receiver(source, decoder, host);
  Baseline baseline(resolutionCode == 0 ? 720 : 320);
  using Clock = tessaly::bench::InterleavedRatio::Clock;
  tessaly::bench::InterleavedRatio ratio;
  std::size_t next = 0;
  long failed = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const long before = target.shown;
    while (target.shown == before) receiver.ReceiveOnce();
    const auto t1 = Clock::now();
    if (!baseline.Decode(stream.jpegs[next])) ++failed;
    const auto t2 = Clock::now();
    next = (next + 1) % stream.jpegs.size();
    ratio.Add(t1 - t0, t2 - t1);
    if (next == 0) ratio.EndPass();
  }
  ratio.Report(state);
  // A baseline that fails decodes nothing and would flatter the path.
  state.counters["baseline_failed"] = static_cast<double>(failed);
}

BENCHMARK(BM_ReceivePath)->Arg(0)->Arg(3)->ArgName("resolution");
BENCHMARK(BM_DisplayFrame)->Arg(0)->Arg(3)->ArgName("resolution");
BENCHMARK(BM_BaselineDecode<BareDecode>)->Arg(0)->Arg(3)->ArgName("resolution");
BENCHMARK(BM_BaselineDecode<FfmpegPlanar>)->Arg(0)->Arg(3)->ArgName("resolution");
BENCHMARK(BM_BaselineDecode<FfmpegBgr>)->Arg(0)->Arg(3)->ArgName("resolution");
// Warmed up and run long enough that the ratio moves by less than a hundredth between runs.
BENCHMARK(BM_PathAgainst<BareDecode>)
    ->Arg(0)
    ->Arg(3)
    ->ArgName("resolution")
    ->MinWarmUpTime(0.5)
    ->MinTime(2.0);
BENCHMARK(BM_PathAgainst<FfmpegPlanar>)
    ->Arg(0)
    ->Arg(3)
    ->ArgName("resolution")
    ->MinWarmUpTime(0.5)
    ->MinTime(2.0);
BENCHMARK(BM_PathAgainst<FfmpegBgr>)
    ->Arg(0)
    ->Arg(3)
    ->ArgName("resolution")
    ->MinWarmUpTime(0.5)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  tessaly::bench::RatioReporter reporter("receive path", "bare decode", "records", 0.9);
  reporter.SetBaseline("BM_PathAgainst<FfmpegPlanar>", "FFmpeg single-thread decode to YUV", 1.15);
  reporter.SetBaseline("BM_PathAgainst<FfmpegBgr>", "FFmpeg single-thread decode to BGR", 1.15);
  return tessaly::bench::RunRatioBenchmarks(argc, argv, reporter);
}
