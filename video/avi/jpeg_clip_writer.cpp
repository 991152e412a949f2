#include "video/avi/jpeg_clip_writer.h"

#include <unistd.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "video/avi/ffmpeg_handles.h"
#include "video/avi/output_file.h"

namespace tessaly::video {

struct JpegClipWriter::Output {
  ffmpeg::FormatPtr format;
  ffmpeg::PacketPtr packet;
  AVStream* stream = nullptr;  // owned by `format`
};

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;

}  // namespace

bool JpegDimensions(const std::uint8_t* jpeg, std::size_t length, int& width, int& height) {
  if (jpeg == nullptr || length < 4 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) return false;
  std::size_t at = 2;
  // Segments: FF, type, two length bytes (counting themselves), content.  Every length is
  // checked against the bytes there are.
  while (at + 4 <= length) {
    if (jpeg[at] != kMarker) return false;
    const std::uint8_t type = jpeg[at + 1];
    if (type == kMarker) {  // fill byte
      ++at;
      continue;
    }
    const std::size_t segment = static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (segment < 2 || at + 2 + segment > length) return false;
    // Start-of-frame markers C0..CF except C4 (tables), C8 (reserved) and CC (arithmetic tables).
    if (type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC) {
      if (segment < 7) return false;
      height = jpeg[at + 5] << 8 | jpeg[at + 6];
      width = jpeg[at + 7] << 8 | jpeg[at + 8];
      return width > 0 && height > 0;
    }
    if (type == 0xDA || type == kEndOfImage) return false;  // picture data before a frame header
    at += 2 + segment;
  }
  return false;
}

std::size_t JpegStreamLength(const std::uint8_t* jpeg, std::size_t length) {
  if (jpeg == nullptr) return 0;
  for (std::size_t end = length; end >= 2; --end) {
    if (jpeg[end - 2] == kMarker && jpeg[end - 1] == kEndOfImage) return end;
  }
  return length;
}

JpegClipWriter::JpegClipWriter(std::string fileName) : fileName_(std::move(fileName)) {}

JpegClipWriter::~JpegClipWriter() {
  Close();
}

bool JpegClipWriter::Open(int width, int height) {
  auto out = std::make_unique<Output>();
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "matroska", fileName_.c_str()) < 0 || !raw) {
    return false;
  }
  out->format.reset(raw);
  out->packet.reset(av_packet_alloc());
  out->stream = avformat_new_stream(out->format.get(), nullptr);
  if (!out->packet || out->stream == nullptr) return false;
  AVCodecParameters& par = *out->stream->codecpar;
  par.codec_type = AVMEDIA_TYPE_VIDEO;
  par.codec_id = AV_CODEC_ID_MJPEG;
  par.width = width;
  par.height = height;
  out->stream->time_base = AVRational{1, 1000};

  // Camera footage: owner-only (0600, or tighter by the umask); the muxer keeps the mode.
  const int fd = CreateOwnerOnly(fileName_);
  if (fd < 0) return false;
  ::close(fd);
  if (avio_open(&out->format->pb, fileName_.c_str(), AVIO_FLAG_WRITE) < 0) {
    RemoveRegularFile(fileName_);
    return false;
  }
  if (avformat_write_header(out->format.get(), nullptr) < 0) {
    avio_closep(&out->format->pb);
    RemoveRegularFile(fileName_);
    return false;
  }
  out_ = std::move(out);
  return true;
}

JpegClipResult JpegClipWriter::WritePicture(const std::uint8_t* jpeg, std::size_t length,
                                            std::int64_t timeMs) {
  if (!usable_) return JpegClipResult::kIgnored;
  int width = 0;
  int height = 0;
  if (!JpegDimensions(jpeg, length, width, height)) return JpegClipResult::kSizeSkipped;
  if (width_ != -1 && (width != width_ || height != height_)) return JpegClipResult::kSizeSkipped;
  if (!out_) {
    if (!Open(width, height)) {
      usable_ = false;
      return JpegClipResult::kOpenFailed;
    }
    width_ = width;
    height_ = height;
  }
  Output& out = *out_;
  AVPacket& pkt = *out.packet;
  if (av_new_packet(&pkt, static_cast<int>(length)) < 0) {
    usable_ = false;
    failed_ = true;
    return JpegClipResult::kWriteFailed;
  }
  std::copy(jpeg, jpeg + length, pkt.data);
  const std::int64_t pts =
      lastTimeMs_ < 0 ? std::max<std::int64_t>(timeMs, 0) : std::max(timeMs, lastTimeMs_ + 1);
  lastTimeMs_ = pts;
  pkt.pts = pts;
  pkt.dts = pts;
  pkt.stream_index = out.stream->index;
  pkt.flags |= AV_PKT_FLAG_KEY;
  av_packet_rescale_ts(&pkt, AVRational{1, 1000}, out.stream->time_base);
  const bool written = av_write_frame(out.format.get(), &pkt) >= 0 && out.format->pb->error == 0;
  av_packet_unref(&pkt);
  if (!written) {
    usable_ = false;
    failed_ = true;
    return JpegClipResult::kWriteFailed;
  }
  ++pictures_;
  return JpegClipResult::kWritten;
}

bool JpegClipWriter::Close() {
  if (!out_) return !failed_;
  bool ok = !failed_;
  if (av_write_trailer(out_->format.get()) < 0) ok = false;
  if (out_->format->pb != nullptr) {
    avio_flush(out_->format->pb);
    if (out_->format->pb->error != 0) ok = false;
    if (avio_closep(&out_->format->pb) < 0) ok = false;
  }
  out_.reset();
  if (!ok) failed_ = true;
  usable_ = false;
  if (pictures_ == 0) RemoveRegularFile(fileName_);
  return ok;
}

}  // namespace tessaly::video
