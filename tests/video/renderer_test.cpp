#include "video/render/channel_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frame_records.h"
#include "layout_fakes.h"
#include "render_fixtures.h"
#include "video/frame_decoder.h"

namespace tessaly::video {
namespace {

using testing::BottomUpBlock;
using testing::PixelAt;

// A decoded NTSC picture of the widest resolution, after the decoder's crop.
constexpr int kWidth = 700;
constexpr int kHeight = 220;
constexpr int kHalf = kWidth / 2;
constexpr LinkFlags kLoggedOn{true, false};

// Renderer, layout and a real header parser, wired as the main window wires them.
struct Rig {
  explicit Rig(int channelCount = 16)
      : renderer(blank, channelCount, &repaints), layout(renderer, commands, channelCount) {
    decoder.SetChannelCount(channelCount);
    layout.SetLayout(InitialLayout(channelCount), -1, Notify::kYes, {});
    repaints.Clear();
  }

  // The header's fields as the decoder's parser and parity tracking leave them.
  FrameInfo Parse(int channel, bool oddField, int pictureMode) {
    testing::HeaderFields fields;
    fields.channel = channel;
    fields.oddField = oddField;
    fields.pictureMode = pictureMode;
    const std::vector<std::uint8_t> header = testing::MakeHeader(fields);
    EXPECT_TRUE(decoder.ParseHeader(header.data()));
    return decoder.Info();
  }

  // Routes and presents one record as DisplayFrame does after its crop: the picture is a window
  // into the decoder's wider and taller output, whose border (0xEE) must never reach a pane.
  // The pane, or -1.
  int Show(const FrameInfo& frame, int tag) {
    const int pane = renderer.TargetPane(frame.channel, frame.pictureMode);
    if (pane < 0) return -1;
    const std::vector<std::uint8_t> block = BottomUpBlock(kWidth, kHeight, tag);
    constexpr std::size_t kRowBytes = std::size_t{kWidth} * 3;
    constexpr std::size_t kStride = std::size_t{kWidth + 2 * kCropBorder} * 3;
    constexpr std::size_t kOrigin = kCropBorder * kStride + kCropBorder * 3;
    output.assign(kStride * (kHeight + 2 * kCropBorder), 0xEE);
    for (std::size_t row = 0; row < kHeight; ++row) {
      std::memcpy(output.data() + kOrigin + row * kStride, block.data() + row * kRowBytes,
                  kRowBytes);
    }
    renderer.Present(pane, frame, output.data() + kOrigin, kWidth, kHeight,
                     static_cast<int>(kStride));
    return pane;
  }
  // A record of channel 0 that is always shown: the parity tracking starts afresh.
  void ShowFresh(int tag) {
    decoder.ResetTracking();
    EXPECT_EQ(Show(0, false, 0, tag), 0);
  }
  int Show(int channel, bool oddField, int pictureMode, int tag) {
    return Show(Parse(channel, oddField, pictureMode), tag);
  }

  testing::RecordingRepaints repaints;
  Picture blank = testing::SolidPicture(320, 240, QColor(1, 2, 3));
  ChannelRenderer renderer;
  testing::RecordingCommands commands;
  SplitLayout layout;
  FrameDecoder decoder;
  std::vector<std::uint8_t> output;
};

TEST(FieldFilter, AlternatingStreamShowsOnlyEvenFieldsAfterTheFifthChange) {
  Rig rig;
  std::set<int> shown;
  for (int record = 0; record < 14; ++record) {
    const int before = rig.repaints.Count(0);
    EXPECT_EQ(rig.Show(0, record % 2 == 1, 0, record), 0);
    if (rig.repaints.Count(0) > before) shown.insert(record);
  }
  // The first record has no predecessor; records 1-5 alternate (the fifth change marks the
  // stream); from then on only even fields show.
  EXPECT_EQ(shown, (std::set<int>{0, 6, 8, 10, 12}));
  const PaneSnapshot pane = rig.renderer.Snapshot(0);
  EXPECT_EQ(pane.picture.width(), kWidth);
  EXPECT_EQ(pane.picture.height(), kHeight - 1);
  EXPECT_EQ(PixelAt(pane.picture, 0, 0), (testing::Bgr{0, 1, 12}));  // even field: line 0 goes

  // A record of another channel resets the tracking: its odd field shows whole.
  EXPECT_EQ(rig.Show(1, true, 0, 20), 1);
  EXPECT_EQ(rig.repaints.Count(1), 1);
  const PaneSnapshot other = rig.renderer.Snapshot(1);
  EXPECT_EQ(other.picture.height(), kHeight);
  EXPECT_EQ(PixelAt(other.picture, 0, 0), (testing::Bgr{0, 0, 20}));
  const int before = rig.repaints.Count(0);
  rig.Show(0, true, 0, 21);
  EXPECT_EQ(rig.repaints.Count(0), before + 1);
}

TEST(FieldFilter, StreamThatSwitchesChannelsShowsEveryRecord) {
  Rig rig;
  const std::vector<std::pair<int, bool>> records = {{0, false}, {1, true}, {0, true},
                                                     {1, false}, {2, true}, {0, false},
                                                     {1, true},  {0, true}, {3, false}};
  int tag = 0;
  for (const auto& [channel, odd] : records) {
    const int before = rig.repaints.Count(channel);
    EXPECT_EQ(rig.Show(channel, odd, 1, ++tag), channel);
    EXPECT_EQ(rig.repaints.Count(channel), before + 1) << "record " << tag;
    EXPECT_EQ(PixelAt(rig.renderer.Snapshot(channel).picture, 0, 0).r, tag);
  }
  EXPECT_EQ(rig.renderer.DisplayedFrames(), static_cast<int>(records.size()));
}

TEST(Renderer, ShownRecordSetsTitleTimeAndChannel) {
  Rig rig;
  rig.layout.PressLayoutButton(kLayout4, {});
  rig.layout.PressLayoutButton(kLayout4, {});  // page 4: channels 4-7 in panes 0-3
  EXPECT_EQ(rig.Show(5, false, 0, 1), 1);
  const PaneSnapshot pane = rig.renderer.Snapshot(1);
  EXPECT_EQ(pane.title, "CamNo 06  ");
  EXPECT_EQ(pane.timeText, "2026/12/24 13:45:30");
  EXPECT_EQ(pane.channel, 5);
  EXPECT_EQ(pane.pictureMode, 0);
  EXPECT_EQ(rig.renderer.PaneOfChannel(5), 1);

  // A channel off the page still lands in its (hidden) pane.
  EXPECT_EQ(rig.Show(8, false, 0, 2), 4);
  EXPECT_FALSE(rig.layout.inUse(4));
  EXPECT_EQ(rig.renderer.PaneOfChannel(8), 4);
  EXPECT_EQ(rig.Show(3, false, 0, 3), -1);  // before the page: dropped before decoding
}

TEST(Renderer, OtherPictureModesChangeNoPicture) {
  Rig rig;
  EXPECT_EQ(rig.Show(2, false, 5, 1), 2);
  EXPECT_EQ(rig.repaints.Total(), 0);
  EXPECT_TRUE(rig.renderer.Snapshot(2).picture.SharesPixelsWith(rig.blank));
  EXPECT_EQ(rig.renderer.DisplayedFrames(), 1);
}

TEST(TwoPictures, RightHalfWhosePaneComesOutAs16UpdatesOnlyTheLeftPane) {
  Rig rig;
  rig.layout.PressLayoutButton(kLayout10, {});
  rig.repaints.Clear();
  // Layout 10 puts channel 9 into the last pane, 15; its right half goes to 15 + 1.
  EXPECT_EQ(rig.Show(9, false, 3, 7), 15);
  EXPECT_EQ(rig.repaints.Count(15), 1);
  EXPECT_EQ(rig.repaints.Total(), 1);

  const PaneSnapshot left = rig.renderer.Snapshot(15);
  EXPECT_EQ(left.picture.width(), kHalf);
  EXPECT_EQ(PixelAt(left.picture, 0, 0), (testing::Bgr{0, 0, 7}));
  EXPECT_EQ(left.channel, 9);
  EXPECT_EQ(left.pictureMode, 3);
  EXPECT_EQ(left.timeText, "2026/12/24 13:45:30");

  const PaneSnapshot spare = rig.renderer.Snapshot(kSparePicture);
  EXPECT_EQ(PixelAt(spare.picture, 0, 0).b, kHalf & 0xFF);
  EXPECT_EQ(spare.channel, 10);
  EXPECT_EQ(rig.renderer.PaneOfChannel(10), kSparePicture);
  for (int pane = 0; pane < 15; ++pane) {
    EXPECT_TRUE(rig.renderer.Snapshot(pane).picture.SharesPixelsWith(rig.blank)) << pane;
  }
}

struct PairCase {
  const char* name;
  int channelCount;
  int layout;
  int presses;
  int channel;
  int leftPane;
  int rightPane;
  int rightChannel;
};

TEST(TwoPictures, HalvesGoToThePaneAndItsOffset) {
  const std::vector<PairCase> cases = {
      {"16 channels, layout 16", 16, kLayout16, 1, 4, 4, 5, 5},
      {"layout 8, large pane", 16, kLayout8, 1, 0, 0, 3, 1},
      {"layout 13", 16, kLayout13, 1, 4, 4, 5, 5},
      {"9 channels pair c and c + 2", 9, kLayout9, 0, 2, 2, 4, 4},
      {"odd page of layout 1: one pane", 16, kLayout1, 4, 2, 0, 0, 3},
      {"9 channels, layout 6: the large pane pairs with pane 5", 9, kLayout6, 1, 0, 0, 5, 2},
      {"9 channels, layout 10: the second large pane pairs with 9", 9, kLayout10, 1, 1, 2, 9, 3},
      {"9 channels, layout 8, second page", 9, kLayout8, 2, 2, 3, 11, 4},
  };
  for (const PairCase& c : cases) {
    Rig rig(c.channelCount);
    for (int press = 0; press < c.presses; ++press) rig.layout.PressLayoutButton(c.layout, {});
    rig.repaints.Clear();
    EXPECT_EQ(rig.Show(c.channel, false, 3, 9), c.leftPane) << c.name;
    const PaneSnapshot right = rig.renderer.Snapshot(c.rightPane);
    EXPECT_EQ(right.picture.width(), kWidth - kHalf) << c.name;
    EXPECT_EQ(PixelAt(right.picture, 0, 0).b, kHalf & 0xFF) << c.name;
    EXPECT_EQ(right.channel, c.rightChannel) << c.name;
    EXPECT_EQ(right.pictureMode, 3) << c.name;
    EXPECT_EQ(rig.renderer.PaneOfChannel(c.rightChannel), c.rightPane) << c.name;
    EXPECT_EQ(rig.repaints.Count(c.rightPane), 1) << c.name;
    if (c.leftPane != c.rightPane) {
      EXPECT_EQ(PixelAt(rig.renderer.Snapshot(c.leftPane).picture, 0, 0).b, 0) << c.name;
      EXPECT_EQ(rig.repaints.Count(c.leftPane), 1) << c.name;
      EXPECT_EQ(rig.repaints.Total(), 2) << c.name;
    }
  }
}

TEST(TwoPictures, EnlargedPaneShowsTheHalfOfItsChannel) {
  Rig rig;
  rig.layout.SetActiveChannel(6);
  ASSERT_TRUE(rig.layout.DoubleClick(6, 0, {}).changed);
  rig.repaints.Clear();
  // Pair 5/6 ends on the enlarged channel: both halves go to pane 6, the right one last.
  EXPECT_EQ(rig.Show(5, false, 3, 4), 6);
  PaneSnapshot pane = rig.renderer.Snapshot(6);
  EXPECT_EQ(pane.picture.width(), kWidth - kHalf);
  EXPECT_EQ(PixelAt(pane.picture, 0, 0).b, kHalf & 0xFF);
  EXPECT_EQ(pane.channel, 6);
  EXPECT_EQ(rig.repaints.Count(6), 1);
  EXPECT_EQ(rig.repaints.Total(), 1);
  pane = PaneSnapshot();
  // Pair 6/7 starts on it: the left half is the enlarged channel's; the right goes to hidden 7.
  EXPECT_EQ(rig.Show(6, false, 3, 5), 6);
  EXPECT_EQ(PixelAt(rig.renderer.Snapshot(6).picture, 0, 0).b, 0);
  EXPECT_EQ(rig.renderer.Snapshot(7).channel, 7);
  EXPECT_FALSE(rig.layout.inUse(7));
}

TEST(TwoPictures, PairTheLayoutCannotPlaceIsDroppedBeforeDecoding) {
  Rig rig(9);
  RouteState route = rig.layout.route();
  route.layout = kLayout6;
  route.pageStart = -2;
  rig.renderer.RouteChanged(route);
  // Channel 2 goes to pane 5; page and pane add up to 3, which names no place for the pair.
  EXPECT_EQ(rig.renderer.TargetPane(2, 0), 5);
  EXPECT_EQ(rig.renderer.TargetPane(2, 3), -1);
}

TEST(Renderer, MinimisedWindowShowsAndCountsNothing) {
  Rig rig;
  rig.renderer.SetMinimised(true);
  EXPECT_EQ(rig.renderer.TargetPane(0, 0), -1);
  const std::vector<std::uint8_t> block = BottomUpBlock(kWidth, kHeight, 1);
  rig.renderer.Present(0, rig.Parse(0, false, 0), block.data(), kWidth, kHeight, kWidth * 3);
  EXPECT_EQ(rig.renderer.DisplayedFrames(), 0);
  EXPECT_EQ(rig.repaints.Total(), 0);
  EXPECT_TRUE(rig.renderer.Snapshot(0).picture.SharesPixelsWith(rig.blank));

  rig.renderer.SetMinimised(false);
  EXPECT_EQ(rig.Show(1, false, 0, 2), 1);
  EXPECT_EQ(rig.Show(2, false, 0, 3), 2);
  EXPECT_EQ(rig.renderer.TakeDisplayedFrames(), 2);
  EXPECT_EQ(rig.renderer.DisplayedFrames(), 0);
}

TEST(Renderer, ResetsAndDisconnectShowTheBlankPicture) {
  Rig rig;
  for (int channel = 0; channel < 3; ++channel) rig.Show(channel, false, 0, channel + 1);
  rig.repaints.Clear();

  rig.renderer.ResetPane(1);
  PaneSnapshot pane = rig.renderer.Snapshot(1);
  EXPECT_TRUE(pane.picture.SharesPixelsWith(rig.blank));
  EXPECT_EQ(pane.title, "CamNo 02  ");
  EXPECT_EQ(pane.timeText, "");
  EXPECT_EQ(rig.repaints.Count(1), 1);
  EXPECT_EQ(rig.repaints.Total(), 1);
  EXPECT_EQ(rig.renderer.Snapshot(0).timeText, "2026/12/24 13:45:30");

  rig.renderer.Disconnected();
  for (int i = 0; i < kPaneCount; ++i) {
    EXPECT_TRUE(rig.renderer.Snapshot(i).picture.SharesPixelsWith(rig.blank)) << i;
    EXPECT_EQ(rig.repaints.Count(i), i == 1 ? 2 : 1) << i;
  }
  EXPECT_EQ(rig.renderer.Snapshot(2).timeText, "2026/12/24 13:45:30");  // kept

  rig.renderer.ResetAllPanes();
  for (int i = 0; i < kPaneCount; ++i) EXPECT_EQ(rig.renderer.Snapshot(i).timeText, "") << i;
}

TEST(Renderer, EventStampGoesToThePaneThatShowsTheChannel) {
  Rig rig;
  // Layout 4 at its second page: channel 5 is shown in pane 1.
  rig.layout.PressLayoutButton(kLayout4, {});
  rig.layout.PressLayoutButton(kLayout4, {});
  ASSERT_EQ(rig.Show(5, false, 0, 1), 1);
  rig.repaints.Clear();

  rig.renderer.SetChannelTimeText(5, "2026/12/24 14:00:01");
  EXPECT_EQ(rig.renderer.Snapshot(1).timeText, "2026/12/24 14:00:01");
  EXPECT_EQ(rig.renderer.Snapshot(5).timeText, "");
  EXPECT_EQ(rig.repaints.Count(1), 1);
  EXPECT_EQ(rig.repaints.Total(), 1);

  // A stamp longer than a pane's text is cut, and channels outside the unit are ignored.
  rig.renderer.SetChannelTimeText(5, std::string(80, '7'));
  EXPECT_EQ(rig.renderer.Snapshot(1).timeText, std::string(31, '7'));
  for (int channel : {-1, kPaneCount, 1000}) rig.renderer.SetChannelTimeText(channel, "x");
  EXPECT_EQ(rig.repaints.Total(), 2);
}

TEST(Renderer, LayoutChangesBlankPanesAndResetTheirTexts) {
  Rig rig;
  rig.Show(3, false, 0, 1);
  rig.renderer.SetPaneChannel(4, 9);
  // Re-pressing "Div. 16" while logged on blanks the panes and changes nothing else.
  rig.layout.SetLayout(kLayout16, -1, Notify::kYes, kLoggedOn);
  PaneSnapshot pane = rig.renderer.Snapshot(3);
  EXPECT_TRUE(pane.picture.SharesPixelsWith(rig.blank));
  EXPECT_EQ(pane.timeText, "2026/12/24 13:45:30");
  EXPECT_EQ(rig.renderer.PaneChannel(4), 9);

  rig.layout.PressLayoutButton(kLayout4, kLoggedOn);
  pane = rig.renderer.Snapshot(3);
  EXPECT_EQ(pane.timeText, "");
  EXPECT_EQ(pane.title, "CamNo 04  ");
  EXPECT_EQ(rig.renderer.PaneChannel(4), 4);
  EXPECT_EQ(rig.renderer.PaneOfChannel(3), 3);
  EXPECT_EQ(rig.renderer.Route().layout, kLayout4);
}

TEST(Renderer, PaneBuffersAreRewrittenInPlace) {
  Rig rig;
  rig.ShowFresh(1);
  const std::uint8_t* buffer = rig.renderer.Snapshot(0).picture.View().pixels;
  rig.ShowFresh(2);
  EXPECT_EQ(rig.renderer.Snapshot(0).picture.View().pixels, buffer);

  // A painter's snapshot keeps the pixels it took while the next frame goes elsewhere.
  const PaneSnapshot held = rig.renderer.Snapshot(0);
  rig.ShowFresh(3);
  EXPECT_EQ(PixelAt(held.picture, 0, 0).r, 2);
  EXPECT_EQ(PixelAt(rig.renderer.Snapshot(0).picture, 0, 0).r, 3);

  // A reset sets the frame buffer aside; the next frame takes it back.
  const std::uint8_t* current = rig.renderer.Snapshot(0).picture.View().pixels;
  rig.renderer.ResetPane(0);
  rig.ShowFresh(4);
  EXPECT_EQ(rig.renderer.Snapshot(0).picture.View().pixels, current);
}

TEST(Renderer, PaintSnapshotTitlesFollowTheCaptionChannel) {
  Rig small(4);
  small.renderer.SetPaneChannel(2, 5);
  PaneSnapshot pane = small.renderer.PaintSnapshot(2, false);
  EXPECT_EQ(pane.captionChannel, 5);
  EXPECT_EQ(pane.title, "");  // channel 5 is beyond a 4-channel unit: only the time shows
  EXPECT_EQ(small.renderer.Snapshot(2).title, "");

  Rig rig;
  rig.renderer.SetPaneChannel(6, 0);
  pane = rig.renderer.PaintSnapshot(6, true);  // enlarged: the pane's own number
  EXPECT_EQ(pane.captionChannel, 6);
  EXPECT_EQ(pane.title, "CamNo 07  ");
}

class RecordingExport final : public ExportSink {
 public:
  bool Exporting(int channel) const override { return channel == 0 || channel == 5; }
  void ExportPicture(int channel, const Picture& picture) override {
    exported.push_back({channel, picture.width(), picture.height(), PixelAt(picture, 0, 0).b});
  }
  struct Entry {
    int channel, width, height, firstBlue;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> exported;
};

TEST(Renderer, ExportedChannelsGetWholePicturesAndTheirHalves) {
  Rig rig;
  RecordingExport sink;
  rig.renderer.SetExportSink(&sink);
  // Both fields go to the export, even those the pane does not show.
  for (int record = 0; record < 8; ++record) rig.Show(0, record % 2 == 1, 0, record);
  rig.Show(2, false, 0, 1);  // not exported
  rig.Show(4, false, 3, 1);  // pair 4/5: only the partner exports
  std::vector<RecordingExport::Entry> expected(8, {0, kWidth, kHeight, 0});
  expected.push_back({5, kWidth - kHalf, kHeight, kHalf & 0xFF});
  EXPECT_EQ(sink.exported, expected);
  rig.renderer.SetExportSink(nullptr);
}

TEST(Renderer, AdjustmentsStartNeutral) {
  Rig rig;
  const PaneAdjust start = rig.renderer.Adjust(3);
  EXPECT_EQ(start.brightness, 0);
  EXPECT_EQ(start.contrast, 128);
  EXPECT_EQ(start.third, 0);
  EXPECT_EQ(start.fourth, 128);
  rig.renderer.SetAdjust(3, {5, 140, 1, 2});
  EXPECT_EQ(rig.renderer.Adjust(3).contrast, 140);
  EXPECT_EQ(rig.renderer.Adjust(2).contrast, 128);
  EXPECT_FALSE(rig.renderer.WatermarkOn());
  rig.renderer.SetWatermarkOn(true);
  EXPECT_TRUE(rig.renderer.WatermarkOn());
}

// Every record that reaches a pane is told with the bytes that pane's part of it took; the two
// halves of a two-picture record share its bytes.
struct RecordingArrivals final : PictureObserver {
  void PictureArrived(int pane, int payloadBytes) override {
    seen.emplace_back(pane, payloadBytes);
  }
  std::vector<std::pair<int, int>> seen;
};

TEST(PictureArrivals, EachPaneIsToldOfItsPartOfTheRecord) {
  Rig rig;
  rig.layout.PressLayoutButton(kLayout16, {});
  RecordingArrivals arrivals;
  rig.renderer.SetPictureObserver(&arrivals);
  FrameInfo one = rig.Parse(2, false, 0);
  one.payloadLength = 1001;
  EXPECT_EQ(rig.Show(one, 1), 2);
  FrameInfo pair = rig.Parse(4, false, 3);
  pair.payloadLength = 1001;
  EXPECT_EQ(rig.Show(pair, 2), 4);
  const std::vector<std::pair<int, int>> expected = {{2, 1001}, {4, 500}, {5, 501}};
  EXPECT_EQ(arrivals.seen, expected);
  rig.renderer.SetPictureObserver(nullptr);
  rig.Show(one, 3);
  EXPECT_EQ(arrivals.seen.size(), expected.size());
}

}  // namespace
}  // namespace tessaly::video
