// Why a channel shows nothing: the decoder's per-channel drop report, said once per channel on
// standard error and kept for the --json report.
#pragma once

#include <array>
#include <string>

#include "video/frame_decoder.h"

namespace tessaly::cli {

// True when records of the channel arrived and none of them decoded.
bool NothingDecoded(const video::DecodeTrouble& trouble);

// "Channel 03: none of its 250 records decoded: wrong picture size for the video standard (the
// pictures are 720x288, NTSC pictures 720x240)."  `requested` is the standard asked for; a
// fixed one that does not fit the pictures gets a hint at --standard auto.
std::string DecodeTroubleLine(int channel, const video::DecodeTrouble& trouble,
                              video::VideoStandard requested);

// Says each channel's trouble once: during the run when a channel has had enough records and none
// decoded, and at the end for any channel of which none decoded.  One thread.
class DecodeTroubleNotes {
 public:
  explicit DecodeTroubleNotes(const video::FrameDecoder& decoder) : decoder_(decoder) {}
  // `final`: the run has ended, a single failed record is enough.
  void Check(bool final);

 private:
  // Records dropped, none decoded, before a channel is said to be in trouble during the run: a
  // few pictures may be dropped while a stream starts.
  static constexpr std::int64_t kDuringRunFailures = 25;
  const video::FrameDecoder& decoder_;
  std::array<bool, video::kMaxChannels> said_{};
};

}  // namespace tessaly::cli
