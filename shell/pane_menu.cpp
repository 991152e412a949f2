#include "shell/pane_menu.h"

#include <QMenu>

#include "config/active_config.h"
#include "i18n/format_text.h"
#include "i18n/string_ids.h"
#include "shell/pane_overlay.h"
#include "shell/print_image_dlg.h"
#include "shell/ui_text.h"
#include "video/render/channel_renderer.h"

namespace tessaly::shell {
namespace {

QString WithCameraNumber(int id, int channel) {
  return QString::fromStdString(
      i18n::FormatText(UiText(id).toStdString(), {static_cast<long long>(channel) + 1}));
}

}  // namespace

PaneMenu::PaneMenu(video::ChannelRenderer& renderer, const config::ActiveConfig& config,
                   QWidget* window)
    : QObject(window),
      renderer_(renderer),
      config_(config),
      window_(window),
      saver_(renderer, config, window) {}

PaneMenu::~PaneMenu() = default;

QString PaneMenu::SaveText(int channel) {
  return WithCameraNumber(strings::kMenuSaveImage, channel);
}

QString PaneMenu::PrintText(int channel) {
  return WithCameraNumber(strings::kMenuPrintImage, channel);
}

QString PaneMenu::ResetText(int channel) {
  return WithCameraNumber(strings::kMenuResetChannel, channel);
}

QString PaneMenu::WatermarkText() const {
  return renderer_.WatermarkOn() ? UiText(strings::kMenuHideWatermark, "Hide Watermark")
                                 : UiText(strings::kMenuShowWatermark, "Show Watermark");
}

QString PaneMenu::FiguresText(int pane) const {
  return overlay_ != nullptr && overlay_->FiguresShown(pane)
             ? UiText(strings::kMenuHideFigures, "Hide Figures")
             : UiText(strings::kMenuShowFigures, "Show Figures");
}

// The texts name the channel the pane shows; the commands work on the pane itself.
void PaneMenu::Fill(QMenu& menu, int pane) {
  const int channel = renderer_.PaneChannel(pane);
  menu.setTitle(UiText(strings::kSelectCameraMenu));
  menu.addAction(SaveText(channel), this, [this, pane] { SavePane(pane); });
  menu.addAction(UiText(strings::kMenuSaveImageAll), this, &PaneMenu::SaveAll);
  menu.addSeparator();
  menu.addAction(PrintText(channel), this, [this, pane] { PrintPane(pane); });
  menu.addSeparator();
  menu.addAction(ResetText(channel), this, [this, pane] { ResetPane(pane); });
  menu.addAction(UiText(strings::kMenuResetChannelAll), this, &PaneMenu::ResetAll);
  menu.addSeparator();
  menu.addAction(WatermarkText(), this, &PaneMenu::ToggleWatermark);
  if (overlay_ != nullptr) {
    menu.addSeparator();
    menu.addAction(FiguresText(pane), this, [this, pane] { ToggleFigures(pane); });
  }
}

void PaneMenu::Open(int pane, QPoint globalPos) {
  QMenu menu(window_);
  Fill(menu, pane);
  menu.exec(globalPos);
}

void PaneMenu::SavePane(int pane) {
  saver_.SaveOne(pane);
}

void PaneMenu::SaveAll() {
  saver_.SaveAll();
}

std::unique_ptr<CPrintImageDlg> PaneMenu::MakePrintDialog(int pane) {
  printPane_ = pane;
  PrintContent content;
  {
    const video::PaneSnapshot shown = renderer_.Snapshot(pane);
    content = MakePrintContent(shown.picture, shown.channel, shown.timeText, config_.AVI_format);
  }
  return std::make_unique<CPrintImageDlg>(std::move(content), DefaultPrinterMetrics(), window_);
}

void PaneMenu::PrintPane(int pane) {
  MakePrintDialog(pane)->exec();
}

void PaneMenu::ResetPane(int pane) {
  renderer_.ResetPane(pane);
}

void PaneMenu::ResetAll() {
  renderer_.ResetAllPanes();
}

// The decoder takes the new value with the next frame.
void PaneMenu::ToggleWatermark() {
  renderer_.SetWatermarkOn(!renderer_.WatermarkOn());
}

void PaneMenu::ToggleFigures(int pane) {
  if (overlay_ != nullptr) overlay_->SetFiguresShown(pane, !overlay_->FiguresShown(pane));
}

}  // namespace tessaly::shell
