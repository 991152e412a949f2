#include "tools/dvrsim/jpeg_rows.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// After <cstdio>: jpeglib.h uses FILE without including it.
#include <jpeglib.h>

namespace tessaly::dvrsim {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr /*info*/) {}

// Splits the encoder's output at the scan header and at every restart marker.
int SplitRows(const std::uint8_t* data, std::size_t size, JpegRows& out) {
  std::size_t pos = 2;  // after SOI
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF) return 0;
    const std::uint8_t marker = data[pos + 1];
    const std::size_t length = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
    pos += 2 + length;
    if (marker == 0xDA) break;
  }
  if (pos > size) return 0;
  out.header.assign(data, data + pos);
  out.rows.clear();
  out.rows.emplace_back();
  while (pos + 1 < size) {
    if (data[pos] == 0xFF && data[pos + 1] >= 0xD0 && data[pos + 1] <= 0xD7) {
      out.rows.emplace_back();
      pos += 2;
    } else if (data[pos] == 0xFF && data[pos + 1] == 0xD9) {
      return 1;
    } else if (data[pos] == 0xFF && data[pos + 1] == 0x00) {
      out.rows.back().push_back(0xFF);
      out.rows.back().push_back(0x00);
      pos += 2;
    } else {
      out.rows.back().push_back(data[pos]);
      ++pos;
    }
  }
  return 0;
}

}  // namespace

int EncodeJpegRows(std::span<const std::uint8_t> rgb, int width, int height, int quality,
                   JpegRows& out) {
  if (width <= 0 || height <= 0 || height % kMcuRowPixels != 0 ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return 0;
  }
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  errors.base.output_message = IgnoreJpegMessage;
  unsigned char* buffer = nullptr;
  unsigned long bufferSize = 0;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return 0;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &bufferSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Fixed tables and sampling keep the rows of different pictures interchangeable.
  info.optimize_coding = FALSE;
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 2;
  info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
  info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
  info.restart_in_rows = 1;
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    // libjpeg takes non-const row pointers but does not write through them.
    auto* row = const_cast<JSAMPLE*>(rgb.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const int ok = SplitRows(buffer, bufferSize, out);
  std::free(buffer);
  if (ok && out.rows.size() != static_cast<std::size_t>(height / kMcuRowPixels)) return 0;
  return ok;
}

void JoinJpegRows(std::span<const std::uint8_t> header,
                  std::span<const std::vector<std::uint8_t>* const> rows,
                  std::vector<std::uint8_t>& out) {
  out.insert(out.end(), header.begin(), header.end());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out.insert(out.end(), rows[i]->begin(), rows[i]->end());
    if (i + 1 < rows.size()) {
      out.push_back(0xFF);
      out.push_back(static_cast<std::uint8_t>(0xD0 + i % 8));
    }
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
}

}  // namespace tessaly::dvrsim
