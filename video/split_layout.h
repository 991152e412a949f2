// Split-screen layouts: which of the 16 panes are in use, where each sits on the square grid of
// the video area, which channel each shows, the paging of the layout selector buttons, and the
// routing of a record's channel to its pane.
//
// Plain state and functions with no window in them.  `SplitLayout` lives on the GUI thread; the
// picture sources' threads route records with a copy of its `RouteState` (see LayoutPanes).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/command_packet.h"

namespace tessaly::video {

inline constexpr int kPaneCount = 16;
// Index of the 17th pane picture: it takes a right-hand half whose pane comes out as 16 and is
// never shown.
inline constexpr int kSparePicture = 16;
inline constexpr int kPictureCount = 17;

// Layout codes.  Most name their pane count; 201 is one pane filling the video area.
inline constexpr int kLayout1 = 1;
inline constexpr int kLayout4 = 4;
inline constexpr int kLayout6 = 6;
inline constexpr int kLayout8 = 8;
inline constexpr int kLayout9 = 9;
inline constexpr int kLayout10 = 10;
inline constexpr int kLayout13 = 13;
inline constexpr int kLayout16 = 16;
inline constexpr int kEnlargedView = 201;

// The video area's place in the main window's client area: origin (11, 9), and the area is 94
// pixels narrower and 91 pixels lower than the client area (controls sit right and below).
inline constexpr int kVideoLeft = 11;
inline constexpr int kVideoTop = 9;
inline constexpr int kVideoWidthMargin = 94;
inline constexpr int kVideoHeightMargin = 91;

// What routing a record to its pane needs; copied to the picture sources' threads.
struct RouteState {
  int layout = kLayout16;
  int pageStart = -1;  // the current layout's page start; -1 for layouts without a page
  int activeChannel = 0;
  int channelCount = 16;
  bool oneChannel = false;  // one-channel transfer (`OneCh`)
  link::ViewMode viewMode = link::ViewMode::kLive;

  friend bool operator==(const RouteState&, const RouteState&) = default;
};

// True for 8- and 9-channel units: they pair channel c with c + 2 in two-picture records.
bool IsEightOrNineUnit(int channelCount);

// The pane a record of `channel` in `pictureMode` goes to, or -1: the record is dropped before it
// is decoded.  Panes not in use can receive pictures; they are simply not visible.
int PaneForChannel(const RouteState& route, int channel, int pictureMode);

// For a two-picture record (picture mode 3) whose left picture goes to `leftPane`: the step from
// that pane to the right picture's pane.  An offset of 0 puts both halves into one pane, the right
// one last.  No value: the whole record is dropped.
std::optional<int> TwoPictureOffset(const RouteState& route, int leftPane, int channel);

// The channel of a two-picture record's right-hand half.
int PartnerChannel(int channelCount, int channel);

// The channel a one-channel transfer request names for `channel` when the pane showing it last
// had `pictureMode`: the pair's first channel for two-picture pictures.
int TransferChannel(int channelCount, int channel, int pictureMode);

// A pane's title for `channel`: "CamNo %02d  " (two trailing spaces) with channel + 1 while the
// channel is below the unit's count, else empty.  The view names static text.
std::string_view PaneTitleView(int channel, int channelCount);
std::string PaneTitle(int channel, int channelCount);

// The layout the main window opens with for a channel count (9 stands in for 8).
int InitialLayout(int channelCount);
// A layout's page start before its button was first pressed (minus its page step on a
// 16-channel unit, so that the first press lands on channel 0); -1 for layouts without a page.
int StartPage(int layout);
// The page a press of `layout`'s selector button moves to from `page`.
int NextPage(int layout, int page, int channelCount);
// The page from which a press moves to `page` (the way back through the same pages).
int PreviousPage(int layout, int page, int channelCount);

// One of the eight layout selector buttons.
struct LayoutButton {
  int layout = 0;
  const char* tooltip = "";
  int x = 0;  // top-left corner in client coordinates
  int y = 0;
  int width = 29;
  int height = 27;
  bool shown = false;  // hidden buttons keep their place: the row is not closed up
};
// The buttons in their row order (1, 4, 9, 16, 6, 8, 10, 13) for a client area whose left edge is
// `clientLeft` and bottom edge `clientBottom`.
std::array<LayoutButton, 8> LayoutButtons(int channelCount, int clientLeft, int clientBottom);

// A rectangle in client coordinates; right and bottom are exclusive.
struct PaneRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const PaneRect&, const PaneRect&) = default;
};

// Where a pane goes; panes not in use are not moved (`rect` is meaningless for them).
struct PanePlacement {
  bool inUse = false;
  PaneRect rect;
};

// Sends one kind-1 request on the command connection (the session's `SendCommand`); returns what
// the write returns, 0 when the connection is not open.
class CommandSink {
 public:
  virtual ~CommandSink() = default;
  virtual int SendCommand(std::uint32_t group, std::uint32_t code, std::uint32_t value,
                          std::uint32_t flag) = 0;
};

// The pane pictures and texts, as a layout change touches them (implemented by the renderer).
// Called on the GUI thread.
class LayoutPanes {
 public:
  virtual ~LayoutPanes() = default;
  // Every pane picture becomes the blank picture, every pane is repainted.
  virtual void BlankAllPictures() = 0;
  // Pane `pane` gets `title`, an empty time text, `channel` = pane, and the pane of channel
  // `pane` becomes `pane`.
  virtual void ResetPaneTexts(int pane, const std::string& title) = 0;
  virtual void SetPaneChannel(int pane, int channel) = 0;
  // The picture mode of the last record shown in `pane`.
  virtual int PanePictureMode(int pane) const = 0;
  // The routing changed; from now on records are routed with `route`.
  virtual void RouteChanged(const RouteState& route) = 0;
  virtual void RepaintAllPanes() = 0;
};

// The link's state as a layout change needs it.
struct LinkFlags {
  bool loggedOn = false;
  bool transferOn = false;  // the DVR is transferring video
};

enum class Notify { kNo, kYes };  // whether a layout change tells the DVR (transfer selection)
enum class PageStep { kForward, kBack };

// The outcome of a double-click on a pane.
struct DoubleClickResult {
  bool changed = false;      // the layout changed (into or out of the enlarged view)
  int selectedChannel = -1;  // the new `selectedChannel` when the view was entered, else -1
};

class SplitLayout {
 public:
  // Starts with no layout on screen (no pane in use) and every page at its start value; the
  // main window then applies InitialLayout.  `panes` and `commands` outlive this object.
  SplitLayout(LayoutPanes& panes, CommandSink& commands, int channelCount);

  // `channelCount`: 1, 4, 8, 9 or 16; a new count sends every page back to its start value.
  // Call SetLayout afterwards to lay the panes out again.
  void SetChannelCount(int channelCount);
  void SetOneChannel(bool oneChannel);
  void SetViewMode(link::ViewMode viewMode);
  // The channel of the pane last clicked.  Returns true when it changed: the caller repaints all
  // panes (border colours follow it).
  bool SetActiveChannel(int channel);

  // Every layout's page goes back to its start value (a periodic reconnection's reset), so the
  // next press of each selector button starts at channel 0 again.  The layout on screen stays.
  void ResetPageStarts();
  // Applies layout `code` with channels from `pageStart` upward (negative counts as 0).
  void SetLayout(int code, int pageStart, Notify notify, LinkFlags link);
  // A press of `code`'s selector button: advances that layout's page and applies the layout.
  // Returns the new page (for layout 1 it is also the new `selectedChannel`).  The caller ignores
  // presses while a session is open and its AV connection is down.
  // kBack steps to the page before instead (the previous-page key).
  int PressLayoutButton(int code, LinkFlags link, PageStep step = PageStep::kForward);
  // A double-click on a pane showing `paneChannel` whose last record had `panePictureMode`
  // (after the click has made its channel active): enters the enlarged view, or returns from it
  // to the layout it came from at that layout's page.  The enlarged pane is the one whose index is
  // the channel; the next PositionPanes gives it the whole video area.  Does nothing in layout 1,
  // and on 8- and 9-channel units for a channel beyond the unit.
  DoubleClickResult DoubleClick(int paneChannel, int panePictureMode, LinkFlags link);

  // Places the panes for a client area of the given size (left and top 0).  Called on every
  // paint of the main window, so geometry follows every resize.
  std::array<PanePlacement, kPaneCount> PositionPanes(int clientWidth, int clientHeight);

  int layout() const { return layout_; }
  int previousLayout() const { return previousLayout_; }
  int gridSize() const { return gridSize_; }
  int channelCount() const { return route_.channelCount; }
  int activeChannel() const { return route_.activeChannel; }
  // The page start of `code`; -1 for layouts without a page.
  int pageStart(int code) const;
  bool inUse(int pane) const;
  bool enlarged(int pane) const;
  int videoWidth() const { return videoWidth_; }
  int videoHeight() const { return videoHeight_; }
  const RouteState& route() const { return route_; }

 private:
  void Publish();
  void SendTransferSelection(int code, int pageStart, LinkFlags link);
  int* PageSlot(int code);

  LayoutPanes& panes_;
  CommandSink& commands_;
  RouteState route_;
  int layout_ = 0;
  int previousLayout_ = -1;
  int gridSize_ = 1;
  // Page starts of layouts 1, 4, 6, 8, 9, 10, 13.
  std::array<int, 7> pages_{};
  std::array<bool, kPaneCount> inUse_{};
  std::array<bool, kPaneCount> enlarged_{};
  int videoWidth_ = 0;
  int videoHeight_ = 0;
};

}  // namespace tessaly::video
