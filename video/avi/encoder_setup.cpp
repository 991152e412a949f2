#include "video/avi/encoder_setup.h"

#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace tessaly::video::ffmpeg {

AVPixelFormat InputFormatFor(const AVCodec& codec) {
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

bool Supports(const AVCodec& codec, AVPixelFormat format) {
  if (codec.pix_fmts == nullptr) return false;
  for (const AVPixelFormat* p = codec.pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
    if (*p == format) return true;
  }
  return false;
}

void SetIntraOnly(AVCodecContext& ctx) {
  // Video-1 starts a key frame once its count since the last one reaches keyint_min: 0 makes
  // every frame one (its default of 25 gave a key frame every 25th).  Group-based encoders take
  // a group of one picture.
  ctx.gop_size = 1;
  ctx.keyint_min = 0;
}

}  // namespace tessaly::video::ffmpeg
