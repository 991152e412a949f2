#include "link/remote_control.h"

#include <utility>

#include "link/command_packet.h"

namespace tessaly::link {

namespace {
constexpr std::uint32_t kControlGroup = 1;
}  // namespace

std::uint8_t PtzCode(PtzAction action) {
  switch (action) {
    case PtzAction::kUp:
      return code::kPtzUp;
    case PtzAction::kDown:
      return code::kPtzDown;
    case PtzAction::kLeft:
      return code::kPtzLeft;
    case PtzAction::kRight:
      return code::kPtzRight;
    case PtzAction::kZoomIn:
      return code::kZoomIn;
    case PtzAction::kZoomOut:
      return code::kZoomOut;
    case PtzAction::kAutoPan:
      return code::kAutoPan;
  }
  return code::kPtzUp;
}

std::uint32_t PresetValue(int ptzChannel, int preset) {
  return static_cast<std::uint32_t>(ptzChannel) + static_cast<std::uint32_t>(preset) * 65536U;
}

int PtzPictureIndex(int ptzChannel) {
  return ptzChannel >= 1 && ptzChannel < kPtzPictureCount ? ptzChannel : 0;
}

std::vector<std::string> PtzChannelEntries(int channelCount, const std::string& noneText) {
  std::vector<std::string> entries{noneText};
  for (int channel = 1; channel <= channelCount && channel < kPtzPictureCount; ++channel) {
    entries.push_back(std::to_string(channel));
  }
  return entries;
}

RemoteControl::RemoteControl(Sender sender, std::function<int()> ptzChannel)
    : sender_(std::move(sender)), ptzChannel_(std::move(ptzChannel)) {}

PtzResult RemoteControl::SendPtz(std::uint8_t requestCode, std::uint32_t value) {
  sender_(kControlGroup, requestCode, value, 0);
  return PtzResult::kSent;
}

PtzResult RemoteControl::Move(PtzAction action) {
  const int channel = ptzChannel_();
  if (channel == 0) return PtzResult::kNoChannel;
  return SendPtz(PtzCode(action), static_cast<std::uint32_t>(channel));
}

PtzResult RemoteControl::Preset(int preset) {
  const int channel = ptzChannel_();
  if (channel == 0) return PtzResult::kNoChannel;
  if (preset < 1 || preset > kPresetCount) return PtzResult::kInvalid;
  return SendPtz(code::kPreset, PresetValue(channel, preset));
}

int RemoteControl::RecStart() {
  return sender_(kControlGroup, code::kRecStart, 0, 0);
}

int RemoteControl::RecStop() {
  return sender_(kControlGroup, code::kRecStop, 0, 0);
}

}  // namespace tessaly::link
