// Baseline JPEG with a restart marker after every MCU row, so that rows of pictures encoded with
// the same size and tables can be spliced into one valid picture without encoding again.  The
// simulator uses it to put the live clock strip on pre-encoded channel pictures.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessaly::dvrsim {

// Rows are 16 pixels high (4:2:0 sampling); every picture size the DVR uses is a multiple.
inline constexpr int kMcuRowPixels = 16;

struct JpegRows {
  std::vector<std::uint8_t> header;             // SOI up to and including the scan header
  std::vector<std::vector<std::uint8_t>> rows;  // entropy-coded data of each MCU row
};

// Encodes `rgb` (width * height * 3 bytes, top row first).  Returns 1 on success, 0 on failure.
int EncodeJpegRows(std::span<const std::uint8_t> rgb, int width, int height, int quality,
                   JpegRows& out);

// Appends header, the rows (each followed by its restart marker but the last) and EOI.
void JoinJpegRows(std::span<const std::uint8_t> header,
                  std::span<const std::vector<std::uint8_t>* const> rows,
                  std::vector<std::uint8_t>& out);

}  // namespace tessaly::dvrsim
