#include "media/recording_switch.h"

namespace tessaly::media {

bool RecordingSwitch::Toggle(bool stop, link::ViewMode mode) {
  const RecordAction action = stop ? RecordAction::kStop : RecordAction::kStart;
  if (mode == link::ViewMode::kScanDisk) return disk_.Toggle(action);
  if (!connected_.load()) return false;
  return network_.Toggle(action);
}

bool RecordingSwitch::IsRecording(link::ViewMode mode) const {
  if (mode == link::ViewMode::kScanDisk) return disk_.IsRecording();
  if (!connected_.load()) return true;
  return network_.IsRecording();
}

void RecordingSwitch::SessionEnded() {
  connected_.store(false);
  network_.Toggle(RecordAction::kStop);
}

}  // namespace tessaly::media
