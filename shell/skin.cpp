#include "shell/skin.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "shell/controls/icon_button.h"

// The artwork lives in a static library: its resources are registered by hand, once.
static void RegisterArtwork() {
  Q_INIT_RESOURCE(tessaly);
}

namespace tessaly::shell::skin {

namespace {

// Every icon file is drawn in this stroke colour; it is swapped for the wanted one on load.
constexpr const char* kArtworkColour = "#c9d3df";

QByteArray ReadResource(const QString& path) {
  static const bool registered = (RegisterArtwork(), true);
  (void)registered;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QPixmap Render(const QByteArray& svg, QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return pixmap;
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

}  // namespace

QIcon Icon(const QString& name, QColor colour) {
  QByteArray svg = ReadResource(QStringLiteral(":/tessaly/icons/%1.svg").arg(name));
  if (svg.isEmpty()) return {};
  svg.replace(kArtworkColour, colour.name().toLatin1());
  QIcon icon;
  // Sharp at the usual sizes and on high-density screens.
  for (int side : {16, 24, 32, 48}) icon.addPixmap(Render(svg, QSize(side, side)));
  return icon;
}

QPixmap WindowBackground(QSize size) {
  // Resizes come in bursts; the last rendering is kept for the next paint of the same size.
  static QPixmap cached;
  if (cached.size() != size) {
    cached = Render(ReadResource(QStringLiteral(":/tessaly/background.svg")), size);
  }
  return cached;
}

QBrush PanelBrush() {
  static const QPixmap texture =
      Render(ReadResource(QStringLiteral(":/tessaly/panel.svg")), QSize(64, 64));
  return QBrush(texture);
}

QIcon AppIcon() {
  QIcon icon;
  const QByteArray svg = ReadResource(QStringLiteral(":/tessaly/app.svg"));
  for (int side : {16, 32, 48, 64, 128}) icon.addPixmap(Render(svg, QSize(side, side)));
  return icon;
}

QPalette WindowPalette() {
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(0x1c, 0x22, 0x2b));
  pal.setColor(QPalette::WindowText, kText);
  pal.setColor(QPalette::Base, QColor(0x12, 0x16, 0x1c));
  pal.setColor(QPalette::AlternateBase, QColor(0x1a, 0x20, 0x28));
  pal.setColor(QPalette::Text, kText);
  pal.setColor(QPalette::Button, QColor(0x24, 0x2b, 0x35));
  pal.setColor(QPalette::ButtonText, kText);
  pal.setColor(QPalette::Highlight, kIconHover);
  pal.setColor(QPalette::HighlightedText, QColor(0x10, 0x14, 0x1a));
  pal.setColor(QPalette::Mid, kPanelEdge);
  // The 3-D edges of bordered buttons: lit top-left, shaded bottom-right.
  pal.setColor(QPalette::Light, QColor(0x4a, 0x56, 0x66));
  pal.setColor(QPalette::Midlight, QColor(0x38, 0x42, 0x4f));
  pal.setColor(QPalette::Dark, QColor(0x10, 0x14, 0x1a));
  pal.setColor(QPalette::Shadow, QColor(0x06, 0x08, 0x0a));
  pal.setColor(QPalette::ToolTipBase, QColor(0x26, 0x2e, 0x39));
  pal.setColor(QPalette::ToolTipText, kText);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, kTextDim);
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, kTextDim);
  pal.setColor(QPalette::Disabled, QPalette::Text, kTextDim);
  return pal;
}

void DressButton(CIconButton& button, const QString& iconName) {
  button.SetIconPair(Icon(iconName, kIconHover), Icon(iconName, kIconIdle));
  button.SetFlatStyle(true);
  button.SetBorderVisible(false);
  button.SetStateColour(CIconButton::kBackgroundActive, kButtonHoverFill, false);
  button.SetStateColour(CIconButton::kTextActive, kIconHover, false);
  button.SetStateColour(CIconButton::kBackgroundIdle, Qt::transparent, false);
  button.SetStateColour(CIconButton::kTextIdle, kText, true);
}

}  // namespace tessaly::shell::skin
