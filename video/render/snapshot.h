// A pane's picture as the operator saves or prints it: resampled to the standard size of the video
// standard, the pane's caption stamped in (snapshots only), and written as a JFIF JPEG file.
//
// Plain functions on values; any thread.  Nothing here touches the pane itself: the caller takes
// the pane's picture and texts (ChannelRenderer::Snapshot) and hands them in.
#pragma once

#include <QSize>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "video/render/picture.h"

namespace tessaly::video {

// JPEG settings of a saved snapshot: baseline (sequential), three components, 96 dpi.
constexpr int kSnapshotJpegQuality = 90;
constexpr int kSnapshotDensityDpi = 96;
// Pictures up to this width are saved and printed at the small size.
constexpr int kSnapshotSmallMaxWidth = 600;

// The standard size for a picture `sourceWidth` pixels wide: 320 x 240 (NTSC, aviFormat 0) or
// 320 x 288 (PAL, any other value) up to 600 pixels, else 720 x 480 or 720 x 576.
QSize StandardPictureSize(int sourceWidth, int aviFormat);

// `pane` resampled (nearest neighbour) to its standard size.  Invalid for an invalid source.
Picture ResampleToStandard(const Picture& pane, int aviFormat);

// The saved picture of a pane: resampled to its standard size, the caption "title timeText"
// stamped in.  Invalid for an invalid source.
Picture MakeSnapshotPicture(const Picture& pane, std::string_view title, std::string_view timeText,
                            int aviFormat);

// The picture as a JFIF JPEG stream: quality `quality`, 4:2:0, sequential, density 96 x 96 dpi.
// Empty when the picture is invalid or the encoder fails.
std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, int quality = kSnapshotJpegQuality);

// Writes EncodeJpeg's stream to `path` (UTF-8), replacing any file there.  A stream that cannot
// be made, a file that cannot be created and a short write all return false with the reason in
// `error` (when not null); a partly written file is removed.
bool WriteJpegFile(const Picture& picture, const std::string& path, std::string* error = nullptr);

// The proposed file name for saving pane `pane` (0-based): "image_01.jpg" for pane 0, whatever
// channel it shows.
std::string SnapshotFileName(int pane);
// The proposed name when all panes are saved.
inline constexpr std::string_view kSnapshotAllFileName = "image";
// The file of pane `pane` when all are saved under `chosen`: the chosen path as it stands with
// "_01.jpg" etc. appended (a chosen "image.jpg" gives "image.jpg_01.jpg").
std::string SnapshotAllPath(std::string_view chosen, int pane);

}  // namespace tessaly::video
