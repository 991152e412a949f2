// Fakes for the layout's two seams: the panes it resets and the command connection it asks to
// select the transfer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "video/split_layout.h"

namespace tessaly::video::testing {

struct SentCommand {
  std::uint32_t group = 0;
  std::uint32_t code = 0;
  std::uint32_t value = 0;
  std::uint32_t flag = 0;
  friend bool operator==(const SentCommand&, const SentCommand&) = default;
};

class RecordingCommands final : public CommandSink {
 public:
  int SendCommand(std::uint32_t group, std::uint32_t code, std::uint32_t value,
                  std::uint32_t flag) override {
    sent.push_back({group, code, value, flag});
    return 1;
  }
  std::vector<SentCommand> sent;
};

class RecordingPanes final : public LayoutPanes {
 public:
  RecordingPanes() {
    for (int i = 0; i < kPaneCount; ++i) channel[static_cast<std::size_t>(i)] = i;
  }
  void BlankAllPictures() override { ++blankings; }
  void ResetPaneTexts(int pane, const std::string& text) override {
    title[static_cast<std::size_t>(pane)] = text;
    channel[static_cast<std::size_t>(pane)] = pane;
  }
  void SetPaneChannel(int pane, int value) override {
    channel[static_cast<std::size_t>(pane)] = value;
  }
  int PanePictureMode(int pane) const override {
    return pictureMode[static_cast<std::size_t>(pane)];
  }
  void RouteChanged(const RouteState& value) override { route = value; }
  void RepaintAllPanes() override { ++repaints; }

  int blankings = 0;
  int repaints = 0;
  std::array<std::string, kPaneCount> title{};
  std::array<int, kPaneCount> channel{};
  std::array<int, kPaneCount> pictureMode{};
  RouteState route;
};

}  // namespace tessaly::video::testing
