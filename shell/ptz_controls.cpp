#include "shell/ptz_controls.h"

#include <QPainter>
#include <QPixmap>

#include "i18n/string_ids.h"
#include "shell/message_relay.h"
#include "shell/session_glue.h"
#include "shell/skin.h"
#include "shell/ui_direction.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

constexpr int kPadButton = 21;  // three across the 63-pixel column
constexpr int kPresetHeight = 17;
constexpr int kPresetGap = 2;
constexpr int kPicturePixels = 48;

// An icon of the set with a number written into its lower right corner (the channel on the PTZ
// settings button); without a number, the icon as it is.
QIcon NumberedIcon(const QString& name, const QString& number, QColor colour) {
  if (number.isEmpty() && !name.isEmpty()) return skin::Icon(name, colour);
  QPixmap pixmap(kPicturePixels, kPicturePixels);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  if (!name.isEmpty()) skin::Icon(name, colour).paint(&p, pixmap.rect());
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(name.isEmpty() ? kPicturePixels * 2 / 3 : kPicturePixels / 2);
  p.setFont(font);
  p.setPen(colour);
  const Qt::Alignment where = name.isEmpty() ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignBottom;
  p.drawText(pixmap.rect(), static_cast<int>(where), number);
  p.end();
  return QIcon(pixmap);
}

}  // namespace

PtzControls::PtzControls(QWidget& window, SessionGlue& glue, MessageRelay& messages)
    : QObject(&window),
      window_(window),
      glue_(glue),
      messages_(messages),
      control_([&glue](std::uint32_t group, std::uint32_t code, std::uint32_t value,
                       std::uint32_t flag) { return glue.SendCommand(group, code, value, flag); },
               [&glue] { return glue.Session().PtzChannel(); }) {
  dialog_ = new CPtzChannelDlg(&window);
  connect(dialog_, &QDialog::accepted, this, &PtzControls::ApplyChosenChannel);

  struct MoveButton {
    const char* name;
    const char* icon;
    int tip;
    link::PtzAction action;
  };
  const MoveButton moves[] = {
      {"ptzUp", "ptz_up", strings::kTipPtzUp, link::PtzAction::kUp},
      {"ptzLeft", "ptz_left", strings::kTipPtzLeft, link::PtzAction::kLeft},
      {"ptzRight", "ptz_right", strings::kTipPtzRight, link::PtzAction::kRight},
      {"ptzDown", "ptz_down", strings::kTipPtzDown, link::PtzAction::kDown},
      {"zoomIn", "zoom_in", strings::kTipZoomIn, link::PtzAction::kZoomIn},
      {"zoomOut", "zoom_out", strings::kTipZoomOut, link::PtzAction::kZoomOut},
      {"autoPan", "auto_pan", strings::kTipAutoPan, link::PtzAction::kAutoPan},
  };
  for (const MoveButton& m : moves) {
    CIconButton* b = AddButton(QString::fromLatin1(m.name), QString::fromLatin1(m.icon), m.tip);
    connect(b, &QAbstractButton::clicked, this, [this, action = m.action] { Move(action); });
    pad_.push_back(b);
  }
  settings_ = AddButton(QStringLiteral("ptzSettings"), QStringLiteral("ptz_settings"),
                        strings::kTipPtzSettings);
  connect(settings_, &QAbstractButton::clicked, this, &PtzControls::OpenChannelDialog);
  pad_.insert(pad_.begin() + 4, settings_);

  for (int n = 1; n <= link::kPresetCount; ++n) {
    CIconButton* b = AddButton(QStringLiteral("preset%1").arg(n), QString(), strings::kTipPreset);
    b->SetIconPair(NumberedIcon(QString(), QString::number(n), skin::kIconHover),
                   NumberedIcon(QString(), QString::number(n), skin::kIconIdle));
    b->SetBorderVisible(true);
    connect(b, &QAbstractButton::clicked, this, [this, n] { Preset(n); });
    presets_[static_cast<std::size_t>(n - 1)] = b;
  }

  recStart_ = new QPushButton(UiText(strings::kRecStart, "Rec Start"), &window);
  recStart_->setObjectName(QStringLiteral("recStart"));
  recStop_ = new QPushButton(UiText(strings::kRecStop, "Rec Stop"), &window);
  recStop_->setObjectName(QStringLiteral("recStop"));
  connect(recStart_, &QPushButton::clicked, this, [this] { control_.RecStart(); });
  connect(recStop_, &QPushButton::clicked, this, [this] { control_.RecStop(); });
  recStart_->hide();
  recStop_->hide();

  ShowChannelPicture(0);
  SetShown(false);
  RefreshTooltips();
}

CIconButton* PtzControls::AddButton(const QString& name, const QString& icon, int tooltipId) {
  auto* button = new CIconButton(&window_);
  button->setObjectName(name);
  if (!icon.isEmpty()) skin::DressButton(*button, icon);
  button->setProperty("tooltipId", tooltipId);
  return button;
}

void PtzControls::Place(int left, int top, int width) {
  // Right to left, the block moves to the mirrored column; inside it the arrows keep their
  // physical directions and the presets their order.
  left = VisualRect(window_, QRect(left, top, width, 1)).left();
  // The pad: Zoom in, Up, Zoom out / Left, PTZ settings, Right / Auto pan, Down.
  const int step = width / 3;
  const std::array<std::pair<int, int>, 8> cells = {{{1, 0},    // Up
                                                     {0, 1},    // Left
                                                     {2, 1},    // Right
                                                     {1, 2},    // Down
                                                     {1, 1},    // PTZ settings
                                                     {0, 0},    // Zoom in
                                                     {2, 0},    // Zoom out
                                                     {0, 2}}};  // Auto pan
  for (std::size_t i = 0; i < pad_.size(); ++i) {
    pad_[i]->setGeometry(left + cells[i].first * step, top + cells[i].second * step, kPadButton,
                         kPadButton);
  }
  // Presets: two lines of 8, side by side in the column (1-8 left, 9-16 right).
  const int presetTop = top + 3 * step + 6;
  const int presetWidth = (width - kPresetGap) / 2;
  for (int i = 0; i < link::kPresetCount; ++i) {
    const int column = i / 8;
    const int row = i % 8;
    presets_[static_cast<std::size_t>(i)]->setGeometry(
        left + column * (presetWidth + kPresetGap), presetTop + row * (kPresetHeight + kPresetGap),
        presetWidth, kPresetHeight);
  }
  const int recTop = presetTop + 8 * (kPresetHeight + kPresetGap) + 4;
  recStart_->setGeometry(left, recTop, width, 22);
  recStop_->setGeometry(left, recTop + 24, width, 22);
}

void PtzControls::SetShown(bool shown) {
  shown_ = shown;
  for (CIconButton* b : pad_) b->setVisible(shown);
  for (CIconButton* b : presets_) b->setVisible(shown);
}

void PtzControls::ShowChannelPicture(int ptzChannel) {
  picture_ = link::PtzPictureIndex(ptzChannel);
  const QString number = picture_ == 0 ? QString() : QString::number(picture_);
  settings_->SetIconPair(NumberedIcon(QStringLiteral("ptz_settings"), number, skin::kIconHover),
                         NumberedIcon(QStringLiteral("ptz_settings"), number, skin::kIconIdle));
}

void PtzControls::RefreshTooltips() {
  for (CIconButton* b : pad_) b->SetTip(UiText(b->property("tooltipId").toInt()), true);
  // "Preset" with the number right after it, no space.
  const QString preset = UiText(strings::kTipPreset, "Preset");
  for (int n = 1; n <= link::kPresetCount; ++n) {
    presets_[static_cast<std::size_t>(n - 1)]->SetTip(preset + QString::number(n), true);
  }
  recStart_->setText(UiText(strings::kRecStart, "Rec Start"));
  recStop_->setText(UiText(strings::kRecStop, "Rec Stop"));
  dialog_->Relabel();
}

void PtzControls::OpenChannelDialog() {
  dialog_->Load(glue_.Session().ChannelCount(), glue_.Session().PtzChannel());
  dialog_->open();
}

void PtzControls::ApplyChosenChannel() {
  const int channel = dialog_->Chosen();
  glue_.Session().SetPtzChannel(channel);
  ShowChannelPicture(channel);
}

void PtzControls::Move(link::PtzAction action) {
  Report(control_.Move(action));
}

void PtzControls::Preset(int preset) {
  Report(control_.Preset(preset));
}

void PtzControls::Report(link::PtzResult result) {
  if (result == link::PtzResult::kNoChannel) {
    messages_.Post(UiText(strings::kPtzChannelNotSet, "Please set PTZ channel first."));
  }
}

}  // namespace tessaly::shell
