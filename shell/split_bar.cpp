#include "shell/split_bar.h"

#include "i18n/string_ids.h"
#include "shell/skin.h"
#include "shell/ui_direction.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

// Tooltip string ids of the buttons in row order (1, 4, 9, 16, 6, 8, 10, 13).
constexpr std::array<int, 8> kTooltipIds = {
    strings::kTipDiv1, strings::kTipDiv4, strings::kTipDiv9,  strings::kTipDiv16,
    strings::kTipDiv6, strings::kTipDiv8, strings::kTipDiv10, strings::kTipDiv13};

}  // namespace

SplitBar::SplitBar(QWidget* window) : QObject(window) {
  const auto row = video::LayoutButtons(16, 0, 0);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    layouts_[i] = row[i].layout;
    auto* button = new CIconButton(window);
    button->setObjectName(QStringLiteral("split%1").arg(row[i].layout));
    button->setIconSize(QSize(24, 24));
    skin::DressButton(*button, QStringLiteral("div%1").arg(row[i].layout));
    const int layout = row[i].layout;
    connect(button, &QAbstractButton::clicked, this, [this, layout] { emit Pressed(layout); });
    buttons_[i] = button;
  }
  RefreshTooltips();
}

void SplitBar::Arrange(int channelCount, int clientHeight) {
  const auto row = video::LayoutButtons(channelCount, 0, clientHeight);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    PlaceChild(*buttons_[i], QRect(row[i].x, row[i].y, row[i].width, row[i].height));
    buttons_[i]->setVisible(row[i].shown);
  }
}

void SplitBar::RefreshTooltips() {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetTip(UiText(kTooltipIds[i]), true);
  }
}

CIconButton* SplitBar::Button(int layout) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (layouts_[i] == layout) return buttons_[i];
  }
  return nullptr;
}

}  // namespace tessaly::shell
