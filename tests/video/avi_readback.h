// What the AVI tests read back from a written file with libavformat and libavcodec, and a
// scratch folder for the files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace tessaly::video::testing {

struct AviContents {
  int frames = 0;  // video packets
  int width = 0;
  int height = 0;
  AVCodecID codec = AV_CODEC_ID_NONE;
  std::uint32_t fourcc = 0;
  AVRational timeBase{0, 1};
  // The first frame decoded to packed BGR, top row first (width * 3 bytes a row).
  std::vector<std::uint8_t> firstFrame;
};

inline std::optional<AviContents> ReadAvi(const std::string& path) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return std::nullopt;
  std::optional<AviContents> result;
  if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams == 1 &&
      ctx->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    const AVCodecParameters& par = *ctx->streams[0]->codecpar;
    AviContents c;
    c.width = par.width;
    c.height = par.height;
    c.codec = par.codec_id;
    c.fourcc = par.codec_tag;
    c.timeBase = ctx->streams[0]->time_base;
    const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
    AVCodecContext* dec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    bool decoderOpen = dec != nullptr && avcodec_parameters_to_context(dec, &par) >= 0 &&
                       avcodec_open2(dec, decoder, nullptr) == 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
      if (pkt->stream_index == 0) {
        ++c.frames;
        if (decoderOpen && c.firstFrame.empty() && avcodec_send_packet(dec, pkt) == 0 &&
            avcodec_receive_frame(dec, frame) == 0) {
          c.firstFrame.resize(static_cast<std::size_t>(frame->width) * frame->height * 3);
          SwsContext* sws = sws_getContext(
              frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
              frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
          std::uint8_t* dst[4] = {c.firstFrame.data(), nullptr, nullptr, nullptr};
          const int dstStride[4] = {frame->width * 3, 0, 0, 0};
          sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
          sws_freeContext(sws);
        }
      }
      av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    result = c;
  }
  avformat_close_input(&ctx);
  return result;
}

inline std::uint32_t Fourcc(const char (&text)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-avi-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tessaly::video::testing
