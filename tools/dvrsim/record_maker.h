// Complete AV records as the simulated DVR sends them: sixteen 0xFF bytes, the 16-byte header
// and the scrambled payload (a baseline JPEG of exactly W x H, padded to a length the header's
// length word can express).  For benchmarks and tests of the client that need real records
// without a running simulator; link tessaly_dvrsim.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/dvrsim/frame_format.h"
#include "tools/dvrsim/test_picture.h"

namespace tessaly::dvrsim {

struct RecordParams {
  int channel = 0;         // 0..15
  int resolutionCode = 0;  // 0 = 720, 1 = 640, 2 = 368, 3 = 320 pixels wide
  VideoStandard standard = VideoStandard::kNtsc;
  ClockFields time;       // header time and the clock in the picture
  int sweepPosition = 0;  // position of the moving block, 0..kSweepPositions-1
  int pictureMode = 0;    // 0/1 one channel, 3 two channels side by side
  int partner = -1;       // right-hand channel in mode 3
  bool oddField = false;
  bool eventA = false;
  bool eventB = false;
  bool eventC = false;
};

// Keeps the encoded pictures between calls; cheap after the first record of each picture.
class RecordMaker {
 public:
  // Appends one record to `out`; returns the payload length L, or -1 on failure.
  int Append(const RecordParams& params, std::vector<std::uint8_t>& out);

 private:
  TestPictureSource pictures_;
  std::vector<std::uint8_t> jpeg_;
};

// One complete record (empty on failure).
std::vector<std::uint8_t> MakeRecord(int channel, int resolutionCode, VideoStandard standard,
                                     const ClockFields& time);

}  // namespace tessaly::dvrsim
