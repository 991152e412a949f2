// The picture a pane shows while it has no video: the product's logo, 320 x 240.
#pragma once

#include "video/render/picture.h"

namespace tessaly::video {

inline constexpr int kBlankWidth = 320;
inline constexpr int kBlankHeight = 240;

// The logo for the configured `Language`: 0 (English) carries the English tag line under the
// name, every other language the name alone.  Needs a QGuiApplication (fonts).
Picture MakeBlankPicture(int language);

}  // namespace tessaly::video
