#include "shell/pane_menu.h"

#include <QMenu>

#include "shell/i18n/format_text.h"
#include "shell/i18n/string_ids.h"
#include "shell/ui_text.h"
#include "video/render/channel_renderer.h"

namespace tessaly::shell {

PaneMenu::PaneMenu(video::ChannelRenderer& renderer, QWidget* window)
    : QObject(window), renderer_(renderer), window_(window) {}

QString PaneMenu::ResetText(int channel) {
  return QString::fromStdString(i18n::FormatText(UiText(strings::kMenuResetChannel).toStdString(),
                                                 {static_cast<long long>(channel) + 1}));
}

QString PaneMenu::WatermarkText() const {
  return renderer_.WatermarkOn() ? UiText(strings::kMenuHideWatermark, "Hide Watermark")
                                 : UiText(strings::kMenuShowWatermark, "Show Watermark");
}

void PaneMenu::Open(int pane, QPoint globalPos) {
  QMenu menu(window_);
  menu.addAction(ResetText(renderer_.PaneChannel(pane)), this, [this, pane] { ResetPane(pane); });
  menu.addAction(UiText(strings::kMenuResetChannelAll), this, &PaneMenu::ResetAll);
  menu.addSeparator();
  menu.addAction(WatermarkText(), this, &PaneMenu::ToggleWatermark);
  menu.exec(globalPos);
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

}  // namespace tessaly::shell
