#include "video/render/channel_renderer.h"

#include <utility>

namespace tessaly::video {
namespace {

// Room for "%Y/%m/%d %H:%M:%S" and a title, so that assigning them never allocates.
constexpr std::size_t kTextCapacity = 32;
constexpr int kTwoPictures = 3;
constexpr int kOddField = 2;

// Into a string that already has room for it: no allocation on the source's thread.
void AssignTitle(std::string& title, int channel, int channelCount) {
  title.assign(PaneTitleView(channel, channelCount));
}

}  // namespace

PaneSnapshot::PaneSnapshot(PaneSnapshot&& other) noexcept
    : picture(std::move(other.picture)),
      title(std::move(other.title)),
      timeText(std::move(other.timeText)),
      channel(other.channel),
      pictureMode(other.pictureMode),
      captionChannel(other.captionChannel),
      paneLock_(std::exchange(other.paneLock_, nullptr)) {}

PaneSnapshot& PaneSnapshot::operator=(PaneSnapshot&& other) noexcept {
  if (this != &other) {
    Release();
    picture = std::move(other.picture);
    title = std::move(other.title);
    timeText = std::move(other.timeText);
    channel = other.channel;
    pictureMode = other.pictureMode;
    captionChannel = other.captionChannel;
    paneLock_ = std::exchange(other.paneLock_, nullptr);
  }
  return *this;
}

PaneSnapshot::~PaneSnapshot() {
  Release();
}

void PaneSnapshot::Release() noexcept {
  if (paneLock_ == nullptr) return;
  std::lock_guard lock(*paneLock_);
  picture = Picture();
  paneLock_ = nullptr;
}

ChannelRenderer::ChannelRenderer(const Picture& blank, int channelCount, RepaintObserver* observer)
    : blank_(blank), observer_(observer) {
  route_.channelCount = channelCount;
  for (int i = 0; i < kPictureCount; ++i) {
    PaneState& state = panes_[static_cast<std::size_t>(i)];
    state.picture = blank;
    state.title.reserve(kTextCapacity);
    state.timeText.reserve(kTextCapacity);
    AssignTitle(state.title, i, channelCount);
    state.channel = i;
  }
  for (int i = 0; i < kPaneCount; ++i) paneOfChannel_[static_cast<std::size_t>(i)].store(i);
}

void ChannelRenderer::ShowBlank(PaneState& state, const Picture& blank) {
  if (state.showingFrame) {
    state.spare = std::move(state.picture);
    state.showingFrame = false;
  }
  state.picture = blank;
}

Picture& ChannelRenderer::FrameBuffer(PaneState& state) {
  if (!state.showingFrame) {
    if (state.spare.IsValid()) {
      state.picture = std::move(state.spare);
      state.spare = Picture();
    }
    state.showingFrame = true;
  }
  return state.picture;
}

void ChannelRenderer::Repaint(int pane) {
  if (observer_ != nullptr && ValidPane(pane)) observer_->RepaintPane(pane);
}

void ChannelRenderer::NoteArrival(int pane, int payloadBytes) {
  PictureObserver* observer = pictureObserver_.load();
  if (observer != nullptr && ValidPane(pane)) observer->PictureArrived(pane, payloadBytes);
}

RouteState ChannelRenderer::Route() const {
  std::lock_guard lock(routeMutex_);
  return route_;
}

int ChannelRenderer::TargetPane(int channel, int pictureMode) {
  if (minimised_.load()) return -1;
  const RouteState route = Route();
  const int pane = PaneForChannel(route, channel, pictureMode);
  // A two-picture record the layout cannot place at all is dropped before it is decoded.
  if (pane >= 0 && pictureMode == kTwoPictures && !TwoPictureOffset(route, pane, channel)) {
    return -1;
  }
  return pane;
}

PaneAdjust ChannelRenderer::Adjust(int pane) const {
  if (!ValidPane(pane)) return {};
  const PaneState& state = panes_[static_cast<std::size_t>(pane)];
  std::lock_guard lock(state.mutex);
  return state.adjust;
}

void ChannelRenderer::SetAdjust(int pane, const PaneAdjust& adjust) {
  if (!ValidPane(pane)) return;
  PaneState& state = panes_[static_cast<std::size_t>(pane)];
  std::lock_guard lock(state.mutex);
  state.adjust = adjust;
}

void ChannelRenderer::ExportPicture(ExportSink& sink, ExportPart part, int channel,
                                    const std::uint8_t* pixels, int width, int height,
                                    int strideBytes, QRect region) {
  std::lock_guard lock(exportMutex_);
  Picture& picture = exportPictures_[static_cast<std::size_t>(part)];
  if (picture.CreateFromBottomUp(pixels, width, height, strideBytes, region) != 0) {
    sink.ExportPicture(channel, picture);
  }
}

void ChannelRenderer::Present(int pane, const FrameInfo& frame, const std::uint8_t* pixels,
                              int width, int height, int strideBytes) {
  if (minimised_.load()) return;
  if (!ValidPane(pane) || pixels == nullptr || width <= 0 || height <= 0) return;
  if (strideBytes < width * 3) return;
  const int c = frame.channel;
  if (c < 0 || c >= kPaneCount) return;
  displayedFrames_.fetch_add(1);
  const RouteState route = Route();
  const char* timeText = frame.timeText != nullptr ? frame.timeText : "";
  ExportSink* sink = exportSink_.load();

  PaneState& p = panes_[static_cast<std::size_t>(pane)];
  if (frame.pictureMode == 0 || frame.pictureMode == 1) {
    // An interlaced single-channel stream alternates its field parity on every record; once it
    // has done so more than four times in a row (counter 5) only its even fields are shown, so
    // the picture does not jump by a line.  A stream that switches channels shows every record.
    const bool show = !frame.parityChanged || frame.alternationCounter == 5;
    bool made = false;
    QRect field;
    if (frame.fieldShift == kOddField) {
      made = show && !frame.alternatingStream;
      field = QRect(0, 0, width, height);
    } else {
      made = show;
      // The even field's first line goes: the picture is one line shorter.
      field = QRect(0, 1, width, height - 1);
    }
    {
      std::lock_guard lock(p.mutex);
      p.channel = c;
      p.pictureMode = frame.pictureMode;
      if (made) {
        made = FrameBuffer(p).CreateFromBottomUp(pixels, width, height, strideBytes, field) != 0;
        if (made) {
          AssignTitle(p.title, c, kPaneCount);
          p.timeText.assign(timeText);
        }
      }
    }
    paneOfChannel_[static_cast<std::size_t>(c)].store(pane);
    NoteArrival(pane, frame.payloadLength);
    if (made) Repaint(pane);
    if (sink != nullptr && sink->Exporting(c)) {
      ExportPicture(*sink, ExportPart::kWhole, c, pixels, width, height, strideBytes,
                    QRect(0, 0, width, height));
    }
    return;
  }

  if (frame.pictureMode != kTwoPictures) {
    std::lock_guard lock(p.mutex);
    p.channel = c;
    paneOfChannel_[static_cast<std::size_t>(c)].store(pane);
    return;
  }

  const std::optional<int> offset = TwoPictureOffset(route, pane, c);
  if (!offset) return;
  const int partner = PartnerChannel(route.channelCount, c);
  const int q = pane + *offset;
  const QRect left(0, 0, width / 2, height);
  const QRect right(width / 2, 0, width - width / 2, height);
  {
    std::lock_guard lock(p.mutex);
    p.channel = c;
    p.pictureMode = kTwoPictures;
    // With offset 0 both halves go to this pane and the right one wins; the left is not drawn.
    if (q != pane) FrameBuffer(p).CreateFromBottomUp(pixels, width, height, strideBytes, left);
    p.timeText.assign(timeText);
  }
  paneOfChannel_[static_cast<std::size_t>(c)].store(pane);
  if (q >= 0 && q < kPictureCount) {
    PaneState& state = panes_[static_cast<std::size_t>(q)];
    std::lock_guard lock(state.mutex);
    FrameBuffer(state).CreateFromBottomUp(pixels, width, height, strideBytes, right);
    state.pictureMode = kTwoPictures;
    state.channel = partner;
    state.timeText.assign(timeText);
  }
  if (partner < kPaneCount && q >= 0 && q < kPictureCount) {
    paneOfChannel_[static_cast<std::size_t>(partner)].store(q);
  }
  // Each half of a two-picture record is half of its bytes.
  if (q != pane && q < kPaneCount) {
    NoteArrival(pane, frame.payloadLength / 2);
    NoteArrival(q, frame.payloadLength - frame.payloadLength / 2);
  } else {
    NoteArrival(pane, frame.payloadLength);
  }
  Repaint(pane);
  if (q != pane && q < kPaneCount) Repaint(q);
  if (sink != nullptr) {
    if (sink->Exporting(c)) {
      ExportPicture(*sink, ExportPart::kLeft, c, pixels, width, height, strideBytes, left);
    }
    if (partner < kPaneCount && sink->Exporting(partner)) {
      ExportPicture(*sink, ExportPart::kRight, partner, pixels, width, height, strideBytes, right);
    }
  }
}

void ChannelRenderer::BlankAllPictures() {
  const Picture blank = BlankPicture();
  for (int i = 0; i < kPaneCount; ++i) {
    PaneState& state = panes_[static_cast<std::size_t>(i)];
    std::lock_guard lock(state.mutex);
    ShowBlank(state, blank);
  }
  RepaintAllPanes();
}

void ChannelRenderer::ResetPaneTexts(int pane, const std::string& title) {
  if (!ValidPane(pane)) return;
  PaneState& state = panes_[static_cast<std::size_t>(pane)];
  {
    std::lock_guard lock(state.mutex);
    state.title.assign(title);
    state.timeText.clear();
    state.channel = pane;
  }
  paneOfChannel_[static_cast<std::size_t>(pane)].store(pane);
}

void ChannelRenderer::SetPaneChannel(int pane, int channel) {
  if (!ValidPane(pane)) return;
  PaneState& state = panes_[static_cast<std::size_t>(pane)];
  std::lock_guard lock(state.mutex);
  state.channel = channel;
}

int ChannelRenderer::PanePictureMode(int pane) const {
  if (!ValidPane(pane)) return 0;
  const PaneState& state = panes_[static_cast<std::size_t>(pane)];
  std::lock_guard lock(state.mutex);
  return state.pictureMode;
}

void ChannelRenderer::RouteChanged(const RouteState& route) {
  std::lock_guard lock(routeMutex_);
  route_ = route;
}

void ChannelRenderer::RepaintAllPanes() {
  if (observer_ != nullptr) observer_->RepaintAllPanes();
}

void ChannelRenderer::SetBlankPicture(const Picture& blank) {
  std::lock_guard lock(blankMutex_);
  blank_ = blank;
}

Picture ChannelRenderer::BlankPicture() const {
  std::lock_guard lock(blankMutex_);
  return blank_;
}

void ChannelRenderer::ResetPane(int pane) {
  if (!ValidPane(pane)) return;
  const Picture blank = BlankPicture();
  {
    PaneState& state = panes_[static_cast<std::size_t>(pane)];
    std::lock_guard lock(state.mutex);
    ShowBlank(state, blank);
    state.timeText.clear();
  }
  Repaint(pane);
}

void ChannelRenderer::ResetAllPanes() {
  for (int i = 0; i < kPaneCount; ++i) ResetPane(i);
}

void ChannelRenderer::Disconnected() {
  BlankAllPictures();
}

void ChannelRenderer::SetChannelTimeText(int channel, std::string_view timeText) {
  const int pane = PaneOfChannel(channel);
  if (!ValidPane(pane)) return;
  {
    PaneState& state = panes_[static_cast<std::size_t>(pane)];
    std::lock_guard lock(state.mutex);
    // Within the reserved capacity: a stamp never allocates on the source's thread.
    state.timeText.assign(timeText.substr(0, kTextCapacity - 1));
  }
  Repaint(pane);
}

PaneSnapshot ChannelRenderer::Snapshot(int pane) const {
  PaneSnapshot snapshot;
  if (pane < 0 || pane >= kPictureCount) return snapshot;
  const PaneState& state = panes_[static_cast<std::size_t>(pane)];
  std::lock_guard lock(state.mutex);
  snapshot.picture = state.picture;
  snapshot.title = state.title;
  snapshot.timeText = state.timeText;
  snapshot.channel = state.channel;
  snapshot.pictureMode = state.pictureMode;
  snapshot.captionChannel = state.channel;
  snapshot.paneLock_ = &state.mutex;
  return snapshot;
}

PaneSnapshot ChannelRenderer::PaintSnapshot(int pane, bool enlarged) {
  PaneSnapshot snapshot;
  PaintSnapshot(pane, enlarged, snapshot);
  return snapshot;
}

void ChannelRenderer::PaintSnapshot(int pane, bool enlarged, PaneSnapshot& into) {
  into.Release();
  if (!ValidPane(pane)) return;
  const int channelCount = Route().channelCount;
  PaneState& state = panes_[static_cast<std::size_t>(pane)];
  std::lock_guard lock(state.mutex);
  const int captionChannel = enlarged ? pane : state.channel;
  AssignTitle(state.title, captionChannel, channelCount);
  into.picture = state.picture;
  into.title.assign(state.title);
  into.timeText.assign(state.timeText);
  into.channel = state.channel;
  into.pictureMode = state.pictureMode;
  into.captionChannel = captionChannel;
  into.paneLock_ = &state.mutex;
}

int ChannelRenderer::PaneChannel(int pane) const {
  if (pane < 0 || pane >= kPictureCount) return -1;
  const PaneState& state = panes_[static_cast<std::size_t>(pane)];
  std::lock_guard lock(state.mutex);
  return state.channel;
}

int ChannelRenderer::PaneOfChannel(int channel) const {
  if (channel < 0 || channel >= kPaneCount) return -1;
  return paneOfChannel_[static_cast<std::size_t>(channel)].load();
}

}  // namespace tessaly::video
