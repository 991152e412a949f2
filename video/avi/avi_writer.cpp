#include "video/avi/avi_writer.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "video/avi/ffmpeg_handles.h"

namespace tessaly::video {
namespace {

// The encoder's input format closest to packed 24-bit BGR among those the converter can make.
AVPixelFormat InputFormat(const AVCodec& codec) {
  if (codec.pix_fmts == nullptr) return AV_PIX_FMT_BGR24;
  std::vector<AVPixelFormat> usable;
  for (const AVPixelFormat* p = codec.pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*p);
    if (desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) == 0 &&
        sws_isSupportedOutput(*p) > 0) {
      usable.push_back(*p);
    }
  }
  if (usable.empty()) return AV_PIX_FMT_NONE;
  usable.push_back(AV_PIX_FMT_NONE);
  return avcodec_find_best_pix_fmt_of_list(usable.data(), AV_PIX_FMT_BGR24, 0, nullptr);
}

}  // namespace

struct AviWriter::Output {
  ffmpeg::FormatPtr format;
  ffmpeg::CodecContextPtr codec;
  ffmpeg::FramePtr frame;
  ffmpeg::PacketPtr packet;
  ffmpeg::ScalePtr scale;
  AVStream* stream = nullptr;  // owned by `format`
};

AviWriter::AviWriter(std::string fileName, std::string baseName)
    : fileName_(std::move(fileName)), baseName_(std::move(baseName)) {}

AviWriter::~AviWriter() {
  Close();
}

void AviWriter::SetFrameRate(int framesPerSecond) {
  // A rate of 0 (an AVI_frame of 1 halved) would make a stream without a time base.
  if (!out_) frameRate_ = framesPerSecond > 0 ? framesPerSecond : 1;
}

void AviWriter::SetEncoder(std::string encoderName) {
  if (!out_) encoderName_ = std::move(encoderName);
}

bool AviWriter::Open(int width, int height) {
  auto out = std::make_unique<Output>();
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName_.c_str());
  if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) return false;
  const AVPixelFormat inputFormat = InputFormat(*codec);
  if (inputFormat == AV_PIX_FMT_NONE) return false;

  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "avi", fileName_.c_str()) < 0 || !raw) {
    return false;
  }
  out->format.reset(raw);
  out->codec.reset(avcodec_alloc_context3(codec));
  out->frame.reset(av_frame_alloc());
  out->packet.reset(av_packet_alloc());
  if (!out->codec || !out->frame || !out->packet) return false;

  AVCodecContext& c = *out->codec;
  c.width = width;
  c.height = height;
  c.pix_fmt = inputFormat;
  c.time_base = AVRational{1, frameRate_};
  c.framerate = AVRational{frameRate_, 1};
  // Every frame a key frame: a file cut short by a full disk stays playable up to its last frame.
  c.gop_size = 0;
  if (out->format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(&c, codec, nullptr) < 0) return false;

  out->stream = avformat_new_stream(out->format.get(), nullptr);
  if (out->stream == nullptr) return false;
  out->stream->time_base = c.time_base;
  out->stream->avg_frame_rate = c.framerate;
  if (avcodec_parameters_from_context(out->stream->codecpar, &c) < 0) return false;

  out->frame->format = inputFormat;
  out->frame->width = width;
  out->frame->height = height;
  if (av_frame_get_buffer(out->frame.get(), 0) < 0) return false;
  // Same size in and out: only the pixel format changes.  Fast-bilinear keeps libswscale from
  // asking for full-chroma interpolation, which it lacks for several 16-bit RGB formats and
  // would warn about at every file.
  out->scale.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, inputFormat,
                                  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  if (!out->scale) return false;

  if (avio_open(&out->format->pb, fileName_.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(out->format.get(), nullptr) < 0) {
    // A file without a header is no clip: it does not stay behind looking like one (only a
    // regular file is removed; the name may be a device).
    avio_closep(&out->format->pb);
    std::error_code error;
    if (std::filesystem::is_regular_file(fileName_, error))
      std::filesystem::remove(fileName_, error);
    return false;
  }
  out_ = std::move(out);
  return true;
}

bool AviWriter::EncodeAndWrite(bool flush) {
  Output& out = *out_;
  if (avcodec_send_frame(out.codec.get(), flush ? nullptr : out.frame.get()) < 0) return false;
  for (;;) {
    const int rc = avcodec_receive_packet(out.codec.get(), out.packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) return false;
    const std::int64_t size = out.packet->size;
    av_packet_rescale_ts(out.packet.get(), out.codec->time_base, out.stream->time_base);
    out.packet->stream_index = out.stream->index;
    // av_write_frame takes the packet's data and leaves it blank.
    if (av_write_frame(out.format.get(), out.packet.get()) < 0) return false;
    bytesWritten_ += size;
  }
  // Buffered bytes reach the file later: an I/O error (a full disk) shows up here, a few frames
  // after the frame that filled the buffer.
  return out.format->pb == nullptr || out.format->pb->error == 0;
}

AviWriteResult AviWriter::WriteFrame(const std::uint8_t* pixels, int width, int height,
                                     int strideBytes) {
  if (!usable_) return AviWriteResult::kIgnored;
  if (pixels == nullptr || width <= 0 || height <= 0 || strideBytes < width * 3) {
    return AviWriteResult::kSizeSkipped;
  }
  if (width_ != -1 && (width != width_ || height != height_)) return AviWriteResult::kSizeSkipped;
  if (!out_) {
    if (!Open(width, height)) {
      usable_ = false;
      return AviWriteResult::kOpenFailed;
    }
    width_ = width;
    height_ = height;
  }
  Output& out = *out_;
  if (av_frame_make_writable(out.frame.get()) < 0) {
    usable_ = false;
    failedAfterOpen_ = true;
    return AviWriteResult::kWriteFailed;
  }
  const std::uint8_t* src[4] = {pixels, nullptr, nullptr, nullptr};
  const int srcStride[4] = {strideBytes, 0, 0, 0};
  sws_scale(out.scale.get(), src, srcStride, 0, height, out.frame->data, out.frame->linesize);
  out.frame->pts = frameIndex_;
  if (!EncodeAndWrite(false)) {
    usable_ = false;
    failedAfterOpen_ = true;
    return AviWriteResult::kWriteFailed;
  }
  ++frameIndex_;
  return AviWriteResult::kWritten;
}

bool AviWriter::Close() {
  if (!out_) return !failedAfterOpen_;
  bool ok = usable_;
  if (ok) ok = EncodeAndWrite(true);
  // The index is written even after a failure: what reached the disk stays readable.
  if (av_write_trailer(out_->format.get()) < 0) ok = false;
  if (out_->format->pb != nullptr) {
    avio_flush(out_->format->pb);
    if (out_->format->pb->error != 0) ok = false;
    if (avio_closep(&out_->format->pb) < 0) ok = false;
  }
  out_.reset();
  if (!ok) failedAfterOpen_ = true;
  usable_ = false;
  return ok;
}

}  // namespace tessaly::video
