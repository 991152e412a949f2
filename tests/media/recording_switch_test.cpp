#include "media/recording_switch.h"

#include <gtest/gtest.h>

#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

using link::ViewMode;

struct Recorders {
  testing::TempFolder netFolder;
  testing::TempFolder diskFolder;
  LocalRecorder network;
  LocalRecorder disk;
  RecordingSwitch control{network, disk};
  Recorders() {
    network.SetFolder(netFolder.Path());
    disk.SetFolder(diskFolder.Path());
  }
};

// The record button's sequence: ask, then toggle with the answer.
void PressRecord(RecordingSwitch& control, ViewMode mode) {
  control.Toggle(control.IsRecording(mode), mode);
}

TEST(RecordingSwitchTest, TheViewModeChoosesTheRecorder) {
  struct Case {
    ViewMode mode;
    bool connected;
    bool networkAfter;
    bool diskAfter;
    bool answerAfter;  // IsRecording(mode) after one press
  };
  const Case cases[] = {
      {ViewMode::kLive, true, true, false, true},
      {ViewMode::kPlayBack, true, true, false, true},
      {ViewMode::kFilePlay, true, true, false, true},
      {ViewMode::kScanDisk, true, false, true, true},
      {ViewMode::kScanDisk, false, false, true, true},
      // Disconnected: the button asks, hears "recording", and only shows the idle state again.
      {ViewMode::kLive, false, false, false, true},
  };
  for (const Case& c : cases) {
    Recorders r;
    r.control.SetConnected(c.connected);
    PressRecord(r.control, c.mode);
    EXPECT_EQ(r.network.IsRecording(), c.networkAfter) << static_cast<int>(c.mode);
    EXPECT_EQ(r.disk.IsRecording(), c.diskAfter) << static_cast<int>(c.mode);
    EXPECT_EQ(r.control.IsRecording(c.mode), c.answerAfter) << static_cast<int>(c.mode);
    PressRecord(r.control, c.mode);
    EXPECT_FALSE(r.network.IsRecording()) << static_cast<int>(c.mode);
    EXPECT_FALSE(r.disk.IsRecording()) << static_cast<int>(c.mode);
  }
}

TEST(RecordingSwitchTest, SessionEndClosesTheNetworkRecordingOnly) {
  Recorders r;
  r.control.SetConnected(true);
  PressRecord(r.control, ViewMode::kLive);
  PressRecord(r.control, ViewMode::kScanDisk);
  ASSERT_TRUE(r.network.IsRecording());
  ASSERT_TRUE(r.disk.IsRecording());
  r.control.SessionEnded();
  EXPECT_FALSE(r.network.IsRecording());
  EXPECT_TRUE(r.disk.IsRecording());
  EXPECT_FALSE(r.control.Connected());
}

}  // namespace
}  // namespace tessaly::media
