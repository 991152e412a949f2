// The whole display path of the window beside a bare TurboJPEG decode of the same pictures: 16
// channels of 720 x 240 records read from a stream, decoded, cropped, kept as pane pictures,
// noted in the frame list and painted by the real VideoPane widgets of a 16-pane layout into the
// offscreen platform's surface, one paint per record (the most the window can be asked for).
// Run at the window's default size and maximised on 1920 x 1080.
//
// The ratio is bare decode time against path time; its inverse is what a record costs in bare
// decodes.  Goals: at most 1.5 bare decodes per record, and no more than 20 % more at 1920 x 1080
// than at the default size.
//
// Beside it, the two ways a picture can be stretched onto a pane (the painter's own tables into a
// reused buffer, or the toolkit's raster engine scaling an image that wraps the picture's pixels),
// for the pane sizes of the two window sizes.
#include <benchmark/benchmark.h>

#include <turbojpeg.h>
#include "interleaved_ratio.h"
#include "loop_stream.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "link/av_stream_client.h"
#include "shell/frame_info_list.h"
#include "shell/pane_repaint.h"
#include "shell/video_pane.h"
#include "tools/dvrsim/record_maker.h"
#include "video/frame_decoder.h"
#include "video/render/channel_renderer.h"
#include "video/render/pane_painter.h"
#include "video/render/stretch_buffer.h"
#include "video/split_layout.h"

namespace {

namespace video = tessaly::video;
namespace shell = tessaly::shell;
using Clock = tessaly::bench::InterleavedRatio::Clock;

constexpr int kChannels = 16;
constexpr int kRoundsPerStream = 8;  // pictures per channel in the stream (the block moves)
constexpr int kWidth = 720;
constexpr int kHeight = 240;
constexpr std::array<QSize, 2> kWindowSizes = {QSize(1025, 769), QSize(1920, 1080)};

struct Stream {
  std::vector<std::uint8_t> bytes;               // whole records with sync runs, back to back
  std::vector<std::vector<std::uint8_t>> jpegs;  // the same pictures, unscrambled
};

const Stream& TheStream() {
  static const Stream stream = [] {
    Stream s;
    tessaly::dvrsim::RecordMaker maker;
    for (int i = 0; i < kChannels * kRoundsPerStream; ++i) {
      tessaly::dvrsim::RecordParams wanted;
      wanted.channel = i % kChannels;
      wanted.sweepPosition = (i / kChannels) % tessaly::dvrsim::kSweepPositions;
      wanted.time = {2026, 12, 24, 10, i / 60, i % 60};
      const std::size_t at = s.bytes.size();
      if (maker.Append(wanted, s.bytes) < 0) continue;
      std::vector<std::uint8_t> payload(s.bytes.begin() + static_cast<long>(at + 32),
                                        s.bytes.end());
      for (std::size_t w = 0; w + 4 <= payload.size(); w += 4) {
        std::swap(payload[w], payload[w + 2]);
        std::swap(payload[w + 1], payload[w + 3]);
      }
      s.jpegs.push_back(std::move(payload));
    }
    return s;
  }();
  return stream;
}

using tessaly::bench::LoopSource;
using Host = tessaly::bench::LoggedOnHost;

// The window's side of the stream: frame lines into the list, event stamps into the panes.
class Observer : public tessaly::link::AvStreamObserver {
 public:
  Observer(shell::FrameInfoList& list, video::ChannelRenderer& renderer)
      : list_(list), renderer_(renderer) {}
  bool Minimized() const override { return false; }
  int LiveSpeed() const override { return 20; }
  void FrameNote(const char* line) override { list_.AddLine(line); }
  void PaneTimeText(int channel, const char* timeText) override {
    renderer_.SetChannelTimeText(channel, timeText);
  }

 private:
  shell::FrameInfoList& list_;
  video::ChannelRenderer& renderer_;
};

QImage BlankImage() {
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(Qt::darkBlue);
  return image;
}

// The window's display path, laid out for 16 panes at one window size and shown.
class DisplayRig {
 public:
  explicit DisplayRig(QSize windowSize)
      : renderer_(video::Picture(BlankImage()), kChannels, &repaint_),
        layout_(renderer_, commands_, kChannels),
        source_(TheStream().bytes),
        decoder_(video::VideoStandard::kNtsc, &renderer_),
        receiver_(source_, decoder_, host_),
        observer_(list_, renderer_) {
    window_.resize(windowSize);
    layout_.SetLayout(video::kLayout16, -1, video::Notify::kNo, {});
    const auto placements = layout_.PositionPanes(windowSize.width(), windowSize.height());
    for (int i = 0; i < video::kPaneCount; ++i) {
      auto* pane = new shell::VideoPane(i, &window_);
      const video::PaneRect r = placements[static_cast<std::size_t>(i)].rect;
      pane->setGeometry(r.left, r.top, r.Width(), r.Height());
      pane->SetDrawer([this, pane](int index, QPainter& painter, const QRect& rect) {
        // As the main window draws a pane.
        video::PaneLook look;
        look.activeChannel = layout_.activeChannel();
        renderer_.PaintSnapshot(index, layout_.enlarged(index), pane->Snapshot());
        video::DrawPane(painter, rect, pane->Snapshot(), look, pane->PaintCache());
        pane->Snapshot().Release();
      });
      panes_[static_cast<std::size_t>(i)] = pane;
    }
    repaint_.Attach(panes_);
    receiver_.SetObserver(&observer_);
    window_.show();
    QCoreApplication::processEvents();
  }

  // One record from the stream to the screen: read and decoded, then painted.
  void Record() {
    const int before = renderer_.DisplayedFrames();
    while (renderer_.DisplayedFrames() == before) receiver_.ReceiveOnce();
    shell::VideoPane* pane = panes_[static_cast<std::size_t>(decoder_.Note().channel)];
    const int paints = pane->Repaints();
    // The wakeup, the update it asks for, the paint: a few turns of the event loop.
    for (int turn = 0; turn < 64 && pane->Repaints() == paints; ++turn) {
      QCoreApplication::processEvents();
    }
  }

 private:
  class NoCommands final : public video::CommandSink {
   public:
    int SendCommand(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
      return 1;
    }
  };

  QWidget window_;
  shell::PaneRepaint repaint_;
  video::ChannelRenderer renderer_;
  NoCommands commands_;
  video::SplitLayout layout_;
  std::array<shell::VideoPane*, video::kPaneCount> panes_{};
  shell::FrameInfoList list_;
  LoopSource source_;
  video::FrameDecoder decoder_;
  Host host_;
  tessaly::link::AvReceiver receiver_;
  Observer observer_;
};

// The least a record can cost: its JPEG decoded into a buffer placed as the decoder's own output.
class BareDecode {
 public:
  BareDecode() : out_(video::kPictureBytes), handle_(tjInitDecompress()) {}
  ~BareDecode() { tjDestroy(handle_); }
  BareDecode(const BareDecode&) = delete;
  BareDecode& operator=(const BareDecode&) = delete;
  void Record() {
    const std::vector<std::uint8_t>& jpeg = TheStream().jpegs[next_];
    next_ = (next_ + 1) % TheStream().jpegs.size();
    tjDecompress2(handle_, jpeg.data(), jpeg.size(), out_.data(), kWidth, kWidth * 3, kHeight,
                  TJPF_BGR, TJFLAG_BOTTOMUP);
    benchmark::DoNotOptimize(out_.data());
  }

 private:
  video::DecodeBuffer out_;
  tjhandle handle_;
  std::size_t next_ = 0;
};

// Bare decodes per record of the last run at each window size.
std::map<int, double> gDecodesPerRecord;

void BM_DisplayAgainstBareDecode(benchmark::State& state) {
  const int sizeIndex = static_cast<int>(state.range(0));
  DisplayRig rig(kWindowSizes[static_cast<std::size_t>(sizeIndex)]);
  BareDecode bare;
  tessaly::bench::InterleavedRatio ratio;
  std::int64_t records = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    rig.Record();
    const auto t1 = Clock::now();
    bare.Record();
    const auto t2 = Clock::now();
    ratio.Add(t1 - t0, t2 - t1);
    if (++records % kChannels == 0) ratio.EndPass();
  }
  ratio.Report(state);
  const auto it = state.counters.find("ratio");
  if (it != state.counters.end() && it->second.value > 0) {
    state.counters["decodes_per_record"] = 1.0 / it->second.value;
    gDecodesPerRecord[sizeIndex] = 1.0 / it->second.value;
  }
}

// A decoded picture (the even field of a 720-pixel record) onto a pane of the 16-pane layout.
video::Picture FieldPicture() {
  QImage image(700, 219, QImage::Format_BGR888);
  for (int y = 0; y < image.height(); ++y) {
    std::uint8_t* line = image.scanLine(y);
    for (int x = 0; x < image.width() * 3; ++x) line[x] = static_cast<std::uint8_t>(x ^ y);
  }
  return video::Picture(image);
}

QSize PaneSize(QSize window) {
  return {(window.width() - video::kVideoWidthMargin) / 4,
          (window.height() - video::kVideoHeightMargin) / 4};
}

void BM_StretchWithTables(benchmark::State& state) {
  const QSize pane = PaneSize(kWindowSizes[static_cast<std::size_t>(state.range(0))]);
  const video::Picture picture = FieldPicture();
  QImage surface(pane, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&surface);
  video::StretchBuffer buffer;
  const bool before = video::StretchBuffer::VectorScaling();
  video::StretchBuffer::SetVectorScaling(state.range(1) != 0);
  for (auto _ : state) {
    buffer.Draw(painter, picture, surface.rect());
    benchmark::ClobberMemory();
  }
  video::StretchBuffer::SetVectorScaling(before);
  state.SetItemsProcessed(state.iterations());
}

void BM_StretchByTheRasterEngine(benchmark::State& state) {
  const QSize pane = PaneSize(kWindowSizes[static_cast<std::size_t>(state.range(0))]);
  const video::Picture picture = FieldPicture();
  QImage surface(pane, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&surface);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const video::BgrView view = picture.View();
  for (auto _ : state) {
    // Wraps the picture's pixels, no copy.
    const QImage wrapped(view.pixels, view.width, view.height, view.strideBytes,
                         QImage::Format_BGR888);
    painter.drawImage(surface.rect(), wrapped);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// shuffles:0 is the plain per-pixel loop, shuffles:1 places four pixels at a time where the processor can.
BENCHMARK(BM_StretchWithTables)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"window", "shuffles"});
BENCHMARK(BM_StretchByTheRasterEngine)->Arg(0)->Arg(1)->ArgName("window");
// Warmed up (the pane buffers, the glyph cache) and run long enough for a steady ratio.
BENCHMARK(BM_DisplayAgainstBareDecode)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("window")
    ->MinWarmUpTime(0.5)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  tessaly::bench::RatioReporter reporter("display path", "bare decode", "records", 1.0 / 1.5);
  const int result = tessaly::bench::RunRatioBenchmarks(argc, argv, reporter);
  if (gDecodesPerRecord.count(0) != 0 && gDecodesPerRecord.count(1) != 0) {
    const double growth = gDecodesPerRecord[1] / gDecodesPerRecord[0] - 1.0;
    std::printf(
        "display path: %.2f bare decodes per record at %d x %d, %.2f at %d x %d (goal: at most "
        "1.50); growth %+.1f %% (%s the goal of at most +20 %%)\n",
        gDecodesPerRecord[0], kWindowSizes[0].width(), kWindowSizes[0].height(),
        gDecodesPerRecord[1], kWindowSizes[1].width(), kWindowSizes[1].height(), growth * 100.0,
        growth <= 0.20 ? "meets" : "misses");
  }
  return result;
}
