#include "shell/live_picture_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaly::shell {
namespace {

// Panes that log what reaches them; Present can be held until the test lets it go.
class LoggingPanes final : public video::FrameTarget {
 public:
  int TargetPane(int channel, int /*pictureMode*/) override { return channel; }
  bool WatermarkOn() const override { return false; }
  video::PaneAdjust Adjust(int /*pane*/) const override { return {}; }
  void Present(int pane, const video::FrameInfo& /*frame*/, const std::uint8_t* /*pixels*/,
               int /*width*/, int /*height*/, int /*strideBytes*/) override {
    if (hold) {
      entered.set_value();
      release.get_future().wait();
    }
    Log("picture " + std::to_string(pane));
  }
  void Log(const std::string& line) {
    std::lock_guard lock(mutex);
    log.push_back(line);
  }
  std::vector<std::string> Log() {
    std::lock_guard lock(mutex);
    return log;
  }

  bool hold = false;
  std::promise<void> entered;
  std::promise<void> release;
  std::mutex mutex;
  std::vector<std::string> log;
};

struct Gate {
  LoggingPanes panes;
  std::atomic<bool> closed{false};
  LivePictureGate gate{panes, [this] { return closed.load(); }};
  void Present(int pane) {
    const std::uint8_t pixel[3] = {};
    gate.Present(pane, video::FrameInfo{}, pixel, 1, 1, 3);
  }
};

TEST(LivePictureGate, PassesOnlyWhileTheSessionIsOpen) {
  Gate g;
  EXPECT_EQ(g.gate.TargetPane(3, 0), 3);
  g.Present(3);
  g.gate.PassIfOpen([&] { g.panes.Log("stamp"); });

  g.closed = true;
  EXPECT_EQ(g.gate.TargetPane(3, 0), -1);
  g.Present(4);
  g.gate.PassIfOpen([&] { g.panes.Log("late stamp"); });

  g.closed = false;  // the next session
  g.Present(5);
  EXPECT_EQ(g.panes.Log(), (std::vector<std::string>{"picture 3", "stamp", "picture 5"}));
}

TEST(LivePictureGate, DrainWaitsForAPictureThatPassedBeforeTheClose) {
  Gate g;
  g.panes.hold = true;
  std::thread source([&] { g.Present(7); });
  g.panes.entered.get_future().wait();

  // The session closes while the picture is being copied into its pane; the blanking that
  // follows the close must come after it.
  g.closed = true;
  std::thread blanking([&] {
    g.gate.Drain();
    g.panes.Log("blank");
  });
  g.panes.release.set_value();
  source.join();
  blanking.join();
  g.panes.hold = false;
  g.Present(8);
  EXPECT_EQ(g.panes.Log(), (std::vector<std::string>{"picture 7", "blank"}));
}

}  // namespace
}  // namespace tessaly::shell
