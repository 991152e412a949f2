// Remote control of the DVR: its pan-tilt-zoom cameras and its own recording.
//
// Every action is one kind-1, group-1 request with flag 0.  PTZ moves carry the PTZ channel
// (1-based) as their value; a preset also carries its number (1-16) in the value's upper half.
// The DVR's answers to PTZ and preset requests are not examined.  One press sends one request;
// the DVR does not expect a release.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaly::link {

enum class PtzAction { kUp, kDown, kLeft, kRight, kZoomIn, kZoomOut, kAutoPan };

inline constexpr int kPresetCount = 16;
// Pictures of the PTZ settings button: one for "no PTZ channel" and one per channel 1-16.
inline constexpr int kPtzPictureCount = 17;

std::uint8_t PtzCode(PtzAction action);
// The value of a preset request: the channel in the low half, the preset number above it.
std::uint32_t PresetValue(int ptzChannel, int preset);
// Which of the kPtzPictureCount pictures stands for ptzChannel (0: none); out of range shows none.
int PtzPictureIndex(int ptzChannel);
// The Set PTZ Channel list: noneText for "no channel", then "1" to channelCount.
std::vector<std::string> PtzChannelEntries(int channelCount, const std::string& noneText);

enum class PtzResult {
  kSent,       // the request went to the sender (which drops it while not connected)
  kNoChannel,  // no PTZ channel chosen: the operator is told, nothing is sent
  kInvalid,    // a preset number outside 1-16: nothing is sent
};

class RemoteControl {
 public:
  // (group, code, value, flag) of a kind-1 request; what the sender returns is passed back.
  using Sender = std::function<int(std::uint32_t group, std::uint32_t code, std::uint32_t value,
                                   std::uint32_t flag)>;

  RemoteControl(Sender sender, std::function<int()> ptzChannel);

  PtzResult Move(PtzAction action);
  PtzResult Preset(int preset);
  // Recording in the DVR; no logon check of its own (the sender drops requests while closed).
  int RecStart();
  int RecStop();

 private:
  PtzResult SendPtz(std::uint8_t code, std::uint32_t value);

  Sender sender_;
  std::function<int()> ptzChannel_;
};

}  // namespace tessaly::link
