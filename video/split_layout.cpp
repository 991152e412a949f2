#include "video/split_layout.h"

#include <algorithm>
#include <optional>

#include "link/command_packet.h"

namespace tessaly::video {
namespace {

// A pane that covers several cells: its first cell is its own index on the grid.
struct Span {
  int pane = -1;
  int rows = 1;
  int columns = 1;
};

struct Shape {
  int code = 0;
  int gridSize = 1;
  std::uint16_t inUse = 0;  // bit i: pane i
  std::array<Span, 2> spans{};
};

constexpr std::uint16_t Bits(std::initializer_list<int> panes) {
  std::uint16_t mask = 0;
  for (int pane : panes) mask = static_cast<std::uint16_t>(mask | (1u << pane));
  return mask;
}

constexpr std::array<Shape, 8> kShapes = {{
    {kLayout1, 1, Bits({0}), {}},
    {kLayout4, 2, Bits({0, 1, 2, 3}), {}},
    {kLayout6, 3, Bits({0, 2, 5, 6, 7, 8}), {{{0, 2, 2}, {}}}},
    {kLayout8, 4, Bits({0, 3, 7, 11, 12, 13, 14, 15}), {{{0, 3, 3}, {}}}},
    {kLayout9, 3, Bits({0, 1, 2, 3, 4, 5, 6, 7, 8}), {}},
    {kLayout10, 4, Bits({0, 2, 8, 9, 10, 11, 12, 13, 14, 15}), {{{0, 2, 2}, {2, 2, 2}}}},
    {kLayout13, 4, Bits({0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 14, 15}), {{{5, 2, 2}, {}}}},
    {kLayout16, 4, 0xFFFF, {}},
}};

const Shape* FindShape(int code) {
  for (const Shape& shape : kShapes) {
    if (shape.code == code) return &shape;
  }
  return nullptr;
}

// Layouts with a page, in the order of SplitLayout::pages_.
constexpr std::array<int, 7> kPagedLayouts = {kLayout1, kLayout4,  kLayout6, kLayout8,
                                              kLayout9, kLayout10, kLayout13};

int PagedIndex(int code) {
  for (std::size_t i = 0; i < kPagedLayouts.size(); ++i) {
    if (kPagedLayouts[i] == code) return static_cast<int>(i);
  }
  return -1;
}

// Two-picture records name the pair's left channel; 8- and 9-channel units pair c with c + 2.
int PairStep(int channelCount) {
  return IsEightOrNineUnit(channelCount) ? 2 : 1;
}

int Layout6Pane(int x) {
  if (x == 1) return 2;
  if (x >= 2) return x + 3;
  return x;
}

int Layout8Pane(int x) {
  if (x == 1) return 3;
  if (x == 2) return 7;
  if (x >= 3) return x + 8;
  return x;
}

int Layout10Pane(int x) {
  if (x == 1) return 2;
  if (x >= 2) return x + 6;
  return x;
}

int RawPane(const RouteState& route, int c, int m) {
  const int n = route.channelCount;
  const int p = route.pageStart;
  const int k = PairStep(n);
  switch (route.layout) {
    case kLayout1: {
      const bool disk = route.viewMode == link::ViewMode::kScanDisk ||
                        route.viewMode == link::ViewMode::kFilePlay;
      if (p < 0 && (!route.oneChannel || disk)) return 0;
      // Before the first page a one-channel live view has asked the unit for channel 0 (the
      // transfer selection sends 0 for no page), so channel 0 is the one to show; waiting for a
      // page would leave a 1-channel unit, which has no other page, blank for good.
      const int shown = p < 0 && route.viewMode == link::ViewMode::kLive ? 0 : p;
      return (c == shown || (m == 3 && c + k == shown)) ? 0 : -1;
    }
    case kLayout4:
    case kLayout9: {
      const int pane = p > 0 ? c - p : c;
      if (pane >= n || (m == 3 && pane >= n - 1)) return -1;
      return pane;
    }
    case kLayout16:
      if (c >= n || (m == 3 && c >= n - 1)) return -1;
      return c;
    case kLayout6: {
      if (m == 3 && p > 0) {
        const int d = c - p;
        if (IsEightOrNineUnit(n)) {
          if (d == -2) return 0;
          if (d == -1) return 1;
        } else if (d == -1) {
          return 0;
        }
      }
      const int pane = Layout6Pane(p <= 0 ? c : c - p);
      return pane >= 9 ? -1 : pane;
    }
    case kLayout8:
      if (n == 16) return Layout8Pane(p <= 0 ? c : c - p);
      if (p == 0) return Layout8Pane(c);
      if (p > 0) {
        if (c == 0) return -1;
        if (c == 1) return 0;
        if (c == 2) return 3;
        if (c == 3) return 7;
        return c + 7;
      }
      return c;
    case kLayout10:
      return Layout10Pane(p <= 0 ? c : c - p);
    case kLayout13:
      if (p == 0) {
        if (c == 6 || c == 7) return c + 1;
        if (c >= 8) return c + 3;
        return c;
      }
      // The second page (page start 3).
      if (c >= 3 && c <= 8) return c - 3;
      if (c == 9 || c == 10) return c - 2;
      if (c >= 11) return c;
      return -1;
    case kEnlargedView:
      return (c == route.activeChannel || (m == 3 && c + k == route.activeChannel))
                 ? route.activeChannel
                 : -1;
    default:
      return c;
  }
}

// "Active channel above the left channel" puts both halves into the one enlarged pane.
int EnlargedOffset(const RouteState& route, int channel) {
  return route.activeChannel > channel ? 0 : 1;
}

int OddPageOffset(int pageStart) {
  return (pageStart > 0 && pageStart % 2 == 1) ? 0 : 1;
}

}  // namespace

bool IsEightOrNineUnit(int channelCount) {
  return channelCount == 8 || channelCount == 9;
}

int PaneForChannel(const RouteState& route, int channel, int pictureMode) {
  const int pane = RawPane(route, channel, pictureMode);
  return (pane < 0 || pane >= kPaneCount) ? -1 : pane;
}

std::optional<int> TwoPictureOffset(const RouteState& route, int leftPane, int channel) {
  const int p = route.pageStart;
  const int a = leftPane;
  if (route.layout == kEnlargedView) return EnlargedOffset(route, channel);
  if (route.channelCount == 16) {
    switch (route.layout) {
      case kLayout1:
        return OddPageOffset(p);
      case kLayout6:
        if (a == 0) return p == 5 ? 0 : 2;
        return 1;
      case kLayout8:
        if (a == 0) return 3;
        if (a == 7) return 4;
        return 1;
      case kLayout10:
        if (a == 0) return 2;
        if (a == 2) return 6;
        return 1;
      case kLayout13:
        return a == 5 ? -5 : 1;
      default:
        return 1;
    }
  }
  if (IsEightOrNineUnit(route.channelCount)) {
    switch (route.layout) {
      case kLayout1:
        return p > channel ? 0 : 1;
      case kLayout6: {
        const int s = p + a;
        if (s == 0) return 5;
        if (s == 2) return p <= 0 ? 4 : 0;
        if (s == 3) {
          if (p <= 0) return std::nullopt;
          return 1;
        }
        return 2;
      }
      case kLayout8:
        if (a == 0) return 7;
        if (a == 3) return 8;
        return 2;
      case kLayout10:
        if (a == 0) return 8;
        if (a == 2) return 7;
        return 2;
      default:
        return 2;
    }
  }
  if (route.layout == kLayout1) return OddPageOffset(p);
  return 1;
}

int PartnerChannel(int channelCount, int channel) {
  return channel + PairStep(channelCount);
}

int TransferChannel(int channelCount, int channel, int pictureMode) {
  return link::MapTransferChannel(channelCount, pictureMode, channel);
}

std::string_view PaneTitleView(int channel, int channelCount) {
  // "CamNo %02d  " of channel + 1, made once: the renderer sets a title on every frame it shows.
  static constexpr std::array<std::string_view, kPaneCount> kTitles = {
      "CamNo 01  ", "CamNo 02  ", "CamNo 03  ", "CamNo 04  ", "CamNo 05  ", "CamNo 06  ",
      "CamNo 07  ", "CamNo 08  ", "CamNo 09  ", "CamNo 10  ", "CamNo 11  ", "CamNo 12  ",
      "CamNo 13  ", "CamNo 14  ", "CamNo 15  ", "CamNo 16  "};
  if (channel < 0 || channel >= channelCount || channel >= kPaneCount) return {};
  return kTitles[static_cast<std::size_t>(channel)];
}

std::string PaneTitle(int channel, int channelCount) {
  return std::string(PaneTitleView(channel, channelCount));
}

int InitialLayout(int channelCount) {
  return channelCount == 8 ? kLayout9 : channelCount;
}

int StartPage(int layout) {
  switch (layout) {
    case kLayout1:
      return -1;
    case kLayout4:
      return -4;
    case kLayout9:
      return -7;
    case kLayout6:
      return -5;
    case kLayout8:
      return -8;
    case kLayout10:
      return -6;
    case kLayout13:
      return -3;
    default:
      return -1;
  }
}

int NextPage(int layout, int page, int channelCount) {
  const int n = channelCount;
  switch (layout) {
    case kLayout1:
      return n > 0 ? (page + 1) % n : 0;
    case kLayout4:
      return page + 4 < n ? page + 4 : 0;
    case kLayout9:
      return (n == 16 && page + 7 < 14) ? page + 7 : 0;
    case kLayout16:
      return -1;
    case kLayout6:
      if (n == 16) return page + 5 < 14 ? page + 5 : 0;
      if (n == 9) return (page + 3 > 4 || page + 3 < 0) ? 0 : page + 3;
      if (n == 8) return (page + 2 > 3 || page + 2 < 0) ? 0 : page + 2;
      return page;
    case kLayout8:
      if (n == 16) return page + 8 >= 16 ? 0 : page + 8;
      if (n == 9) return (page + 1 >= 2 || page + 1 < 0) ? 0 : page + 1;
      if (n == 8) return 0;
      return page;
    case kLayout10:
      return (n == 16 && page + 6 < 9) ? page + 6 : 0;
    case kLayout13:
      return (n == 16 && page + 3 < 6) ? page + 3 : 0;
    default:
      return page;
  }
}

int PreviousPage(int layout, int page, int channelCount) {
  // The pages form one cycle; the page before `page` is the one whose next page it is.  A page
  // off the cycle (a start value before the first press) steps back from the cycle's first page.
  constexpr int kMaxPages = 32;
  const auto before = [&](int target) {
    int candidate = NextPage(layout, target, channelCount);
    for (int i = 0; i < kMaxPages; ++i) {
      const int next = NextPage(layout, candidate, channelCount);
      if (next == target) return std::optional<int>(candidate);
      candidate = next;
    }
    return std::optional<int>();
  };
  if (const auto previous = before(page)) return *previous;
  const int first = NextPage(layout, page, channelCount);
  return before(first).value_or(first);
}

std::array<LayoutButton, 8> LayoutButtons(int channelCount, int clientLeft, int clientBottom) {
  struct Row {
    int layout;
    const char* tooltip;
  };
  static constexpr std::array<Row, 8> kRow = {{{kLayout1, "Div. 1"},
                                               {kLayout4, "Div. 4"},
                                               {kLayout9, "Div. 9"},
                                               {kLayout16, "Div. 16"},
                                               {kLayout6, "Div. 6"},
                                               {kLayout8, "Div.8"},
                                               {kLayout10, "Div. 10"},
                                               {kLayout13, "Div. 13"}}};
  std::array<LayoutButton, 8> buttons{};
  for (std::size_t i = 0; i < kRow.size(); ++i) {
    LayoutButton& button = buttons[i];
    button.layout = kRow[i].layout;
    button.tooltip = kRow[i].tooltip;
    button.x = clientLeft + 136 + 34 * static_cast<int>(i);
    button.y = clientBottom - 64;
    switch (channelCount) {
      case 16:
        button.shown = true;
        break;
      case 8:
      case 9:
        button.shown = button.layout != kLayout16 && button.layout != kLayout13;
        break;
      case 4:
        button.shown = button.layout == kLayout1 || button.layout == kLayout4;
        break;
      default:
        button.shown = button.layout == kLayout1;
        break;
    }
  }
  return buttons;
}

SplitLayout::SplitLayout(LayoutPanes& panes, CommandSink& commands, int channelCount)
    : panes_(panes), commands_(commands) {
  route_.layout = layout_;
  route_.channelCount = channelCount;
  ResetPageStarts();
}

void SplitLayout::ResetPageStarts() {
  for (std::size_t i = 0; i < kPagedLayouts.size(); ++i) pages_[i] = StartPage(kPagedLayouts[i]);
}

void SplitLayout::SetChannelCount(int channelCount) {
  // Pages stepped on a unit with more channels may lie beyond this one's: a 4-channel unit
  // reached after page 8 of layout 4 on a 16-channel one would route every channel off-screen.
  if (channelCount != route_.channelCount) ResetPageStarts();
  route_.channelCount = channelCount;
  Publish();
}

void SplitLayout::SetOneChannel(bool oneChannel) {
  route_.oneChannel = oneChannel;
  Publish();
}

void SplitLayout::SetViewMode(link::ViewMode viewMode) {
  route_.viewMode = viewMode;
  Publish();
}

bool SplitLayout::SetActiveChannel(int channel) {
  if (channel == route_.activeChannel) return false;
  route_.activeChannel = channel;
  Publish();
  return true;
}

int* SplitLayout::PageSlot(int code) {
  const int index = PagedIndex(code);
  return index < 0 ? nullptr : &pages_[static_cast<std::size_t>(index)];
}

int SplitLayout::pageStart(int code) const {
  const int index = PagedIndex(code);
  return index < 0 ? -1 : pages_[static_cast<std::size_t>(index)];
}

bool SplitLayout::inUse(int pane) const {
  return pane >= 0 && pane < kPaneCount && inUse_[static_cast<std::size_t>(pane)];
}

bool SplitLayout::enlarged(int pane) const {
  return pane >= 0 && pane < kPaneCount && enlarged_[static_cast<std::size_t>(pane)];
}

void SplitLayout::Publish() {
  route_.layout = layout_;
  route_.pageStart = pageStart(layout_);
  panes_.RouteChanged(route_);
}

void SplitLayout::SendTransferSelection(int code, int page, LinkFlags link) {
  constexpr std::uint32_t kGroup = 1;
  constexpr std::uint32_t kTransferSelection = 128;
  if (code == kEnlargedView) return;
  if (code == kLayout1) {
    if (!link.transferOn) {
      commands_.SendCommand(kGroup, kTransferSelection, 0, 0);
      return;
    }
    std::uint32_t value = 0;
    if (page >= 0 && page < kPaneCount) {
      const int channel = TransferChannel(route_.channelCount, page, panes_.PanePictureMode(page));
      value = static_cast<std::uint32_t>(channel) << 16;
    }
    commands_.SendCommand(kGroup, kTransferSelection, value, 1);
    return;
  }
  if (FindShape(code) != nullptr) {
    commands_.SendCommand(kGroup, kTransferSelection, 1, link.transferOn ? 1 : 0);
  }
}

void SplitLayout::SetLayout(int code, int page, Notify notify, LinkFlags link) {
  if (inUse_[0]) panes_.BlankAllPictures();

  const int n = route_.channelCount;
  if (link.loggedOn && code == layout_) {
    const bool keep = (IsEightOrNineUnit(n) && (code == kLayout9 || code == kLayout10)) ||
                      (n == 16 && (code == kLayout13 || code == kLayout16)) ||
                      (n == 4 && (code == kLayout1 || code == kLayout4));
    if (keep) {
      Publish();
      return;
    }
  }

  for (int i = 0; i < kPaneCount; ++i) {
    panes_.ResetPaneTexts(i, PaneTitle(i, n));
    inUse_[static_cast<std::size_t>(i)] = false;
    enlarged_[static_cast<std::size_t>(i)] = false;
  }

  if (notify == Notify::kYes && route_.oneChannel && link.loggedOn) {
    SendTransferSelection(code, page, link);
  }

  if (code == kEnlargedView) {
    const int pane = route_.activeChannel;
    if (pane >= 0 && pane < kPaneCount) {
      inUse_[static_cast<std::size_t>(pane)] = true;
      enlarged_[static_cast<std::size_t>(pane)] = true;
    }
    gridSize_ = 1;
  } else if (const Shape* shape = FindShape(code)) {
    for (int i = 0; i < kPaneCount; ++i) {
      inUse_[static_cast<std::size_t>(i)] = (shape->inUse >> i) & 1u;
    }
    gridSize_ = shape->gridSize;
  }

  int channel = std::max(page, 0);
  for (int i = 0; i < kPaneCount; ++i) {
    if (!inUse_[static_cast<std::size_t>(i)]) continue;
    // The enlarged pane keeps its own channel: routing in the enlarged view follows the active
    // channel, and a click on the pane must not move it to a channel nobody shows.
    panes_.SetPaneChannel(i, enlarged_[static_cast<std::size_t>(i)] ? i : channel++);
  }
  layout_ = code;
  Publish();
  panes_.RepaintAllPanes();
}

int SplitLayout::PressLayoutButton(int code, LinkFlags link, PageStep step) {
  int page = -1;
  if (int* slot = PageSlot(code)) {
    *slot = step == PageStep::kForward ? NextPage(code, *slot, route_.channelCount)
                                       : PreviousPage(code, *slot, route_.channelCount);
    page = *slot;
  }
  SetLayout(code, page, Notify::kYes, link);
  return page;
}

DoubleClickResult SplitLayout::DoubleClick(int paneChannel, int panePictureMode, LinkFlags link) {
  DoubleClickResult result;
  if (paneChannel != route_.activeChannel) return result;
  if (layout_ == kEnlargedView) {
    SetLayout(previousLayout_, pageStart(previousLayout_), Notify::kYes, link);
    result.changed = true;
    return result;
  }
  if (layout_ == kLayout1) return result;
  int channel = paneChannel;
  if (IsEightOrNineUnit(route_.channelCount) && channel >= route_.channelCount) return result;
  if (panePictureMode == 3 && channel % 2 == 1) --channel;
  result.selectedChannel = channel;
  if (route_.oneChannel) {
    commands_.SendCommand(1, 128, static_cast<std::uint32_t>(channel) << 16, 0);
  }
  previousLayout_ = layout_;
  SetLayout(kEnlargedView, -1, Notify::kYes, link);
  result.changed = true;
  return result;
}

std::array<PanePlacement, kPaneCount> SplitLayout::PositionPanes(int clientWidth,
                                                                 int clientHeight) {
  videoWidth_ = std::max(clientWidth - kVideoWidthMargin, 0);
  videoHeight_ = std::max(clientHeight - kVideoHeightMargin, 0);
  const int grid = std::max(gridSize_, 1);
  const int cellWidth = videoWidth_ / grid;
  const int cellHeight = videoHeight_ / grid;
  const Shape* shape = FindShape(layout_);

  std::array<PanePlacement, kPaneCount> placements{};
  for (int r = 0; r < grid; ++r) {
    for (int c = 0; c < grid; ++c) {
      const int pane = layout_ == kEnlargedView ? route_.activeChannel : r * grid + c;
      if (!inUse(pane)) continue;
      int rows = 1;
      int columns = 1;
      if (shape != nullptr) {
        for (const Span& span : shape->spans) {
          if (span.pane == pane) {
            rows = span.rows;
            columns = span.columns;
          }
        }
      }
      PanePlacement& placement = placements[static_cast<std::size_t>(pane)];
      placement.inUse = true;
      placement.rect = {c * cellWidth + kVideoLeft, r * cellHeight + kVideoTop,
                        (c + columns) * cellWidth + kVideoLeft,
                        (r + rows) * cellHeight + kVideoTop};
    }
  }
  return placements;
}

}  // namespace tessaly::video
