#include "video/avi/encoder_list.h"

#include <future>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "video/avi/avi_writer.h"
#include "video/avi/encoder_setup.h"
#include "video/avi/ffmpeg_handles.h"

namespace tessaly::video {
namespace {

using ffmpeg::CodecContextPtr;
using ffmpeg::FramePtr;
using ffmpeg::InputFormatFor;
using ffmpeg::PacketPtr;

// Added to the level of every message a trial context logs. The default logger keeps only the
// low byte of a level, so the sum must stay below 256 while passing the most verbose level
// (AV_LOG_TRACE, 56): probing dozens of encoders then prints nothing, and the process-wide
// level that other code relies on is left alone.
constexpr int kSilentLogOffset = 128;

// A blank picture in the encoder's input format. Only formats that libswscale can produce from
// packed 24-bit BGR are offered (see InputFormatFor), so an encoder that takes this picture
// takes the converted 24-bit one; filling it directly keeps the converter's chatter out.
FramePtr TestPicture(AVPixelFormat fmt, int width, int height) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = fmt;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  std::ptrdiff_t lines[4] = {};
  for (int i = 0; i < 4; ++i) lines[i] = frame->linesize[i];
  if (av_image_fill_black(frame->data, lines, fmt, AVCOL_RANGE_MPEG, width, height) < 0) {
    return nullptr;
  }
  return frame;
}

// Opens the encoder for the test picture, compresses it twice and ends the stream.  Both
// pictures must come out as key frames: an export indexes every sample as one, and an encoder
// that makes delta frames whatever it is told (some screen-capture codecs) has no place in the
// list.  Ending the stream matters beyond the check: some encoder libraries block forever in
// their teardown when they never saw the end of a stream.
bool AcceptsTestPicture(const AVCodec& codec, int width, int height) {
  const AVPixelFormat fmt = InputFormatFor(codec);
  if (fmt == AV_PIX_FMT_NONE) return false;
  CodecContextPtr ctx(avcodec_alloc_context3(&codec));
  PacketPtr pkt(av_packet_alloc());
  if (!ctx || !pkt) return false;
  ctx->log_level_offset = kSilentLogOffset;
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = fmt;
  ctx->time_base = AVRational{1, 15};
  ctx->framerate = AVRational{15, 1};
  ffmpeg::SetIntraOnly(*ctx);
  // One thread: a trial must not spin up a worker pool per encoder.
  ctx->thread_count = 1;
  if (avcodec_open2(ctx.get(), &codec, nullptr) != 0) return false;

  constexpr int kTrialPictures = 2;
  FramePtr picture = TestPicture(fmt, width, height);
  bool accepted = picture != nullptr;
  int packets = 0;
  auto drain = [&] {
    int rc = 0;
    while ((rc = avcodec_receive_packet(ctx.get(), pkt.get())) == 0) {
      ++packets;
      if ((pkt->flags & AV_PKT_FLAG_KEY) == 0) accepted = false;
      av_packet_unref(pkt.get());
    }
    return rc;
  };
  for (int i = 0; accepted && i < kTrialPictures; ++i) {
    picture->pts = i;
    picture->pict_type = AV_PICTURE_TYPE_I;
    accepted = avcodec_send_frame(ctx.get(), picture.get()) == 0;
    if (accepted) drain();
  }
  if (avcodec_send_frame(ctx.get(), nullptr) == 0) {
    if (drain() != AVERROR_EOF) accepted = false;
  }
  return accepted && packets == kTrialPictures;
}

}  // namespace

std::vector<EncoderInfo> EnumerateAviEncoders(int width, int height) {
  std::vector<EncoderInfo> list;
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  if (avi == nullptr || width <= 0 || height <= 0) return list;

  void* it = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&it)) {
    if (!av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO) continue;
    // Hardware encoders need a device and experimental ones a compliance override; neither
    // suits an export that must work on any operator's machine. Besides, a failed trial of
    // some hardware encoders (QSV) leaks inside libavcodec.
    constexpr int kUnsuitable =
        AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID | AV_CODEC_CAP_EXPERIMENTAL;
    if ((codec->capabilities & kUnsuitable) != 0) continue;
    if (avcodec_get_hw_config(codec, 0) != nullptr) continue;
    if (avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
    // AV1 in AVI plays almost nowhere, and its encoders spend a second and their own thread
    // pools on a trial picture, printing banners to the terminal the settings dialog cannot mute.
    if (codec->id == AV_CODEC_ID_AV1) continue;
    if (!AcceptsTestPicture(*codec, width, height)) continue;

    EncoderInfo info;
    info.name = codec->name;
    info.description = codec->long_name != nullptr ? codec->long_name : codec->name;
    info.fourcc = av_codec_get_tag(avi->codec_tag, codec->id);
    list.push_back(std::move(info));
  }
  return list;
}

const std::vector<EncoderInfo>& AviEncoders() {
  static const std::vector<EncoderInfo> list = EnumerateAviEncoders();
  return list;
}

void StartAviEncoderScan() {
  // A future, not a detached thread: at process exit its destructor waits for a scan still
  // running instead of letting it run into libavcodec's teardown.
  static std::once_flag once;
  static std::future<void> scan;
  std::call_once(once, [] { scan = std::async(std::launch::async, [] { AviEncoders(); }); });
}

bool HasVideoEncoder(std::string_view name) {
  const std::string text(name);
  const AVCodec* codec = avcodec_find_encoder_by_name(text.c_str());
  return codec != nullptr && codec->type == AVMEDIA_TYPE_VIDEO;
}

int FindEncoder(const std::vector<EncoderInfo>& list, std::string_view name) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::string EncoderIdentity(const EncoderInfo& info) {
  return info.name + " " + FourccText(info.fourcc);
}

int ChosenEncoderIndex(const std::vector<EncoderInfo>& list, std::string_view storedCodec) {
  if (list.empty()) return -1;
  if (!storedCodec.empty()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (EncoderIdentity(list[i]) == storedCodec) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].name == storedCodec || list[i].description == storedCodec) {
        return static_cast<int>(i);
      }
    }
  }
  const int fallback = FindEncoder(list, kDefaultAviEncoder);
  return fallback >= 0 ? fallback : 0;
}

std::string FourccText(std::uint32_t fourcc) {
  std::string text(4, '.');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>((fourcc >> (8 * i)) & 0xFFu);
    if (c >= 0x20 && c < 0x7F) text[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return text;
}

}  // namespace tessaly::video
