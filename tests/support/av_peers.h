// The AV receiver's surroundings for tests and benches that feed it a stream of their own: a
// session host that is always logged on to a 16-channel unit, and an observer that runs at full
// speed and counts the frame notes.
#pragma once

#include "link/av_stream_client.h"

namespace tessaly::test_support {

class LoggedOnHost : public link::AvHost {
 public:
  bool SessionClosed() const override { return false; }
  bool LoggedOn() const override { return true; }
  int ChannelCount() const override { return 16; }
  void FirstRecord() override {}
  void StreamEnded(bool) override {}
};

class CountingObserver : public link::AvStreamObserver {
 public:
  bool Minimized() const override { return false; }
  int LiveSpeed() const override { return link::kMaxLiveSpeed; }
  void FrameNote(const char* line) override { notes += line[0] != '\0' ? 1 : 0; }
  void PaneTimeText(int, const char*) override {}
  long notes = 0;
};

}  // namespace tessaly::test_support
