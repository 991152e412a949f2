#include "decode_trouble.h"

#include <cstdio>

namespace tessaly::cli {

namespace {

const char* StandardName(int height) {
  return height == video::kPalHeight ? "PAL" : "NTSC";
}

}  // namespace

bool NothingDecoded(const video::DecodeTrouble& trouble) {
  return trouble.failed > 0 && trouble.shown == 0;
}

std::string DecodeTroubleLine(int channel, const video::DecodeTrouble& t,
                              video::VideoStandard requested) {
  char text[320];
  int n = std::snprintf(text, sizeof text, "Channel %02d: none of its %lld records decoded: %s",
                        channel + 1, static_cast<long long>(t.failed),
                        video::DisplayResultText(t.lastFailure));
  if (t.lastFailure == video::DisplayResult::kWrongSize && n > 0 &&
      static_cast<std::size_t>(n) < sizeof text) {
    const auto left = sizeof text - static_cast<std::size_t>(n);
    if (t.expectedHeight > 0) {
      n += std::snprintf(text + n, left, " (the pictures are %dx%d, %s pictures %dx%d)",
                         t.pictureWidth, t.pictureHeight, StandardName(t.expectedHeight),
                         t.expectedWidth, t.expectedHeight);
    } else {
      n += std::snprintf(text + n, left, " (the pictures are %dx%d, neither %dx%d nor %dx%d)",
                         t.pictureWidth, t.pictureHeight, t.expectedWidth, video::kNtscHeight,
                         t.expectedWidth, video::kPalHeight);
    }
    const bool otherStandard =
        t.pictureWidth == t.expectedWidth &&
        (t.pictureHeight == video::kNtscHeight || t.pictureHeight == video::kPalHeight);
    if (requested != video::VideoStandard::kAuto && otherStandard && n > 0 &&
        static_cast<std::size_t>(n) < sizeof text) {
      std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                    "; --standard %s or auto decodes them",
                    t.pictureHeight == video::kPalHeight ? "pal" : "ntsc");
    }
  }
  std::string line = text;
  line += '.';
  return line;
}

void DecodeTroubleNotes::Check(bool final) {
  for (int ch = 0; ch < video::kMaxChannels; ++ch) {
    if (said_[static_cast<std::size_t>(ch)]) continue;
    const video::DecodeTrouble t = decoder_.Trouble(ch);
    if (!NothingDecoded(t) || (!final && t.failed < kDuringRunFailures)) continue;
    said_[static_cast<std::size_t>(ch)] = true;
    std::fprintf(stderr, "%s\n", DecodeTroubleLine(ch, t, decoder_.RequestedStandard()).c_str());
  }
}

}  // namespace tessaly::cli
