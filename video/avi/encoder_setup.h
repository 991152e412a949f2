// How every encoder of this module is set up, shared by the encoder list's trial and the
// writers, so that what the list promises is what a file gets.  Private to video/avi.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tessaly::video::ffmpeg {

// The encoder's input format closest to packed 24-bit BGR among those libswscale can produce in
// memory, or AV_PIX_FMT_NONE.  An encoder without a list is asked to take BGR24 itself.
AVPixelFormat InputFormatFor(const AVCodec& codec);

// True when the encoder lists `format` among its inputs.
bool Supports(const AVCodec& codec, AVPixelFormat format);

// Every frame a key frame: each sample of an AVI file is indexed as one, and a file cut short by
// a full disk stays playable up to its last frame.  Encoders read this from different fields
// (a group size of 1, no minimum key interval); the writers also mark each picture as intra.
void SetIntraOnly(AVCodecContext& ctx);

}  // namespace tessaly::video::ffmpeg
