#include "video/avi/avi_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "video/avi/encoder_setup.h"
#include "video/avi/ffmpeg_handles.h"
#include "video/avi/output_file.h"

namespace tessaly::video {

namespace {

// Bytes the muxer adds to a packet in the file (chunk id, length, padding), and what the index
// written at the close takes per frame: an AVI index entry is 16 bytes, an MP4 sample's table
// entries somewhat more.
constexpr std::int64_t kChunkOverheadBytes = 16;
constexpr std::int64_t kIndexBytesPerFrame = 32;
// Room for the index headers and the header rewritten at the close.
constexpr std::int64_t kTrailerSlackBytes = 64 * 1024;
// From the information level (32) to the verbose one (40).
constexpr int kQuietLogOffset = 8;

void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct AviWriter::Output {
  ~Output() { CloseDescriptor(reserveFd); }
  ffmpeg::FormatPtr format;
  ffmpeg::CodecContextPtr codec;
  ffmpeg::FramePtr frame;
  ffmpeg::PacketPtr packet;
  ffmpeg::ScalePtr scale;
  AVStream* stream = nullptr;  // owned by `format`
  // The same file, kept open to reserve its blocks ahead of the muxer; -1 when the file system
  // cannot reserve.
  int reserveFd = -1;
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
  const bool mp4 = container_ == VideoContainer::kMp4;
  AVPixelFormat inputFormat = ffmpeg::InputFormatFor(*codec);
  // What players of shared clips decode everywhere: 4:2:0 (an H.264 4:4:4 stream plays in few).
  if (mp4 && ffmpeg::Supports(*codec, AV_PIX_FMT_YUV420P)) inputFormat = AV_PIX_FMT_YUV420P;
  if (inputFormat == AV_PIX_FMT_NONE) return false;

  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, mp4 ? "mp4" : "avi", fileName_.c_str()) < 0 ||
      !raw) {
    return false;
  }
  out->format.reset(raw);
  out->codec.reset(avcodec_alloc_context3(codec));
  out->frame.reset(av_frame_alloc());
  out->packet.reset(av_packet_alloc());
  if (!out->codec || !out->frame || !out->packet) return false;

  AVCodecContext& c = *out->codec;
  // Encoder libraries report their statistics at the information level on every file; one level
  // down they stay quiet, while warnings and errors still show.
  c.log_level_offset = kQuietLogOffset;
  c.width = width;
  c.height = height;
  c.pix_fmt = inputFormat;
  c.framerate = AVRational{frameRate_, 1};
  if (mp4) {
    // Each frame carries its record's time in milliseconds; a key frame every two seconds' worth
    // of frames, no reordering, so that presentation and decoding order are the records' order.
    c.time_base = AVRational{1, 1000};
    c.gop_size = 2 * frameRate_;
    c.max_b_frames = 0;
  } else {
    c.time_base = AVRational{1, frameRate_};
    ffmpeg::SetIntraOnly(c);
  }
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

  // Exports are camera footage: the file is created owner-only (0600, or tighter by the umask)
  // before the muxer opens it, which keeps an existing file's mode.
  out->reserveFd = CreateOwnerOnly(fileName_);
  if (out->reserveFd < 0) return false;
  if (avio_open(&out->format->pb, fileName_.c_str(), AVIO_FLAG_WRITE) < 0) {
    RemoveRegularFile(fileName_);
    return false;
  }
  AVDictionary* options = nullptr;
  // The index goes in front of the frames at the close: a shared clip starts playing while it
  // is still arriving.
  if (mp4) av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(out->format.get(), &options);
  av_dict_free(&options);
  if (header < 0) {
    // A file without a header is no clip: it does not stay behind looking like one (only a
    // regular file is removed; the name may be a device).
    avio_closep(&out->format->pb);
    RemoveRegularFile(fileName_);
    return false;
  }
  out_ = std::move(out);
  return true;
}

bool AviWriter::Reserve(std::int64_t packetBytes) {
  Output& out = *out_;
  if (out.reserveFd < 0 || out.format->pb == nullptr) return true;
  // Blocks for this packet and for the index of every frame so far are taken before the packet
  // is written: on a full disk the frame is refused whole, and the index still fits, so the file
  // ends complete with the frames before it.
  const std::int64_t at = avio_tell(out.format->pb);
  const std::int64_t length = packetBytes + kChunkOverheadBytes +
                              kIndexBytesPerFrame * (packetsWritten_ + 1) + kTrailerSlackBytes;
  int rc = -1;
  do {
    rc = ::fallocate(out.reserveFd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at),
                     static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return true;
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == ENODEV) {
    // This file system (or device) cannot reserve: writes fail where they fail.
    CloseDescriptor(out.reserveFd);
    return true;
  }
  return false;
}

bool AviWriter::EncodeAndWrite(bool flush) {
  Output& out = *out_;
  if (avcodec_send_frame(out.codec.get(), flush ? nullptr : out.frame.get()) < 0) return false;
  for (;;) {
    const int rc = avcodec_receive_packet(out.codec.get(), out.packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) return false;
    const std::int64_t size = out.packet->size;
    if (!Reserve(size)) {
      av_packet_unref(out.packet.get());
      return false;
    }
    av_packet_rescale_ts(out.packet.get(), out.codec->time_base, out.stream->time_base);
    out.packet->stream_index = out.stream->index;
    // av_write_frame takes the packet's data and leaves it blank.
    if (av_write_frame(out.format.get(), out.packet.get()) < 0) return false;
    bytesWritten_ += size;
    ++packetsWritten_;
  }
  // Buffered bytes reach the file later: an I/O error (a full disk) shows up here, a few frames
  // after the frame that filled the buffer.
  return out.format->pb == nullptr || out.format->pb->error == 0;
}

void AviWriter::SetContainer(VideoContainer container) {
  if (!out_) container_ = container;
}

AviWriteResult AviWriter::WriteFrame(const std::uint8_t* pixels, int width, int height,
                                     int strideBytes, std::int64_t timeMs) {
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
  if (container_ == VideoContainer::kMp4) {
    // Strictly rising, whatever the records' clock did.
    out.frame->pts =
        lastTimeMs_ < 0 ? std::max<std::int64_t>(timeMs, 0) : std::max(timeMs, lastTimeMs_ + 1);
    lastTimeMs_ = out.frame->pts;
    out.frame->pict_type = AV_PICTURE_TYPE_NONE;
  } else {
    out.frame->pts = frameIndex_;
    out.frame->pict_type = AV_PICTURE_TYPE_I;
  }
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
  if (out_->reserveFd >= 0) {
    // Blocks reserved past the end are given back.
    struct stat st {};
    if (::fstat(out_->reserveFd, &st) == 0) (void)::ftruncate(out_->reserveFd, st.st_size);
  }
  out_.reset();
  // A file that holds no frame is no clip: it does not stay behind looking like one.
  if (packetsWritten_ == 0) RemoveRegularFile(fileName_);
  if (!ok) failedAfterOpen_ = true;
  usable_ = false;
  return ok;
}

}  // namespace tessaly::video
