// Steady-state receiving allocates nothing per record: this program replaces the global
// operator new (and, outside sanitizer builds, malloc itself, which the pictures' pixel storage
// uses) and counts every allocation made while a few hundred records run through the whole
// receive path: sync search, header, payload, unscrambling, decoding, crop, and the renderer
// that keeps each pane's picture, its time text and its repaint request.
#include <gtest/gtest.h>
#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "frame_records.h"
#include "layout_fakes.h"
#include "link/av_stream_client.h"
#include "render_fixtures.h"
#include "video/frame_decoder.h"
#include "video/render/channel_renderer.h"
#include "video/split_layout.h"

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSALY_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSALY_COUNT_MALLOC 0
#endif
#endif
#ifndef TESSALY_COUNT_MALLOC
#define TESSALY_COUNT_MALLOC 1
#endif

#if TESSALY_COUNT_MALLOC
// The JPEG library's own memory pools live for one picture: it takes them from malloc at the
// start of every decode and gives them back at its end, whatever the caller does.  Those calls,
// and only those, are not counted: the range of the library's code is found once, before the
// count starts.
std::atomic<std::uintptr_t> gJpegCodeBegin{0};
std::atomic<std::uintptr_t> gJpegCodeEnd{0};

int FindJpegCode(dl_phdr_info* info, std::size_t, void*) {
  if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libturbojpeg") == nullptr) {
    return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    gJpegCodeBegin.store(begin);
    gJpegCodeEnd.store(begin + segment.p_memsz);
    return 1;
  }
  return 0;
}

void Count(const void* caller) {
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  if (at >= gJpegCodeBegin.load(std::memory_order_relaxed) &&
      at < gJpegCodeEnd.load(std::memory_order_relaxed)) {
    return;
  }
  gAllocations.fetch_add(1, std::memory_order_relaxed);
}

// glibc's own entry points: every other malloc of the program, Qt's and the C library's
// included, is counted here.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* malloc(std::size_t size) {
  Count(__builtin_return_address(0));
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Count(__builtin_return_address(0));
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  Count(__builtin_return_address(0));
  return __libc_realloc(p, size);
}
}
#endif

void* operator new(std::size_t size) {
#if !TESSALY_COUNT_MALLOC
  gAllocations.fetch_add(1, std::memory_order_relaxed);
#endif
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
#if !TESSALY_COUNT_MALLOC
  gAllocations.fetch_add(1, std::memory_order_relaxed);
#endif
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace tessaly::video {
namespace {

class StreamSource : public link::ByteSource {
 public:
  explicit StreamSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  long ReadExact(std::uint8_t* buffer, std::size_t length) override {
    if (bytes_.size() - at_ < length) return 0;
    std::memcpy(buffer, bytes_.data() + at_, length);
    at_ += length;
    return static_cast<long>(length);
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

class Host : public link::AvHost {
 public:
  bool SessionClosed() const override { return false; }
  bool LoggedOn() const override { return true; }
  int ChannelCount() const override { return 16; }
  void FirstRecord() override {}
  void StreamEnded(bool) override {}
};

class Observer : public link::AvStreamObserver {
 public:
  bool Minimized() const override { return false; }
  int LiveSpeed() const override { return 20; }
  void FrameNote(const char* line) override { notes += line[0] != '\0' ? 1 : 0; }
  void PaneTimeText(int, const char*) override {}
  int notes = 0;
};

// The window's side as the shell wires it: the event stamp goes to the renderer.
class RendererObserver : public link::AvStreamObserver {
 public:
  explicit RendererObserver(ChannelRenderer& renderer) : renderer_(renderer) {}
  bool Minimized() const override { return false; }
  int LiveSpeed() const override { return 20; }
  void FrameNote(const char* line) override { notes += line[0] != '\0' ? 1 : 0; }
  void PaneTimeText(int channel, const char* timeText) override {
    renderer_.SetChannelTimeText(channel, timeText);
  }
  int notes = 0;

 private:
  ChannelRenderer& renderer_;
};

TEST(FrameAllocationTest, SteadyStateReceivingThroughTheRendererAllocatesNothingPerRecord) {
  constexpr int kWarmUp = 16;
  constexpr int kRecords = 400;
  const std::vector<std::uint8_t> jpegs[2] = {testing::EncodeJpeg(720, 240, 1),
                                              testing::EncodeJpeg(320, 240, 2)};
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < kWarmUp + kRecords; ++i) {
    testing::HeaderFields f;
    f.channel = i % 4;
    f.resolutionCode = i % 2 == 0 ? 0 : 3;
    // Each channel alternates its field parity, so its pane picture alternates between the
    // even field's and the odd field's height.
    f.oddField = (i / 4) % 2 != 0;
    f.second = i % 60;
    f.minute = i / 60;
    f.eventA = i % 7 == 0;
    const std::vector<std::uint8_t> block = testing::MakeBlock(f, jpegs[i % 2]);
    stream.insert(stream.end(), 16, 0xFF);
    stream.insert(stream.end(), block.begin(), block.end());
    stream.insert(stream.end(), {0x00, 0x13});  // noise between records
  }

  testing::RecordingRepaints repaints;
  ChannelRenderer renderer(testing::SolidPicture(320, 240, Qt::black), 4, &repaints);
  testing::RecordingCommands commands;
  SplitLayout layout(renderer, commands, 4);
  layout.SetLayout(kLayout4, -1, Notify::kYes, {});
  renderer.SetWatermarkOn(true);
  renderer.SetAdjust(1, PaneAdjust{10, 140, 0, 128});

  StreamSource source(stream);
  // The automatic standard decides during the warm-up and then costs nothing per record.
  FrameDecoder decoder(VideoStandard::kAuto, &renderer);
  Host host;
  RendererObserver observer(renderer);
  link::AvReceiver receiver(source, decoder, host);
  receiver.SetObserver(&observer);

#if TESSALY_COUNT_MALLOC
  ASSERT_EQ(dl_iterate_phdr(FindJpegCode, nullptr), 1);
#endif
  // The warm-up gives every pane its picture at both widths.
  while (renderer.DisplayedFrames() < kWarmUp) ASSERT_EQ(receiver.ReceiveOnce(), 1);
  const long before = gAllocations.load();
  while (receiver.ReceiveOnce() != 0) {
  }
  const long during = gAllocations.load() - before;
  EXPECT_EQ(renderer.DisplayedFrames(), kWarmUp + kRecords);
  EXPECT_EQ(observer.notes, kWarmUp + kRecords);
  EXPECT_GE(repaints.Total(), kRecords);
  EXPECT_EQ(during, 0);
}

}  // namespace
}  // namespace tessaly::video
