// The export engine: the records of one channel of one or more .dvr files, optionally within a
// time range, written as
//   - AVI: exactly as the window's AVI export writes them (the same decoder, renderer and
//     export: rate, size, caption, roll-over, chosen encoder, Microsoft Video-1 by default);
//   - MP4: the same pictures as H.264 (libx264) at the records' own times, index in front;
//   - Matroska of the records' own JPEG pictures, unscrambled and stored byte for byte, one frame
//     per record at its time: the evidence copy, not one pixel changed.
// A channel's records are those whose header names it; a two-picture record exports its left
// half in AVI and MP4 (as in the window) and is stored whole in Matroska.  Record times have
// whole seconds: the records of one second are spread evenly over it.
//
// Runs on the caller's thread and returns when done; the progress callback is told on that
// thread.  The AVI and MP4 formats stamp captions with QPainter, so a QGuiApplication must exist
// (the offscreen platform will do).  Files are untrusted: a damaged record is skipped, never
// trusted.  On any failure every output file this run created is removed: what stays behind is
// whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "video/avi/avi_export.h"

namespace tessaly::media {

enum class ExportFormat { kAvi, kMp4, kMkvMjpeg };

// The encoder of MP4 exports.
inline constexpr const char* kMp4Encoder = "libx264";

struct ExportProgress {
  std::int64_t records = 0;       // records of the channel handled so far
  std::int64_t totalRecords = 0;  // records of the channel in the range
  double percent = 0;
  double megabytesPerSecond = 0;  // record bytes read per second of wall time
};

struct ExportRequest {
  std::vector<std::string> inputs;  // .dvr files, exported in this order
  int channel = 0;                  // 0..15
  // Record times as the records give them ("YYYY/MM/DD HH:MM:SS"), both ends included; empty:
  // no limit.
  std::string fromTime;
  std::string toTime;
  ExportFormat format = ExportFormat::kAvi;
  // AVI: the libavcodec encoder (one of the AVI encoder list); empty: Microsoft Video-1.
  std::string encoder;
  bool caption = true;  // AVI and MP4: stamp the channel's caption, as the window does
  // AVI: the base name, as typed in the window's dialog: files "<output>_CH-<nn>-<seq>.avi".
  // MP4, Matroska: the file.
  std::string output;
  // AVI and MP4 picture settings (AVI_frame, AVI_fullsize, roll-over); the video standard
  // follows the records' pictures.
  video::AviExportSettings settings;
  std::function<void(const ExportProgress&)> progress;
};

enum class ExportStatus {
  kDone,
  kInputFailed,   // an input file cannot be opened or read
  kNoRecords,     // the channel has no (decodable) record in the range
  kUnknownCodec,  // the encoder is not available
  kOutputFailed,  // an output file cannot be created or written (nothing is left of it)
};

// Where a record came from.
struct RecordPlace {
  std::string file;
  std::int64_t headerOffset = 0;  // of its 16-byte header; the sync run is the 16 bytes before
  std::string timeText;
};

struct ExportResult {
  ExportStatus status = ExportStatus::kDone;
  std::string message;               // why, for any status but kDone
  std::vector<std::string> outputs;  // the files written, in order
  std::int64_t records = 0;          // records exported
  RecordPlace first;                 // the first and last record exported
  RecordPlace last;
};

ExportResult ExportRecords(const ExportRequest& request);

// "YYYY/MM/DD HH:MM:SS" (or with '-' between the date's fields, or 'T' before the time) as the
// records write it; empty when `text` is no such time.
std::string NormalizeRecordTime(const std::string& text);

}  // namespace tessaly::media
