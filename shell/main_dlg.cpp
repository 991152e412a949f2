#include "shell/main_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "shell/about_dlg.h"
#include "shell/avi_control.h"
#include "shell/avi_save_dlg.h"
#include "shell/dvr_client_app.h"
#include "shell/file_play_control.h"
#include "shell/fullscreen_view.h"
#include "i18n/string_ids.h"
#include "shell/pane_menu.h"
#include "shell/pane_overlay.h"
#include "shell/pane_zoom_control.h"
#include "shell/playback_control.h"
#include "shell/ptz_controls.h"
#include "shell/recording_control.h"
#include "shell/scan_disk_control.h"
#include "shell/session_glue.h"
#include "shell/settings_dlg.h"
#include "shell/skin.h"
#include "shell/speed_live_slider.h"
#include "shell/speed_remote_control.h"
#include "shell/ui_direction.h"
#include "shell/ui_text.h"
#include "shell/view_state.h"
#include "video/avi/encoder_list.h"
#include "video/render/blank_picture.h"
#include "video/render/pane_painter.h"

namespace tessaly::shell {

namespace {

// Column of controls right of the video area and the row under it (client coordinates).
constexpr int kColumnOffset = 73;  // from the right edge; the indicators' left edge
constexpr int kColumnWidth = 63;
constexpr int kSmallButton = 30;
constexpr int kLedHeight = 26;

QString ProductTitle() {
  return UiText(strings::kProductTitle, "Tessaly Console");
}

// The AVI button's control, wired to the window's parts and the configuration.
AviControl* CreateAviControl(CMainDlg& window, CDvrClientApp& app) {
  auto* dialog = new CSaveAviDlg(&window);
  AviControl::Hooks hooks;
  hooks.values = [&app] {
    const config::ActiveConfig& config = app.Config();
    AviStartValues values;
    values.compressor = config.AVI_fccsel;
    values.channelCount = config.channelCount;
    values.settings.format = config.AVI_format;
    values.settings.frame = config.AVI_frame;
    values.settings.fullSize = config.AVI_fullsize == 1;
    // The profile names its encoder by identity: a fresh profile, a missing key and a choice
    // this FFmpeg build lacks all export with Microsoft Video-1.
    const auto& encoders = video::AviEncoders();
    const int chosen = video::ChosenEncoderIndex(encoders, config.AVI_codec);
    if (config.AVI_fccsel >= 0) {
      values.encoder = chosen >= 0 ? encoders[static_cast<std::size_t>(chosen)].name
                                   : std::string(video::kDefaultAviEncoder);
    }
    return values;
  };
  hooks.choose = [dialog](int channelCount)
      -> std::optional<std::pair<QString, std::array<bool, video::kAviChannels>>> {
    if (dialog->Exec(channelCount) != 1) return std::nullopt;
    return std::make_pair(dialog->FileName(), dialog->Chosen());
  };
  hooks.transferring = [&window] { return window.Glue().Av().TransferOn(); };
  hooks.openSettings = [&window] { window.Settings().Exec(); };
  video::ChannelRenderer& renderer = window.Renderer();
  video::AviCaptionSource captions = [&renderer](int pane, std::string& title,
                                                 std::string& timeText) {
    const video::PaneSnapshot snapshot = renderer.Snapshot(pane);
    title = snapshot.title;
    timeText = snapshot.timeText;
  };
  CIconButton* button = window.ControlButton(QStringLiteral("saveAvi"));
  auto* control = new AviControl(*button, *window.Led(Indicator::kAvi),
                                 window.ControlButton(QStringLiteral("minimize")),
                                 window.Messages(), std::move(hooks), std::move(captions), &window);
  control->setObjectName(QStringLiteral("aviControl"));
  QObject::connect(button, &QAbstractButton::clicked, control, &AviControl::Toggle);
  // The button is disabled while no DVR is connected, so an export still running when the session
  // ends is finished then: its files get their index and the operator is not left without a stop.
  QObject::connect(&window.Glue(), &SessionGlue::ConnectionChanged, control, [control](bool up) {
    if (!up) control->StopInBackground();
  });
  return control;
}

}  // namespace

CMainDlg::CMainDlg(CDvrClientApp& app)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), app_(app) {
  setObjectName(QStringLiteral("mainWindow"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMouseTracking(true);
}

CMainDlg::~CMainDlg() {
  for (QBasicTimer& timer : timers_) timer.stop();
  // The file player's thread draws through the renderer, which goes before the child widgets do.
  if (filePlay_) filePlay_->Player().Pause();
  // The disk scanner draws through the renderer and appends to the disk recording's queue.
  delete scanDisk_;
  scanDisk_ = nullptr;
  // Window destruction: stop the recording, the stop and session-end requests with their waits,
  // then the disconnect (the event loop has ended; nothing waits for this window any more).
  if (recording_) recording_->Stop();
  // The AVI writers close before the session stops delivering pictures to them.
  if (avi_) {
    renderer_->SetExportSink(nullptr);
    avi_->Stop();
  }
  if (glue_) glue_->Shutdown();
  delete glue_;
  glue_ = nullptr;
}

std::optional<int> CMainDlg::Initialise() {
  auto& hooks = app_.Hooks();
  // Before anything is shown: one client per user.
  if (!app_.AcquireInstance()) {
    hooks.message(UiText(strings::kAlreadyRunning, "Tessaly had excuted!!"));
    return 0;
  }
  setWindowIcon(skin::AppIcon());
  setPalette(skin::WindowPalette());
  setAutoFillBackground(false);

  const int channelCount = ChannelCount();
  renderer_ = std::make_unique<video::ChannelRenderer>(
      video::MakeBlankPicture(app_.Config().Language), channelCount, &repaint_);
  renderer_->SetPictureObserver(&activity_);
  glue_ = new SessionGlue(*this, this, app_, *renderer_);
  layout_ = std::make_unique<video::SplitLayout>(*renderer_, *glue_, channelCount);
  view_ = std::make_unique<ViewState>(glue_->Session(), *layout_);
  layout_->SetOneChannel(app_.Config().OneCh != 0);
  PaneOverlay::Hooks overlayHooks;
  overlayHooks.streamRuns = [this] {
    const video::LinkFlags flags = Link();
    return flags.loggedOn && flags.transferOn && !isMinimized() &&
           view_->Get() == link::ViewMode::kLive;
  };
  overlayHooks.repaint = [this](int pane) { Pane(pane)->update(); };
  overlay_ =
      std::make_unique<PaneOverlay>(activity_, *layout_, *renderer_, std::move(overlayHooks));
  BuildControls();
  SettingsHooks settingsHooks;
  settingsHooks.isIdle = [this] { return glue_->SessionClosed(); };
  settingsHooks.channelCountChanged = [this](int count) {
    LayOutForChannelCount(count, video::Notify::kYes);
  };
  settingsHooks.reapplySkin = [this] { ApplySkin(); };
  settings_ = new CSettingsDlg(app_.Config(), *app_.Sessions(), app_.Language(),
                               std::move(settingsHooks), this);
  repaint_.Attach(panes_);
  layout_->SetLayout(video::InitialLayout(channelCount), -1, video::Notify::kYes, Link());
  PublishLiveView();

  const QSize screen = hooks.screenSize ? hooks.screenSize() : QSize();
  if (screen.width() < kMinimumScreenWidth) {
    hooks.message(UiText(strings::kScreenTooSmall));
    return 0;
  }
  SetTitle(ProductTitle());
  resize(kStartSize);
  move(StartPosition(screen));
  PlaceControls();
  StartTimer(MainTimer::kFrameRate, kFrameRatePeriodMs);
  view_->Set(link::ViewMode::kNone);
  show();
  raise();
  activateWindow();
  ConnectFromCommandLine();
  return std::nullopt;
}

int CMainDlg::ChannelCount() const {
  return app_.Config().channelCount;
}

CIconButton* CMainDlg::MakeButton(const QString& name, const QString& icon, int tooltipId) {
  auto* button = new CIconButton(this);
  button->setObjectName(name);
  skin::DressButton(*button, icon);
  button->setProperty("tooltipId", tooltipId);
  return button;
}

void CMainDlg::BuildControls() {
  paneMenu_ = new PaneMenu(*renderer_, app_.Config(), this);
  paneMenu_->SetOverlay(overlay_.get());
  zoom_ = new PaneZoomControl(
      [this](int pane) {
        return layout_->layout() == video::kEnlargedView && layout_->enlarged(pane);
      },
      this);
  for (int i = 0; i < video::kPaneCount; ++i) {
    auto* pane = new VideoPane(i, this);
    pane->SetDrawer([this](int index, QPainter& painter, const QRect& rect) {
      DrawPane(index, painter, rect);
    });
    connect(pane, &VideoPane::Clicked, this, &CMainDlg::OnPaneClicked);
    connect(pane, &VideoPane::DoubleClicked, this, &CMainDlg::OnPaneDoubleClicked);
    connect(pane, &VideoPane::MenuRequested, paneMenu_, &PaneMenu::Open);
    zoom_->Watch(pane);
    panes_[static_cast<std::size_t>(i)] = pane;
  }

  splitBar_ = new SplitBar(this);
  connect(splitBar_, &SplitBar::Pressed, this, &CMainDlg::OnSplitPressed);
  fullscreen_ = new FullscreenView(
      *this, std::vector<QWidget*>(panes_.begin(), panes_.end()),
      [this] {
        PlaceControls();
        update();
      },
      [this] { return VideoArea(); });
  new KeyboardShortcuts(*this, [this](WindowKey key) { OnKey(key); });

  auto* minimize =
      MakeButton(QStringLiteral("minimize"), QStringLiteral("minimize"), strings::kTipMinimize);
  auto* about = MakeButton(QStringLiteral("about"), QStringLiteral("about"), strings::kTipAbout);
  auto* exit = MakeButton(QStringLiteral("exit"), QStringLiteral("exit"), strings::kTipExit);
  windowButtons_ = {minimize, about, exit};
  for (CIconButton* b : windowButtons_) b->setIconSize(QSize(18, 18));
  connect(minimize, &QAbstractButton::clicked, this, &QWidget::showMinimized);
  connect(about, &QAbstractButton::clicked, this, &CMainDlg::ShowAbout);
  connect(exit, &QAbstractButton::clicked, this, &CMainDlg::Exit);

  connect_ = MakeButton(QStringLiteral("connect"), QStringLiteral("connect"), strings::kTipConnect);
  connect_->setIconSize(QSize(28, 28));
  auto* play =
      MakeButton(QStringLiteral("livePlay"), QStringLiteral("play"), strings::kTipLivePlay);
  auto* pause =
      MakeButton(QStringLiteral("livePause"), QStringLiteral("pause"), strings::kTipPause);
  auto* avi = MakeButton(QStringLiteral("saveAvi"), QStringLiteral("avi"), strings::kTipSaveAvi);
  auto* record = MakeButton(QStringLiteral("saveStream"), QStringLiteral("record"),
                            strings::kTipStartRecording);
  rightColumn_ = {play, pause, avi, record};
  // Live play, pause and AVI export need a session.
  for (CIconButton* b : rightColumn_) b->setEnabled(false);
  connect(connect_, &QAbstractButton::clicked, this, &CMainDlg::ToggleConnection);
  connect(play, &QAbstractButton::clicked, glue_, &SessionGlue::LivePlay);
  connect(pause, &QAbstractButton::clicked, glue_, &SessionGlue::LivePause);
  connect(this, &CMainDlg::ExitRequested, glue_, &SessionGlue::OperatorDisconnect);

  auto* filePlay =
      MakeButton(QStringLiteral("filePlay"), QStringLiteral("fileplay"), strings::kTipFilePlay);
  auto* scanDisk =
      MakeButton(QStringLiteral("scanDisk"), QStringLiteral("scandisk"), strings::kTipScanDisk);
  auto* playBack =
      MakeButton(QStringLiteral("playBack"), QStringLiteral("playback"), strings::kTipPlayBack);
  viewButtons_ = {filePlay, scanDisk, playBack};
  // PlayBack needs a session; the logon enables it.
  for (CIconButton* b : viewButtons_) {
    b->setIconSize(QSize(20, 20));
    b->setEnabled(b != playBack);
  }
  filePlay_ = new FilePlayControl(*this, this);
  liveSpeed_ = new LiveSpeedSlider(this);
  // The remote playback transport, shown by the remote playback view.
  RemoteSpeedControl::Link remoteLink;
  remoteLink.send = [this](std::uint32_t group, std::uint32_t code, std::uint32_t value) {
    return glue_->Session().SendCommand(link::kind::kControl, group, code, value, 0);
  };
  remoteLink.connected = [this] { return !glue_->SessionClosed(); };
  remoteLink.restartStream = [this] {
    glue_->Session().StartLive(link::LiveStartOrigin::kPlaybackPlay);
  };
  remote_ = new RemoteSpeedControl(std::move(remoteLink), this);
  connect(liveSpeed_, &LiveSpeedSlider::LiveSpeedChanged, glue_, &SessionGlue::SetLiveSpeed);
  connect(filePlay, &QAbstractButton::clicked, this, [this] {
    if (scanDisk_ != nullptr && scanDisk_->IsOpen()) scanDisk_->Close();
  });
  connect(filePlay, &QAbstractButton::clicked, filePlay_, &FilePlayControl::Toggle);
  connect(filePlay_, &FilePlayControl::ViewShown, this, &CMainDlg::PlaceControls);

  struct LedParams {
    const char* name;
    const char* icon;
    int textId;
    int tipId;
  };
  // "DVR" is the DVR's recording lamp: the replies to the record requests and the DVR's status
  // notices drive it, not the connection.
  const std::array<LedParams, 3> leds = {
      {{"DVR", "led_dvr_on", strings::kLedDvr, strings::kTipLedDvr},
       {"AVI", "led_avi_on", strings::kLedAvi, strings::kTipLedAvi},
       {"Local", "led_local_on", strings::kLedLocal, strings::kTipLedLocal}}};
  for (std::size_t i = 0; i < leds.size(); ++i) {
    auto* led = new CLedButton(QString::fromLatin1(leds[i].name), this);
    led->setObjectName(QStringLiteral("led%1").arg(QString::fromLatin1(leds[i].name)));
    led->setProperty("textId", leds[i].textId);
    led->setProperty("tooltipId", leds[i].tipId);
    led->SetStateIcons(skin::Icon(QStringLiteral("led_off")),
                       skin::Icon(QString::fromLatin1(leds[i].icon)));
    leds_[i] = led;
  }

  frameList_ = new FrameInfoList(this);
  frameRate_ = new QLabel(this);
  frameRate_->setObjectName(QStringLiteral("frameRate"));
  frameRate_->hide();
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette dim = status_->palette();
  dim.setColor(QPalette::WindowText, skin::kTextDim);
  status_->setPalette(dim);
  messages_ = new MessageRelay(this, this);
  connect(filePlay_, &FilePlayControl::StatusNote, status_, &QLabel::setText, Qt::QueuedConnection);
  recording_ = new RecordingControl(
      *record, *leds_[2], *messages_, [this] { return view_->Get(); }, this);
  recording_->SetFolder(app_.Config().RecPath);
  glue_->Core().SetRecordTap(&recording_->NetworkTap());
  connect(record, &QAbstractButton::clicked, recording_, &RecordingControl::Toggle);
  scanDisk_ = new ScanDiskControl(*this, this);
  connect(scanDisk, &QAbstractButton::clicked, this, [this, record] {
    if (filePlay_->IsOpen()) filePlay_->Toggle();
    scanDisk_->Toggle();
    if (scanDisk_->IsOpen()) record->setEnabled(RecordingAvailable());
    // The view's transport row takes the place of the status line.
    status_->setVisible(!scanDisk_->IsOpen());
  });
  ptz_ = new PtzControls(*this, *glue_, *messages_);
  avi_ = CreateAviControl(*this, app_);
  renderer_->SetExportSink(&avi_->Export());
  connect(glue_, &SessionGlue::ConnectionChanged, recording_, &RecordingControl::SetConnected);
  playback_ = new PlaybackControl(*this, *remote_, this);
  RefreshTooltips();
}

void CMainDlg::RefreshTooltips() {
  const auto refresh = [](CIconButton* b) {
    const int id = b->property("tooltipId").toInt();
    if (id > 0) b->SetTip(UiText(id), true);
  };
  refresh(connect_);
  for (CIconButton* b : rightColumn_) refresh(b);
  for (CIconButton* b : windowButtons_) refresh(b);
  for (CIconButton* b : viewButtons_) refresh(b);
  for (CLedButton* led : leds_) {
    if (led != nullptr) {
      led->SetTexts(UiText(led->property("textId").toInt()),
                    UiText(led->property("tooltipId").toInt()));
    }
  }
  if (filePlay_ != nullptr) filePlay_->RefreshTexts();
  if (scanDisk_ != nullptr) scanDisk_->RefreshTexts();
  if (liveSpeed_ != nullptr) liveSpeed_->RefreshTexts();
  if (remote_ != nullptr) remote_->RefreshTexts();
  if (playback_ != nullptr) playback_->RefreshTexts();
  splitBar_->RefreshTooltips();
  if (ptz_) ptz_->RefreshTooltips();
}

void CMainDlg::PlaceControls() {
  const int w = width();
  const int h = height();
  const int column = w - kColumnOffset;
  for (std::size_t i = 0; i < windowButtons_.size(); ++i) {
    PlaceChild(*windowButtons_[i], QRect(column + static_cast<int>(i) * 22 - 2, 9, 22, 22));
  }
  PlaceChild(*connect_, QRect(column, 44, kColumnWidth, 44));
  for (std::size_t i = 0; i < rightColumn_.size(); ++i) {
    const int row = static_cast<int>(i) / 2;
    const int col = static_cast<int>(i) % 2;
    PlaceChild(*rightColumn_[i], QRect(column + col * (kColumnWidth - kSmallButton), 98 + row * 36,
                                       kSmallButton, kSmallButton));
  }
  if (ptz_) ptz_->Place(column, 180, kColumnWidth);
  for (std::size_t i = 0; i < leds_.size(); ++i) {
    PlaceChild(*leds_[i],
               QRect(column, h - 82 + static_cast<int>(i) * kLedHeight, kColumnWidth, kLedHeight));
  }
  for (std::size_t i = 0; i < viewButtons_.size(); ++i) {
    PlaceChild(*viewButtons_[i], QRect(11 + static_cast<int>(i) * 34, h - 64, 29, 27));
  }
  splitBar_->Arrange(layout_->channelCount(), h);
  if (filePlay_ != nullptr) filePlay_->Place(size(), column);
  if (scanDisk_ != nullptr) {
    // The transport right of the split buttons, the device row under the view buttons.
    int splitsRight = 120;
    for (const auto& b : video::LayoutButtons(layout_->channelCount(), 0, h)) {
      if (b.shown) splitsRight = std::max(splitsRight, b.x + b.width + 10);
    }
    scanDisk_->Place(QRect(splitsRight, h - 64, std::max(0, column - 10 - splitsRight), 27),
                     QRect(11, h - 33, std::max(0, column - 21), 27));
  }
  if (playback_ != nullptr) {
    // Right of the split buttons, and the time search in the row under them.
    playback_->Place(410, h - 64);
    playback_->PlaceTimeSearch(11, h - 34, std::max(0, column - 21));
  }
  if (liveSpeed_ != nullptr) PlaceChild(*liveSpeed_, QRect(column, h - 108, kColumnWidth, 22));
  // The FilePlay view's transport buttons take the start of the status line's room.
  const int statusLeft =
      filePlay_ != nullptr && filePlay_->IsOpen() ? filePlay_->TransportRight() + 10 : 420;
  PlaceChild(*status_, QRect(statusLeft, h - 64, std::max(0, column - 10 - statusLeft), 27));
  PositionPanes();
}

QRect CMainDlg::VideoArea() const {
  return QRect(video::kVideoLeft, video::kVideoTop, width() - video::kVideoWidthMargin,
               height() - video::kVideoHeightMargin);
}

void CMainDlg::PositionPanes() {
  // Fullscreen without the controls, the video area is the whole window: the layout places the
  // panes for a window one margin larger, moved back by the video area's origin.
  const bool whole = fullscreen_ != nullptr && fullscreen_->ControlsHidden();
  const auto placements = whole ? layout_->PositionPanes(width() + video::kVideoWidthMargin,
                                                         height() + video::kVideoHeightMargin)
                                : layout_->PositionPanes(width(), height());
  const QPoint origin = whole ? QPoint(video::kVideoLeft, video::kVideoTop) : QPoint();
  // Right to left, the video area moves to the other side as a whole; the panes inside it keep
  // their order (pane 1 top left).
  const QRect area = whole ? rect() : VideoArea();
  const int shift = VisualRect(*this, area).left() - area.left();
  for (int i = 0; i < video::kPaneCount; ++i) {
    const auto& p = placements[static_cast<std::size_t>(i)];
    if (!p.inUse) continue;
    const QRect r(p.rect.left + shift - origin.x(), p.rect.top - origin.y(), p.rect.Width(),
                  p.rect.Height());
    VideoPane* pane = panes_[static_cast<std::size_t>(i)];
    if (pane->geometry() != r) pane->setGeometry(r);
  }
  for (int i = 0; i < video::kPaneCount; ++i) {
    panes_[static_cast<std::size_t>(i)]->setVisible(layout_->inUse(i));
  }
}

void CMainDlg::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.drawPixmap(0, 0, skin::WindowBackground(size()));
  // The video area sits in a dark inset; the control row under it on a slightly lighter band.
  const QRect video = VisualRect(*this, VideoArea().adjusted(-1, -1, 1, 1));
  p.fillRect(video, skin::PanelBrush());
  p.setPen(skin::kPanelEdge);
  p.drawRect(video.adjusted(0, 0, -1, -1));
  // Under the line of a view's times (81 pixels above the bottom, 15 high), over the buttons.
  const QRect band = VisualRect(*this, QRect(QPoint(VideoArea().left() - 1, height() - 66),
                                             QPoint(width() - kColumnOffset - 10, height() - 66)));
  p.drawLine(band.left(), band.top(), band.right(), band.top());
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  PositionPanes();
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
  const QSize ruled = ApplySizingRule(size());
  if (ruled != size()) {
    resize(ruled);
    return;
  }
  QWidget::resizeEvent(event);
  if (layout_) PlaceControls();
}

void CMainDlg::changeEvent(QEvent* event) {
  // A minimised window shows, exports and counts nothing.
  if (event->type() == QEvent::WindowStateChange && renderer_) {
    renderer_->SetMinimised(isMinimized());
    glue_->SetMinimised(isMinimized());
  }
  // A language written the other way: the controls placed by hand change sides.
  if (event->type() == QEvent::LayoutDirectionChange && layout_) {
    PlaceControls();
    update();
  }
  QWidget::changeEvent(event);
}

void CMainDlg::DrawPane(int pane, QPainter& painter, const QRect& rect) {
  video::PaneLook look;
  look.activeChannel = layout_->activeChannel();
  look.enlargedView = layout_->layout() == video::kEnlargedView;
  VideoPane& widget = *panes_[static_cast<std::size_t>(pane)];
  // The pane's own snapshot and cache: a paint allocates nothing and sets nothing up anew.
  video::PaneSnapshot& shown = widget.Snapshot();
  renderer_->PaintSnapshot(pane, layout_->enlarged(pane), shown);
  video::DrawPane(painter, rect, shown, look, widget.PaintCache(),
                  zoom_->Source(pane, shown.picture.image().size()));
  const QRect pictureArea = video::PanePictureRect(rect, widget.PaintCache());
  zoom_->DrawOverview(pane, painter, pictureArea, shown.picture);
  overlay_->Draw(pane, painter, pictureArea);
  shown.Release();
}

void CMainDlg::OnSplitPressed(int layout) {
  PressLayout(layout, video::PageStep::kForward);
}

void CMainDlg::PressLayout(int layout, video::PageStep step) {
  // A session whose AV connection is down ignores the buttons.
  const video::LinkFlags link = Link();
  if (!glue_->SessionClosed() && !link.transferOn) return;
  const int page = layout_->PressLayoutButton(layout, link, step);
  // The single-pane layout's page is the channel a one-channel live start asks for.
  if (layout == video::kLayout1) selectedChannel_ = std::max(page, 0);
  PublishLiveView();
  PositionPanes();
}

// The page keys: forward is another press of the layout's own button; back walks the same pages
// the other way, under the same rule.
void CMainDlg::StepPage(video::PageStep step) {
  const int layout = layout_->layout();
  CIconButton* button = splitBar_->Button(layout);
  if (button == nullptr || button->isHidden() || !button->isEnabled()) return;
  if (layout_->pageStart(layout) < 0) return;
  if (step == video::PageStep::kForward) {
    button->click();
  } else {
    PressLayout(layout, step);
  }
}

void CMainDlg::OnPaneClicked(int pane) {
  SelectChannel(renderer_->PaneChannel(pane));
}

void CMainDlg::OnPaneDoubleClicked(int pane) {
  if (layout_->activeChannel() != renderer_->PaneChannel(pane)) return;
  const auto result =
      layout_->DoubleClick(renderer_->PaneChannel(pane), renderer_->PanePictureMode(pane), Link());
  if (result.selectedChannel >= 0) selectedChannel_ = result.selectedChannel;
  if (result.changed) {
    PublishLiveView();
    PositionPanes();
  }
}

video::LinkFlags CMainDlg::Link() const {
  return glue_->Link();
}

void CMainDlg::PublishLiveView() {
  link::LiveViewState view;
  view.singlePane =
      layout_->layout() == video::kLayout1 || layout_->layout() == video::kEnlargedView;
  view.selectedChannel = selectedChannel_;
  view.selectedPictureLayout =
      renderer_->PanePictureMode(std::clamp(selectedChannel_, 0, video::kPaneCount - 1));
  glue_->PublishLiveView(view);
}

void CMainDlg::SelectChannel(int channel) {
  if (layout_->SetActiveChannel(channel)) renderer_->RepaintAllPanes();
  PublishLiveView();
}

void CMainDlg::SetTitle(const QString& title) {
  const QString product = ProductTitle();
  titleSuffix_ = title.startsWith(product) ? title.mid(product.size()) : QString();
  setWindowTitle(title);
  status_->setText(title);
}

bool CMainDlg::SessionClosed() const {
  return glue_->SessionClosed();
}

bool CMainDlg::RecordingAvailable() const {
  return !app_.Config().RecPath.empty();
}

void CMainDlg::ConnectFromCommandLine() {
  const StartOptions& options = app_.Options();
  if (options.host.isEmpty()) return;
  QString error;
  const auto password = ReadPassword(options, &error);
  if (!password) {
    messages_->Post(error);
    return;
  }
  ConnectWith(options.host, options.avPort, options.cmdPort, options.user, *password);
}

void CMainDlg::ToggleConnection() {
  if (!glue_->SessionClosed()) {
    glue_->OperatorDisconnect();
    return;
  }
  // Pictures from a file or a disk and from a DVR share the panes: a connection closes FilePlay
  // and ScanDisk first.
  if (filePlay_->IsOpen()) filePlay_->Toggle();
  if (scanDisk_->IsOpen()) {
    scanDisk_->Toggle();
    status_->show();
  }
  // Before the dialog: fresh tooltips and blank panes.
  RefreshTooltips();
  renderer_->Disconnected();
  if (settings_->Exec() == 1) ConnectConfirmed();
}

int CMainDlg::ConnectWith(const QString& host, std::optional<std::uint16_t> avPort,
                          std::optional<std::uint16_t> cmdPort, const QString& user,
                          const QString& password) {
  if (!glue_->SessionClosed()) return 0;
  settings_->FillForCommandLine(host, avPort, cmdPort, user, password);
  if (settings_->Confirm() != 1) return 0;
  return ConnectConfirmed();
}

int CMainDlg::ConnectConfirmed() {
  const ConnectRequest& request = settings_->Result();
  glue_->SetCredentials(QString::fromStdString(request.user),
                        QString::fromStdString(request.password));
  settings_->ForgetPassword();
  recording_->SetFolder(app_.Config().RecPath);
  layout_->SetOneChannel(app_.Config().OneCh != 0);
  return glue_->Connect();
}

void CMainDlg::ApplySkin() {
  RefreshTooltips();
  // The title in the language now in use, with the address it showed.
  SetTitle(ProductTitle() + titleSuffix_);
  // Language 1 carries the logo without the English tag line.
  renderer_->SetBlankPicture(video::MakeBlankPicture(app_.Config().Language == 1 ? 1 : 0));
  renderer_->RepaintAllPanes();
}

void CMainDlg::LayOutForChannelCount(int channelCount, video::Notify notify) {
  app_.Config().channelCount = channelCount;
  glue_->Core().SetChannelCount(channelCount);
  layout_->SetChannelCount(channelCount);
  layout_->SetLayout(video::InitialLayout(channelCount), -1, notify, Link());
  PublishLiveView();
  PlaceControls();
}

void CMainDlg::ResetPanes(int channelCount) {
  for (int i = 0; i < video::kPaneCount; ++i) {
    renderer_->ResetPaneTexts(i, video::PaneTitle(i, channelCount));
  }
  renderer_->Disconnected();
  frameList_->Clear();
  AllIndicatorsOff();
}

CLedButton* CMainDlg::Led(Indicator led) const {
  return leds_[static_cast<std::size_t>(static_cast<int>(led) - 1)];
}

void CMainDlg::SetIndicator(Indicator led, bool on) {
  Led(led)->SetLedState(on ? 1 : 0);
}

void CMainDlg::AllIndicatorsOff() {
  for (CLedButton* led : leds_) led->SetLedState(0);
}

CIconButton* CMainDlg::ControlButton(const QString& name) const {
  return findChild<CIconButton*>(name, Qt::FindDirectChildrenOnly);
}

QBasicTimer* CMainDlg::Timer(MainTimer timer) {
  return &timers_[static_cast<std::size_t>(timer)];
}
const QBasicTimer* CMainDlg::Timer(MainTimer timer) const {
  return &timers_[static_cast<std::size_t>(timer)];
}

bool CMainDlg::IsTimerActive(MainTimer timer) const {
  return Timer(timer)->isActive();
}

void CMainDlg::StartTimer(MainTimer timer, int periodMs) {
  Timer(timer)->start(periodMs, Qt::PreciseTimer, this);
}

void CMainDlg::StopTimer(MainTimer timer) {
  Timer(timer)->stop();
}

void CMainDlg::timerEvent(QTimerEvent* event) {
  const int id = event->timerId();
  if (id == Timer(MainTimer::kFrameRate)->timerId()) {
    OnFrameRateTick();
  } else if (id == Timer(MainTimer::kCloseSearch)->timerId()) {
    StopTimer(MainTimer::kCloseSearch);
    playback_->CloseSearchProgress();
  } else if (id == Timer(MainTimer::kClosePlayBack)->timerId()) {
    StopTimer(MainTimer::kClosePlayBack);
    playback_->CloseDialog();
  } else {
    QWidget::timerEvent(event);
  }
}

void CMainDlg::OnFrameRateTick() {
  frameRate_->setText(QString::number(renderer_->TakeDisplayedFrames()));
  overlay_->Tick();
}

void CMainDlg::ShowAbout() {
  CAboutDlg dialog(this);
  dialog.exec();
}

void CMainDlg::Exit() {
  if (exiting_) return;
  exiting_ = true;
  // No new box may hold the process up once it is ending.
  messages_->Close();
  emit ExitRequested();
  // The disconnect has signalled the threads to stop; the process ends after a grace period,
  // without blocking the event loop meanwhile.
  if (exitHandler_) {
    exitHandler_(kExitDelayMs);
    return;
  }
  QTimer::singleShot(kExitDelayMs, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

void CMainDlg::OnKey(WindowKey key) {
  struct KeyButton {
    WindowKey key;
    int layout;          // a layout button, else 0
    const char* button;  // else the control button of that name
    bool ptz;            // only while the PTZ pad is shown
  };
  static constexpr KeyButton kButtons[] = {
      {WindowKey::kLayout1, video::kLayout1, nullptr, false},
      {WindowKey::kLayout4, video::kLayout4, nullptr, false},
      {WindowKey::kLayout6, video::kLayout6, nullptr, false},
      {WindowKey::kLayout8, video::kLayout8, nullptr, false},
      {WindowKey::kLayout9, video::kLayout9, nullptr, false},
      {WindowKey::kLayout16, video::kLayout16, nullptr, false},
      {WindowKey::kPtzUp, 0, "ptzUp", true},
      {WindowKey::kPtzDown, 0, "ptzDown", true},
      {WindowKey::kPtzLeft, 0, "ptzLeft", true},
      {WindowKey::kPtzRight, 0, "ptzRight", true},
      {WindowKey::kZoomIn, 0, "zoomIn", true},
      {WindowKey::kZoomOut, 0, "zoomOut", true},
  };
  const auto press = [](CIconButton* button) {
    // A button the channel count or the view leaves hidden is not there to press.
    if (button != nullptr && !button->isHidden()) button->click();
  };
  for (const KeyButton& entry : kButtons) {
    if (entry.key != key) continue;
    if (entry.ptz && !ptz_->Shown()) return;
    press(entry.layout != 0 ? splitBar_->Button(entry.layout)
                            : ControlButton(QString::fromLatin1(entry.button)));
    return;
  }
  switch (key) {
    case WindowKey::kPageBack:
      return StepPage(video::PageStep::kBack);
    case WindowKey::kPageForward:
      return StepPage(video::PageStep::kForward);
    case WindowKey::kLivePauseOrPlay:
      return press(ControlButton(glue_->Link().transferOn ? QStringLiteral("livePause")
                                                          : QStringLiteral("livePlay")));
    case WindowKey::kSnapshot:
      if (const int pane = ActivePane(); pane >= 0) paneMenu_->SavePane(pane);
      return;
    case WindowKey::kFullscreen:
      return fullscreen_->Toggle();
    default:
      return;
  }
}

int CMainDlg::ActivePane() const {
  const int channel = layout_->activeChannel();
  for (int pane = 0; pane < video::kPaneCount; ++pane) {
    if (!layout_->inUse(pane)) continue;
    const bool shows =
        layout_->enlarged(pane) ? pane == channel : renderer_->PaneChannel(pane) == channel;
    if (shows) return pane;
  }
  return -1;
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Fullscreen first; only the window as it normally is ends with Escape.
    if (fullscreen_->IsOn()) {
      fullscreen_->Leave();
    } else {
      Exit();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void CMainDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  Exit();
}

void CMainDlg::mousePressEvent(QMouseEvent* event) {
  // A fullscreen window is neither moved nor resized.
  if (fullscreen_->IsOn() || !drag_.Press(event)) QWidget::mousePressEvent(event);
}

void CMainDlg::mouseMoveEvent(QMouseEvent* event) {
  if (fullscreen_->IsOn() || !drag_.Move(event)) QWidget::mouseMoveEvent(event);
}

void CMainDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only the background's own (fullscreen: the backdrop's); a double-click that a pane or a
  // control leaves unhandled is not one.
  const QWidget* under = childAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || (under != nullptr && under != fullscreen_->Backdrop())) {
    return QWidget::mouseDoubleClickEvent(event);
  }
  drag_.Release();
  fullscreen_->Toggle();
}

void CMainDlg::mouseReleaseEvent(QMouseEvent* event) {
  drag_.Release();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace tessaly::shell
