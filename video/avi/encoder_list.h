// The video encoders an AVI export can use: the installed libavcodec encoders that the AVI
// muxer can carry and that open for the 24-bit test picture. The settings dialog shows them by
// their long names.  A profile names the chosen encoder by its identity in `AVI_codec` (name and
// FourCC); the list position it also keeps (`AVI_fccsel`) only says that a choice was made, since
// another FFmpeg build orders the list differently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::video {

struct EncoderInfo {
  std::string name;         // libavcodec encoder name ("msvideo1"); what the compressor table keeps
  std::string description;  // long name shown in the list ("Microsoft Video-1")
  std::uint32_t fourcc = 0;  // AVI stream handler from the muxer's tag table, first byte lowest
};

// Size of the test picture every listed encoder must accept (the blank logo's size).
inline constexpr int kEncoderTestWidth = 320;
inline constexpr int kEncoderTestHeight = 240;

// Enumerates the encoders afresh: every non-hardware, non-experimental video encoder whose codec
// the AVI muxer accepts and which opens for a width × height picture in a pixel format it
// supports (the one closest to packed 24-bit BGR). Order is libavcodec's. libavcodec's own
// messages from the trial openings are suppressed.
std::vector<EncoderInfo> EnumerateAviEncoders(int width = kEncoderTestWidth,
                                              int height = kEncoderTestHeight);

// The list for the test picture, enumerated once per process (thread-safe) and then reused.
// The first call takes a few hundred milliseconds (every encoder compresses one picture).
const std::vector<EncoderInfo>& AviEncoders();
// Starts that enumeration on a worker thread, so that the first AviEncoders() on the GUI
// thread finds the list ready (or waits only for the rest). Calling it again does nothing.
void StartAviEncoderScan();

// True when this FFmpeg build has a video encoder named `name` ("libx264").
bool HasVideoEncoder(std::string_view name);

// Position of the encoder named `name` in `list`, or -1.
int FindEncoder(const std::vector<EncoderInfo>& list, std::string_view name);

// "msvideo1 MSVC": the encoder's name and FourCC, as a profile keeps the choice.
std::string EncoderIdentity(const EncoderInfo& info);

// The entry a profile's `AVI_codec` names: by identity, or by name or long name alone (profiles
// written before identities were kept).  An empty or unknown text gives the default, Microsoft
// Video-1, wherever the list puts it; without that encoder the first entry; -1 for an empty list.
int ChosenEncoderIndex(const std::vector<EncoderInfo>& list, std::string_view storedCodec);

// Four-character code as text ("MSVC"); non-printable bytes become '.'.
std::string FourccText(std::uint32_t fourcc);

}  // namespace tessaly::video
