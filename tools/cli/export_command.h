// `tessaly-cli export FILE.dvr... --channel N [--from TIME] [--to TIME]
//  [--format avi|mp4|mkv-mjpeg] [--codec NAME] [--caption|--no-caption] [--out FILE]
//  [--manifest FILE] [--json]`: one channel of recordings as files to hand on, on the export
// engine the window's AVI export runs on.
//
// Exit codes (exit_codes.h): 0 done, 1 options that make no sense, 10 an input file cannot be
// opened or read, 11 the channel has no records in the range, 12 the codec is not available (an
// --codec the AVI encoder list lacks, or no libx264 for mp4), 13 an output file cannot be created
// or written (nothing of it is left), 14 the export is complete but its manifest cannot be
// written.
#pragma once

#include <string>
#include <vector>

namespace tessaly::cli {

struct ExportOptions {
  std::vector<std::string> inputs;  // .dvr files, exported in this order
  int channel = 0;                  // 1..16, as the cameras are numbered
  // "YYYY/MM/DD HH:MM:SS" or "YYYY-MM-DD HH:MM:SS" (or with 'T'), both ends included; empty:
  // no limit.
  std::string from;
  std::string to;
  std::string format = "avi";  // avi, mp4 or mkv-mjpeg
  std::string codec;           // avi: a libavcodec encoder name; empty: msvideo1 (MSVC)
  bool caption = true;
  // avi: the base name (files <out>_CH-<nn>-<seq>.avi); mp4, mkv-mjpeg: the file.  Empty: beside
  // the first input, named after it and the channel.
  std::string out;
  std::string manifest;   // empty: none
  bool json = false;      // the result as one JSON object on standard output
  int aviFrame = 15;      // AVI_frame: the AVI file's rate is half of it
  bool fullSize = false;  // AVI_fullsize
};

int RunExport(const ExportOptions& options);

}  // namespace tessaly::cli
