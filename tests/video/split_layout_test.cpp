#include "video/split_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "layout_fakes.h"

namespace tessaly::video {
namespace {

using testing::RecordingCommands;
using testing::RecordingPanes;
using testing::SentCommand;

constexpr std::array<int, 5> kUnits = {1, 4, 8, 9, 16};
constexpr LinkFlags kIdle{};
constexpr LinkFlags kLoggedOn{true, false};
constexpr LinkFlags kTransferring{true, true};

// A main window's layout with its fakes, laid out as at start-up.
struct Unit {
  explicit Unit(int channelCount, bool oneChannel = false) : layout(panes, commands, channelCount) {
    layout.SetOneChannel(oneChannel);
    layout.SetLayout(InitialLayout(channelCount), -1, Notify::kYes, kIdle);
  }
  std::vector<int> ShownChannels() const {
    std::vector<int> channels;
    for (int i = 0; i < kPaneCount; ++i) {
      if (layout.inUse(i)) channels.push_back(panes.channel[static_cast<std::size_t>(i)]);
    }
    return channels;
  }
  RecordingPanes panes;
  RecordingCommands commands;
  SplitLayout layout;
};

std::vector<int> Range(int first, int last) {
  std::vector<int> values;
  for (int v = first; v <= last; ++v) values.push_back(v);
  return values;
}

TEST(LayoutStart, InitialLayoutsAndStartPages) {
  const std::vector<std::pair<int, int>> initial = {{1, 1}, {4, 4}, {8, 9}, {9, 9}, {16, 16}};
  for (const auto& [n, layout] : initial) EXPECT_EQ(InitialLayout(n), layout) << n;
  const std::vector<std::pair<int, int>> starts = {{1, -1}, {4, -4},  {9, -7},  {6, -5},
                                                   {8, -8}, {10, -6}, {13, -3}, {16, -1}};
  for (const auto& [layout, page] : starts) EXPECT_EQ(StartPage(layout), page) << layout;
}

TEST(LayoutStart, PaneTitlesFollowTheChannelCount) {
  EXPECT_EQ(PaneTitle(0, 16), "CamNo 01  ");
  EXPECT_EQ(PaneTitle(15, 16), "CamNo 16  ");
  EXPECT_EQ(PaneTitle(3, 4), "CamNo 04  ");
  EXPECT_EQ(PaneTitle(4, 4), "");
  EXPECT_EQ(PaneTitle(-1, 16), "");

  Unit unit(9);
  EXPECT_EQ(unit.panes.title[8], "CamNo 09  ");
  EXPECT_EQ(unit.panes.title[9], "");
  EXPECT_EQ(unit.layout.layout(), kLayout9);
  EXPECT_EQ(unit.ShownChannels(), Range(0, 8));
}

struct PagingCase {
  int channelCount;
  int layout;
  std::vector<int> pages;  // after the first, second, ... press
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, PressesStepThroughThePages) {
  const PagingCase& c = GetParam();
  Unit unit(c.channelCount);
  for (std::size_t press = 0; press < c.pages.size(); ++press) {
    const int page = unit.layout.PressLayoutButton(c.layout, kIdle);
    EXPECT_EQ(page, c.pages[press]) << "press " << press + 1;
    EXPECT_EQ(unit.layout.pageStart(c.layout), c.layout == kLayout16 ? -1 : c.pages[press]);
    EXPECT_EQ(unit.layout.layout(), c.layout);
    const std::vector<int> shown = unit.ShownChannels();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), std::max(page, 0)) << "press " << press + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Paging,
    ::testing::Values(
        PagingCase{16, kLayout1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}},
        PagingCase{4, kLayout1, {0, 1, 2, 3, 0}}, PagingCase{1, kLayout1, {0, 0}},
        PagingCase{16, kLayout4, {0, 4, 8, 12, 0}}, PagingCase{8, kLayout4, {0, 4, 0}},
        PagingCase{4, kLayout4, {0, 0}}, PagingCase{16, kLayout9, {0, 7, 0}},
        PagingCase{9, kLayout9, {0, 0}}, PagingCase{16, kLayout16, {-1, -1}},
        PagingCase{16, kLayout6, {0, 5, 10, 0}}, PagingCase{9, kLayout6, {0, 3, 0}},
        PagingCase{8, kLayout6, {0, 2, 0}}, PagingCase{16, kLayout8, {0, 8, 0}},
        PagingCase{9, kLayout8, {0, 1, 0}}, PagingCase{8, kLayout8, {0, 0}},
        PagingCase{16, kLayout10, {0, 6, 0}}, PagingCase{9, kLayout10, {0, 0}},
        PagingCase{16, kLayout13, {0, 3, 0}}));

TEST(Paging, ResetPageStartsSendsEveryButtonBackToChannelZero) {
  Unit unit(16);
  const std::array<int, 6> paged = {kLayout1, kLayout4, kLayout6, kLayout9, kLayout10, kLayout13};
  for (int code : paged) {
    unit.layout.PressLayoutButton(code, kIdle);
    unit.layout.PressLayoutButton(code, kIdle);
  }
  const int onScreen = unit.layout.layout();
  const std::vector<int> shown = unit.ShownChannels();
  unit.layout.ResetPageStarts();
  // Nothing on screen moves; only the pages start over.
  EXPECT_EQ(unit.layout.layout(), onScreen);
  EXPECT_EQ(unit.ShownChannels(), shown);
  for (int code : paged) {
    EXPECT_EQ(unit.layout.pageStart(code), StartPage(code)) << code;
    EXPECT_EQ(unit.layout.PressLayoutButton(code, kIdle), 0) << code;
  }
}

// The previous-page step walks every layout's pages the other way: back from each page is the
// page whose next it is, and back from a start value (before the first press) is the last page.
TEST(Paging, StepBackWalksThePagesTheOtherWay) {
  for (int n : {1, 4, 8, 9, 16}) {
    for (int code : {kLayout1, kLayout4, kLayout6, kLayout8, kLayout9, kLayout10, kLayout13}) {
      int page = NextPage(code, StartPage(code), n);
      for (int i = 0; i < 20; ++i) {
        const int next = NextPage(code, page, n);
        EXPECT_EQ(PreviousPage(code, next, n), page) << "layout " << code << " of " << n;
        page = next;
      }
    }
  }
  EXPECT_EQ(PreviousPage(kLayout4, StartPage(kLayout4), 16), 12);
  Unit unit(16);
  EXPECT_EQ(unit.layout.PressLayoutButton(kLayout4, kIdle), 0);
  EXPECT_EQ(unit.layout.PressLayoutButton(kLayout4, kIdle, PageStep::kBack), 12);
  EXPECT_EQ(unit.ShownChannels(), Range(12, 15));
  EXPECT_EQ(unit.layout.PressLayoutButton(kLayout4, kIdle), 0);
}

TEST(Paging, LayoutsWithoutAStepKeepTheirPageOnSmallUnits) {
  EXPECT_EQ(NextPage(kLayout6, -5, 4), -5);
  EXPECT_EQ(NextPage(kLayout8, -8, 4), -8);
  EXPECT_EQ(NextPage(kLayout6, 2, 1), 2);
}

TEST(Paging, SixteenChannelsInLayout4ShowEveryQuarterInTurn) {
  Unit unit(16);
  const std::vector<std::vector<int>> expected = {Range(0, 3), Range(4, 7), Range(8, 11),
                                                  Range(12, 15), Range(0, 3)};
  for (const std::vector<int>& channels : expected) {
    unit.layout.PressLayoutButton(kLayout4, kIdle);
    EXPECT_EQ(unit.ShownChannels(), channels);
  }
}

TEST(Paging, SixteenChannelsInLayout9HaveTwoPages) {
  Unit unit(16);
  unit.layout.PressLayoutButton(kLayout9, kIdle);
  EXPECT_EQ(unit.ShownChannels(), Range(0, 8));
  unit.layout.PressLayoutButton(kLayout9, kIdle);
  EXPECT_EQ(unit.ShownChannels(), Range(7, 15));
}

TEST(Paging, LargePanesTakeTheFirstChannelOfThePage) {
  Unit unit(16);
  unit.layout.PressLayoutButton(kLayout6, kIdle);
  EXPECT_EQ(unit.ShownChannels(), Range(0, 5));
  EXPECT_EQ(unit.panes.channel[0], 0);
  const std::vector<std::pair<int, int>> placed = {{2, 1}, {5, 2}, {6, 3}, {7, 4}, {8, 5}};
  for (const auto& [pane, channel] : placed) {
    EXPECT_TRUE(unit.layout.inUse(pane));
    EXPECT_EQ(unit.panes.channel[static_cast<std::size_t>(pane)], channel);
    EXPECT_EQ(PaneForChannel(unit.layout.route(), channel, 0), pane);
  }

  unit.layout.PressLayoutButton(kLayout13, kIdle);
  EXPECT_EQ(unit.ShownChannels(), Range(0, 12));
  EXPECT_EQ(unit.panes.channel[5], 5);  // the large centre pane
  unit.layout.PressLayoutButton(kLayout13, kIdle);
  EXPECT_EQ(unit.ShownChannels(), Range(3, 15));
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_EQ(PaneForChannel(unit.layout.route(), channel, 0), -1) << channel;
  }
}

// A record of a shown channel is routed to the pane that shows it, and no channel lands in a
// visible pane that shows another: for every unit, its initial layout, every shown button and
// every page the button reaches.
void ExpectRoutingMatchesPanes(const Unit& unit, int n) {
  const RouteState& route = unit.layout.route();
  const std::string where = "N " + std::to_string(n) + " layout " + std::to_string(route.layout) +
                            " page " + std::to_string(route.pageStart);
  for (int pane = 0; pane < kPaneCount; ++pane) {
    if (!unit.layout.inUse(pane)) continue;
    const int channel = unit.panes.channel[static_cast<std::size_t>(pane)];
    if (channel >= n) continue;
    EXPECT_EQ(PaneForChannel(route, channel, 0), pane) << where;
  }
  // Layout 1 before its first page takes every channel.
  if (route.layout == kLayout1 && route.pageStart < 0) return;
  for (int channel = 0; channel < n; ++channel) {
    const int pane = PaneForChannel(route, channel, 0);
    if (pane < 0 || !unit.layout.inUse(pane)) continue;
    EXPECT_EQ(unit.panes.channel[static_cast<std::size_t>(pane)], channel) << where;
  }
}

// The logon of a unit with another channel count lays the panes out for it: pages stepped on the
// previous unit must not route the new unit's channels off-screen.
TEST(Routing, ANewChannelCountRoutesEveryChannelOfTheUnit) {
  const std::array<int, 6> paged = {kLayout1, kLayout4, kLayout6, kLayout9, kLayout10, kLayout13};
  for (int n : kUnits) {
    for (bool oneChannel : {false, true}) {
      Unit unit(16, oneChannel);
      for (int code : paged) {
        for (int press = 0; press < 3; ++press) unit.layout.PressLayoutButton(code, kIdle);
      }
      unit.layout.SetChannelCount(n);
      unit.layout.SetLayout(InitialLayout(n), -1, Notify::kNo, kLoggedOn);
      ExpectRoutingMatchesPanes(unit, n);
      for (int channel = 0; channel < std::min(n, kPaneCount); ++channel) {
        EXPECT_GE(PaneForChannel(unit.layout.route(), channel, 0), 0)
            << "N " << n << " channel " << channel << " one-channel " << oneChannel;
      }
    }
  }
}

TEST(Routing, AgreesWithTheChannelsTheLayoutAssigns) {
  for (int n : kUnits) {
    Unit unit(n);
    ExpectRoutingMatchesPanes(unit, n);
    for (const LayoutButton& button : LayoutButtons(n, 0, 0)) {
      if (!button.shown) continue;
      for (int press = 0; press < 17; ++press) {
        unit.layout.PressLayoutButton(button.layout, kIdle);
        ExpectRoutingMatchesPanes(unit, n);
      }
    }
  }
}

struct RouteCase {
  const char* name;
  RouteState route;
  int channel;
  int pictureMode;
  int pane;
};

RouteState Route(int layout, int page, int n, int active = 0, bool oneChannel = false,
                 link::ViewMode viewMode = link::ViewMode::kLive) {
  RouteState route;
  route.layout = layout;
  route.pageStart = page;
  route.channelCount = n;
  route.activeChannel = active;
  route.oneChannel = oneChannel;
  route.viewMode = viewMode;
  return route;
}

TEST(Routing, SpecialCases) {
  const std::vector<RouteCase> cases = {
      {"1: before a page every channel", Route(kLayout1, -1, 16), 5, 0, 0},
      {"1: one-channel live waits for a page", Route(kLayout1, -1, 16, 0, true), 5, 0, -1},
      {"1: one-channel live before a page: channel 0", Route(kLayout1, -1, 1, 0, true), 0, 0, 0},
      {"1: one-channel playback waits", Route(kLayout1, -1, 16, 0, true, link::ViewMode::kPlayBack),
       0, 0, -1},
      {"1: disk takes every channel", Route(kLayout1, -1, 16, 0, true, link::ViewMode::kScanDisk),
       5, 0, 0},
      {"1: file takes every channel", Route(kLayout1, -1, 16, 0, true, link::ViewMode::kFilePlay),
       5, 0, 0},
      {"1: the page's channel", Route(kLayout1, 3, 16), 3, 0, 0},
      {"1: another channel", Route(kLayout1, 3, 16), 4, 0, -1},
      {"1: pair ending on the page", Route(kLayout1, 3, 16), 2, 3, 0},
      {"1: pair of 8/9 units", Route(kLayout1, 4, 9), 2, 3, 0},
      {"1: pair not ending on the page", Route(kLayout1, 4, 9), 3, 3, -1},
      {"4: off-page channel, hidden pane", Route(kLayout4, 4, 16), 8, 0, 4},
      {"4: before the page", Route(kLayout4, 4, 16), 3, 0, -1},
      {"4: last channel", Route(kLayout4, -4, 4), 3, 0, 3},
      {"4: beyond the unit", Route(kLayout4, -4, 4), 4, 0, -1},
      {"4: pair needs its partner", Route(kLayout4, -4, 4), 3, 3, -1},
      {"4: pair", Route(kLayout4, -4, 4), 2, 3, 2},
      {"9: second page", Route(kLayout9, 7, 16), 15, 0, 8},
      {"9: before the second page", Route(kLayout9, 7, 16), 6, 0, -1},
      {"16: last pair", Route(kLayout16, -1, 16), 14, 3, 14},
      {"16: no partner for the last channel", Route(kLayout16, -1, 16), 15, 3, -1},
      {"16: beyond the unit", Route(kLayout16, -1, 4), 4, 0, -1},
      {"6: pair before the page", Route(kLayout6, 5, 16), 4, 3, 0},
      {"6: 8/9 pair two before", Route(kLayout6, 3, 9), 1, 3, 0},
      {"6: 8/9 pair one before", Route(kLayout6, 3, 9), 2, 3, 1},
      {"6: beyond the last pane", Route(kLayout6, 0, 16), 6, 0, -1},
      {"6: last pane", Route(kLayout6, 0, 16), 5, 0, 8},
      {"8: beyond pane 15", Route(kLayout8, 0, 16), 8, 0, -1},
      {"8: second page", Route(kLayout8, 8, 16), 10, 0, 7},
      {"8: 8/9 before a page", Route(kLayout8, -8, 9), 5, 0, 5},
      {"8: 8/9 second page drops 0", Route(kLayout8, 1, 9), 0, 0, -1},
      {"8: 8/9 second page", Route(kLayout8, 1, 9), 4, 0, 11},
      {"8: 8/9 first page", Route(kLayout8, 0, 8), 3, 0, 11},
      {"10: before the page", Route(kLayout10, 6, 16), 5, 0, -1},
      {"10: large second pane", Route(kLayout10, 6, 16), 7, 0, 2},
      {"13: first page, last pane", Route(kLayout13, 0, 16), 12, 0, 15},
      {"13: second page ignores 0-2", Route(kLayout13, 3, 16), 2, 0, -1},
      {"13: second page, pane 11", Route(kLayout13, 3, 16), 11, 0, 11},
      {"201: the active channel", Route(kEnlargedView, -1, 16, 6), 6, 0, 6},
      {"201: pair ending on it", Route(kEnlargedView, -1, 16, 6), 5, 3, 6},
      {"201: 8/9 pair ending on it", Route(kEnlargedView, -1, 8, 6), 4, 3, 6},
      {"201: another channel", Route(kEnlargedView, -1, 16, 6), 5, 0, -1},
      {"no layout yet", Route(0, -1, 16), 7, 0, 7},
      // Every step of the large-pane layouts' channel-to-pane functions.
      {"6: f(1) on page 5", Route(kLayout6, 5, 16), 6, 0, 2},
      {"6: f(x) = x + 3 on page 5", Route(kLayout6, 5, 16), 9, 0, 7},
      {"6: first channel on page 5", Route(kLayout6, 5, 16), 5, 0, 0},
      {"6: before page 5", Route(kLayout6, 5, 16), 4, 0, -1},
      {"6: 16-channel pair one before", Route(kLayout6, 5, 16), 4, 3, 0},
      {"6: 16-channel pair two before", Route(kLayout6, 5, 16), 3, 3, -1},
      {"6: before a page", Route(kLayout6, -5, 16), 1, 0, 2},
      {"8: g(1)", Route(kLayout8, -8, 16), 1, 0, 3},
      {"8: g(2)", Route(kLayout8, 0, 16), 2, 0, 7},
      {"8: g(3)", Route(kLayout8, 0, 16), 3, 0, 11},
      {"8: g(7) is the last pane", Route(kLayout8, 0, 16), 7, 0, 15},
      {"8: second page g(1)", Route(kLayout8, 8, 16), 9, 0, 3},
      {"8: 8/9 second page c = 1", Route(kLayout8, 1, 9), 1, 0, 0},
      {"8: 8/9 second page c = 2", Route(kLayout8, 1, 9), 2, 0, 3},
      {"8: 8/9 second page c = 3", Route(kLayout8, 1, 8), 3, 0, 7},
      {"8: 8/9 second page c = 8", Route(kLayout8, 1, 9), 8, 0, 15},
      {"8: 8/9 first page g(1)", Route(kLayout8, 0, 9), 1, 0, 3},
      {"8: 8/9 first page g(2)", Route(kLayout8, 0, 9), 2, 0, 7},
      {"10: h(1)", Route(kLayout10, 0, 16), 1, 0, 2},
      {"10: h(2)", Route(kLayout10, 0, 16), 2, 0, 8},
      {"10: h(9) is the last pane", Route(kLayout10, -6, 16), 9, 0, 15},
      {"10: second page first channel", Route(kLayout10, 6, 16), 6, 0, 0},
      {"10: beyond pane 15", Route(kLayout10, 0, 16), 10, 0, -1},
      {"13: first page c = 5", Route(kLayout13, 0, 16), 5, 0, 5},
      {"13: first page c = 6", Route(kLayout13, 0, 16), 6, 0, 7},
      {"13: first page c = 7", Route(kLayout13, 0, 16), 7, 0, 8},
      {"13: first page c = 8", Route(kLayout13, 0, 16), 8, 0, 11},
      {"13: second page c = 3", Route(kLayout13, 3, 16), 3, 0, 0},
      {"13: second page c = 8", Route(kLayout13, 3, 16), 8, 0, 5},
      {"13: second page c = 9", Route(kLayout13, 3, 16), 9, 0, 7},
      {"13: second page c = 10", Route(kLayout13, 3, 16), 10, 0, 8},
      {"13: second page c = 15", Route(kLayout13, 3, 16), 15, 0, 15},
      {"13: before a page counts as the second", Route(kLayout13, -3, 16), 1, 0, -1},
  };
  for (const RouteCase& c : cases) {
    EXPECT_EQ(PaneForChannel(c.route, c.channel, c.pictureMode), c.pane) << c.name;
  }
}

struct OffsetCase {
  int channelCount;
  int layout;
  int page;
  int leftPane;
  int channel;
  int activeChannel;
  std::optional<int> offset;
};

TEST(Routing, TwoPictureOffsets) {
  const std::optional<int> drop;
  const std::vector<OffsetCase> cases = {
      // 16-channel units.
      {16, kEnlargedView, -1, 6, 4, 6, 0},
      {16, kEnlargedView, -1, 6, 6, 6, 1},
      {16, kLayout1, 3, 0, 2, 0, 0},
      {16, kLayout1, 4, 0, 4, 0, 1},
      {16, kLayout1, -1, 0, 4, 0, 1},
      {16, kLayout6, 5, 0, 4, 0, 0},
      {16, kLayout6, 0, 0, 0, 0, 2},
      {16, kLayout6, 0, 2, 1, 0, 1},
      {16, kLayout8, 0, 0, 0, 0, 3},
      {16, kLayout8, 0, 7, 2, 0, 4},
      {16, kLayout8, 0, 11, 3, 0, 1},
      {16, kLayout10, 0, 0, 0, 0, 2},
      {16, kLayout10, 0, 2, 1, 0, 6},
      {16, kLayout10, 0, 8, 2, 0, 1},
      {16, kLayout13, 0, 5, 5, 0, -5},
      {16, kLayout13, 0, 4, 4, 0, 1},
      {16, kLayout4, 0, 2, 2, 0, 1},
      {16, kLayout9, 7, 0, 7, 0, 1},
      {16, kLayout16, -1, 14, 14, 0, 1},
      // 8- and 9-channel units.
      {9, kEnlargedView, -1, 6, 4, 6, 0},
      {8, kEnlargedView, -1, 6, 6, 6, 1},
      {9, kLayout1, 4, 0, 2, 0, 0},
      {9, kLayout1, 2, 0, 2, 0, 1},
      {9, kLayout6, 0, 0, 0, 0, 5},
      {9, kLayout6, 0, 2, 1, 0, 4},
      {9, kLayout6, 2, 0, 0, 0, 0},
      {9, kLayout6, 0, 3, 1, 0, drop},
      {9, kLayout6, 3, 0, 1, 0, 1},
      {8, kLayout6, 0, 5, 2, 0, 2},
      {9, kLayout8, 0, 0, 0, 0, 7},
      {9, kLayout8, 0, 3, 1, 0, 8},
      {8, kLayout8, 0, 7, 2, 0, 2},
      {9, kLayout10, 0, 0, 0, 0, 8},
      {9, kLayout10, 0, 2, 1, 0, 7},
      {8, kLayout10, 0, 9, 3, 0, 2},
      {9, kLayout4, 0, 0, 0, 0, 2},
      {8, kLayout9, 0, 4, 4, 0, 2},
      {9, kLayout16, -1, 2, 2, 0, 2},
      {8, kLayout13, 0, 2, 2, 0, 2},
      // Other units.
      {4, kEnlargedView, -1, 3, 2, 3, 0},
      {4, kEnlargedView, -1, 2, 2, 2, 1},
      {4, kLayout1, 1, 0, 0, 0, 0},
      {4, kLayout1, 2, 0, 2, 0, 1},
      {4, kLayout4, -4, 2, 2, 0, 1},
      {1, kLayout1, -1, 0, 0, 0, 1},
  };
  for (const OffsetCase& c : cases) {
    const RouteState route = Route(c.layout, c.page, c.channelCount, c.activeChannel);
    EXPECT_EQ(TwoPictureOffset(route, c.leftPane, c.channel), c.offset)
        << "N " << c.channelCount << " layout " << c.layout << " page " << c.page << " pane "
        << c.leftPane;
  }
}

TEST(Routing, PartnersAndRequestedChannels) {
  EXPECT_EQ(PartnerChannel(16, 4), 5);
  EXPECT_EQ(PartnerChannel(4, 2), 3);
  EXPECT_EQ(PartnerChannel(8, 4), 6);
  EXPECT_EQ(PartnerChannel(9, 6), 8);
  const std::array<int, 16> eightNine = {0, 8, 0, 8, 2, 10, 2, 10, 4, 12, 4, 12, 6, 14, 6, 14};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(TransferChannel(16, c, 3), c & ~1) << c;
    EXPECT_EQ(TransferChannel(4, c, 3), c & ~1) << c;
    EXPECT_EQ(TransferChannel(9, c, 3), eightNine[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(TransferChannel(8, c, 3), eightNine[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(TransferChannel(9, c, 0), c) << c;
    EXPECT_EQ(TransferChannel(16, c, 1), c) << c;
  }
}

TEST(Buttons, RowPlacesAndVisibility) {
  const std::array<int, 8> order = {kLayout1, kLayout4, kLayout9,  kLayout16,
                                    kLayout6, kLayout8, kLayout10, kLayout13};
  const std::array<const char*, 8> tooltips = {"Div. 1", "Div. 4", "Div. 9",  "Div. 16",
                                               "Div. 6", "Div.8",  "Div. 10", "Div. 13"};
  struct Visibility {
    int channelCount;
    std::array<bool, 8> shown;
  };
  const std::vector<Visibility> cases = {
      {16, {true, true, true, true, true, true, true, true}},
      {9, {true, true, true, false, true, true, true, false}},
      {8, {true, true, true, false, true, true, true, false}},
      {4, {true, true, false, false, false, false, false, false}},
      {1, {true, false, false, false, false, false, false, false}},
  };
  for (const Visibility& c : cases) {
    const auto buttons = LayoutButtons(c.channelCount, 20, 600);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i].layout, order[i]);
      EXPECT_STREQ(buttons[i].tooltip, tooltips[i]);
      // Hidden buttons keep their places: a 9-channel unit shows a gap at +238.
      EXPECT_EQ(buttons[i].x, 20 + 136 + 34 * static_cast<int>(i));
      EXPECT_EQ(buttons[i].y, 600 - 64);
      EXPECT_EQ(buttons[i].width, 29);
      EXPECT_EQ(buttons[i].height, 27);
      EXPECT_EQ(buttons[i].shown, c.shown[i]) << "N " << c.channelCount << " button " << i;
    }
  }
}

TEST(Geometry, NineCellsOfA700By500Area) {
  Unit unit(16);
  unit.layout.PressLayoutButton(kLayout9, kIdle);
  const auto placements = unit.layout.PositionPanes(700 + 94, 500 + 91);
  EXPECT_EQ(unit.layout.videoWidth(), 700);
  EXPECT_EQ(unit.layout.videoHeight(), 500);
  for (int pane = 0; pane < kPaneCount; ++pane) {
    const PanePlacement& p = placements[static_cast<std::size_t>(pane)];
    EXPECT_EQ(p.inUse, pane < 9) << pane;
    if (pane >= 9) continue;
    const int r = pane / 3;
    const int c = pane % 3;
    EXPECT_EQ(p.rect, (PaneRect{11 + c * 233, 9 + r * 166, 11 + (c + 1) * 233, 9 + (r + 1) * 166}))
        << pane;
  }
}

TEST(Geometry, SpanningPanes) {
  struct Case {
    int layout;
    std::vector<std::pair<int, PaneRect>> panes;
  };
  // A 400 x 400 video area: cells of 133 (grid 3) or 100 (grid 4) pixels.
  const std::vector<Case> cases = {
      {kLayout6, {{0, {11, 9, 277, 275}}, {2, {277, 9, 410, 142}}, {8, {277, 275, 410, 408}}}},
      {kLayout8, {{0, {11, 9, 311, 309}}, {3, {311, 9, 411, 109}}, {15, {311, 309, 411, 409}}}},
      {kLayout10, {{0, {11, 9, 211, 209}}, {2, {211, 9, 411, 209}}, {8, {11, 209, 111, 309}}}},
      {kLayout13, {{5, {111, 109, 311, 309}}, {7, {311, 109, 411, 209}}, {4, {11, 109, 111, 209}}}},
      {kLayout16, {{0, {11, 9, 111, 109}}, {15, {311, 309, 411, 409}}}},
      {kLayout4, {{0, {11, 9, 211, 209}}, {1, {211, 9, 411, 209}}, {3, {211, 209, 411, 409}}}},
      {kLayout1, {{0, {11, 9, 411, 409}}}},
  };
  for (const Case& c : cases) {
    Unit unit(16);
    unit.layout.PressLayoutButton(c.layout, kIdle);
    const auto placements = unit.layout.PositionPanes(494, 491);
    int inUse = 0;
    for (const PanePlacement& p : placements) inUse += p.inUse ? 1 : 0;
    EXPECT_EQ(inUse, c.layout) << c.layout;
    for (const auto& [pane, rect] : c.panes) {
      EXPECT_TRUE(placements[static_cast<std::size_t>(pane)].inUse) << c.layout << "/" << pane;
      EXPECT_EQ(placements[static_cast<std::size_t>(pane)].rect, rect) << c.layout << "/" << pane;
    }
  }
}

TEST(Geometry, ATooSmallWindowGivesAnEmptyArea) {
  Unit unit(4);
  const auto placements = unit.layout.PositionPanes(50, 40);
  EXPECT_EQ(unit.layout.videoWidth(), 0);
  EXPECT_EQ(unit.layout.videoHeight(), 0);
  EXPECT_EQ(placements[3].rect, (PaneRect{11, 9, 11, 9}));
}

TEST(SetLayout, BlanksOnlyWhenALayoutIsOnScreen) {
  RecordingPanes panes;
  RecordingCommands commands;
  SplitLayout layout(panes, commands, 16);
  layout.SetLayout(kLayout16, -1, Notify::kYes, kIdle);
  EXPECT_EQ(panes.blankings, 0);
  layout.SetLayout(kLayout4, -1, Notify::kYes, kIdle);
  EXPECT_EQ(panes.blankings, 1);
  EXPECT_EQ(panes.route.layout, kLayout4);
  EXPECT_EQ(panes.route.pageStart, -4);
}

TEST(SetLayout, ReselectingWhileLoggedOnOnlyBlanks) {
  struct Case {
    int channelCount;
    int layout;
    LinkFlags link;
    bool keeps;
  };
  const std::vector<Case> cases = {
      {16, kLayout16, kLoggedOn, true}, {16, kLayout13, kLoggedOn, true},
      {9, kLayout9, kLoggedOn, true},   {8, kLayout10, kLoggedOn, true},
      {4, kLayout1, kLoggedOn, true},   {4, kLayout4, kLoggedOn, true},
      {16, kLayout16, kIdle, false},    {16, kLayout9, kLoggedOn, false},
      {9, kLayout6, kLoggedOn, false},  {4, kLayout16, kLoggedOn, false},
  };
  for (const Case& c : cases) {
    Unit unit(c.channelCount, true);
    unit.layout.SetLayout(c.layout, 0, Notify::kNo, kIdle);
    unit.panes.title[0] = "kept";
    unit.panes.channel[0] = 7;
    const int blankings = unit.panes.blankings;
    unit.layout.SetLayout(c.layout, 0, Notify::kYes, c.link);
    EXPECT_EQ(unit.panes.blankings, blankings + 1);
    EXPECT_EQ(unit.panes.title[0] == "kept", c.keeps) << c.channelCount << "/" << c.layout;
    EXPECT_EQ(unit.panes.channel[0] == 7, c.keeps) << c.channelCount << "/" << c.layout;
    EXPECT_EQ(unit.commands.sent.empty(), c.keeps || !c.link.loggedOn)
        << c.channelCount << "/" << c.layout;
  }
}

TEST(SetLayout, TransferSelection) {
  struct Case {
    const char* name;
    int channelCount;
    int layout;
    int page;
    int pictureModeOfPagePane;
    bool oneChannel;
    LinkFlags link;
    Notify notify;
    std::vector<SentCommand> sent;
  };
  const std::vector<Case> cases = {
      {"1 transferring",
       16,
       kLayout1,
       5,
       0,
       true,
       kTransferring,
       Notify::kYes,
       {{1, 128, 5u << 16, 1}}},
      {"1 pair on 16",
       16,
       kLayout1,
       5,
       3,
       true,
       kTransferring,
       Notify::kYes,
       {{1, 128, 4u << 16, 1}}},
      {"1 pair on 9",
       9,
       kLayout1,
       5,
       3,
       true,
       kTransferring,
       Notify::kYes,
       {{1, 128, 10u << 16, 1}}},
      {"1 no page", 16, kLayout1, -1, 0, true, kTransferring, Notify::kYes, {{1, 128, 0, 1}}},
      {"1 idle DVR", 16, kLayout1, 5, 0, true, kLoggedOn, Notify::kYes, {{1, 128, 0, 0}}},
      {"4 transferring", 16, kLayout4, 4, 0, true, kTransferring, Notify::kYes, {{1, 128, 1, 1}}},
      {"13 idle DVR", 16, kLayout13, 3, 0, true, kLoggedOn, Notify::kYes, {{1, 128, 1, 0}}},
      {"6 on 9", 9, kLayout6, 3, 0, true, kTransferring, Notify::kYes, {{1, 128, 1, 1}}},
      {"enlarged", 16, kEnlargedView, -1, 0, true, kTransferring, Notify::kYes, {}},
      {"no notify", 16, kLayout4, 0, 0, true, kTransferring, Notify::kNo, {}},
      {"all channels", 16, kLayout4, 0, 0, false, kTransferring, Notify::kYes, {}},
      {"logged off", 16, kLayout4, 0, 0, true, kIdle, Notify::kYes, {}},
  };
  for (const Case& c : cases) {
    Unit unit(c.channelCount, c.oneChannel);
    if (c.page >= 0)
      unit.panes.pictureMode[static_cast<std::size_t>(c.page)] = c.pictureModeOfPagePane;
    unit.layout.SetLayout(c.layout, c.page, c.notify, c.link);
    EXPECT_EQ(unit.commands.sent, c.sent) << c.name;
  }
}

TEST(SetLayout, UnknownCodeShowsNoPane) {
  Unit unit(16);
  unit.layout.SetLayout(7, 0, Notify::kYes, kIdle);
  EXPECT_EQ(unit.layout.layout(), 7);
  EXPECT_EQ(unit.layout.gridSize(), 4);
  EXPECT_TRUE(unit.ShownChannels().empty());
  EXPECT_EQ(PaneForChannel(unit.layout.route(), 9, 0), 9);
}

TEST(Enlarged, DoubleClickEntersAndReturns) {
  Unit unit(16, true);
  EXPECT_TRUE(unit.layout.SetActiveChannel(6));
  EXPECT_FALSE(unit.layout.SetActiveChannel(6));

  const DoubleClickResult entered = unit.layout.DoubleClick(6, 0, kTransferring);
  EXPECT_TRUE(entered.changed);
  EXPECT_EQ(entered.selectedChannel, 6);
  EXPECT_EQ(unit.commands.sent, (std::vector<SentCommand>{{1, 128, 6u << 16, 0}}));
  EXPECT_EQ(unit.layout.layout(), kEnlargedView);
  EXPECT_EQ(unit.layout.previousLayout(), kLayout16);
  EXPECT_EQ(unit.layout.gridSize(), 1);
  for (int pane = 0; pane < kPaneCount; ++pane) {
    EXPECT_EQ(unit.layout.inUse(pane), pane == 6) << pane;
    EXPECT_EQ(unit.layout.enlarged(pane), pane == 6) << pane;
  }
  // The enlarged pane keeps channel 6: a click on it leaves the routing where it is.
  EXPECT_EQ(unit.panes.channel[6], 6);
  EXPECT_FALSE(unit.layout.SetActiveChannel(unit.panes.channel[6]));
  EXPECT_EQ(PaneForChannel(unit.layout.route(), 6, 0), 6);
  const auto placements = unit.layout.PositionPanes(894, 691);
  EXPECT_EQ(placements[6].rect, (PaneRect{11, 9, 811, 609}));
  EXPECT_FALSE(placements[0].inUse);

  const DoubleClickResult left = unit.layout.DoubleClick(6, 0, kTransferring);
  EXPECT_TRUE(left.changed);
  EXPECT_EQ(left.selectedChannel, -1);
  EXPECT_EQ(unit.layout.layout(), kLayout16);
  EXPECT_EQ(unit.ShownChannels(), Range(0, 15));
  EXPECT_EQ(unit.commands.sent.back(), (SentCommand{1, 128, 1, 1}));
}

TEST(Enlarged, ReturnsToThePageItCameFrom) {
  Unit unit(16);
  unit.layout.PressLayoutButton(kLayout4, kIdle);
  unit.layout.PressLayoutButton(kLayout4, kIdle);  // page 4: channels 4-7
  unit.layout.SetActiveChannel(5);
  EXPECT_TRUE(unit.layout.DoubleClick(5, 0, kIdle).changed);
  EXPECT_TRUE(unit.layout.inUse(5));
  EXPECT_TRUE(unit.commands.sent.empty());  // one-channel transfer off
  EXPECT_TRUE(unit.layout.DoubleClick(5, 0, kIdle).changed);
  EXPECT_EQ(unit.layout.layout(), kLayout4);
  EXPECT_EQ(unit.ShownChannels(), Range(4, 7));
}

TEST(Enlarged, DoubleClicksThatDoNothingOrPickThePair) {
  {
    Unit unit(16, true);
    unit.layout.SetActiveChannel(2);
    EXPECT_FALSE(unit.layout.DoubleClick(3, 0, kLoggedOn).changed);  // not the active channel
    EXPECT_EQ(unit.layout.layout(), kLayout16);
  }
  {
    Unit unit(16, true);
    unit.layout.SetActiveChannel(3);
    const DoubleClickResult result = unit.layout.DoubleClick(3, 3, kLoggedOn);
    EXPECT_EQ(result.selectedChannel, 2);  // the pair's first channel
    EXPECT_EQ(unit.commands.sent, (std::vector<SentCommand>{{1, 128, 2u << 16, 0}}));
    EXPECT_TRUE(unit.layout.enlarged(3));
  }
  {
    Unit unit(16, true);
    unit.layout.PressLayoutButton(kLayout1, kLoggedOn);
    unit.commands.sent.clear();
    EXPECT_FALSE(unit.layout.DoubleClick(0, 0, kLoggedOn).changed);
    EXPECT_EQ(unit.layout.layout(), kLayout1);
    EXPECT_TRUE(unit.commands.sent.empty());
  }
  {
    Unit unit(9, true);
    unit.layout.SetActiveChannel(9);
    EXPECT_FALSE(unit.layout.DoubleClick(9, 0, kLoggedOn).changed);
    EXPECT_TRUE(unit.commands.sent.empty());
  }
}

}  // namespace
}  // namespace tessaly::video
