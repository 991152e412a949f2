#include "shell/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/string_ids.h"
#include "shell/skin.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

namespace {

// The menu text "About Tessaly..." as the box's title, without the dots of a menu entry.
QString TitleText() {
  QString title = UiText(strings::kAboutMenu, "About Tessaly...");
  while (title.endsWith(QLatin1Char('.')) || title.endsWith(QChar(0x2026))) title.chop(1);
  return title.trimmed();
}

}  // namespace

QStringList CAboutDlg::KeyLines() {
  QStringList lines;
  for (const int id : {strings::kAboutKeysHeading, strings::kKeyFullscreen, strings::kKeyEscape,
                       strings::kKeyLayouts, strings::kKeyPages, strings::kKeyLivePause,
                       strings::kKeyPtz, strings::kKeySnapshot}) {
    lines << UiText(id);
  }
  return lines;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(TitleText());
  setWindowIcon(skin::AppIcon());
  auto* icon = new QLabel(this);
  icon->setPixmap(skin::AppIcon().pixmap(48, 48));
  auto* name = new QLabel(UiText(strings::kAboutVersion, kVersionLine), this);
  name->setObjectName(QStringLiteral("versionLine"));
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  auto* second = new QLabel(
      UiText(strings::kAboutDetail, "Client for networked digital video recorders."), this);
  second->setObjectName(QStringLiteral("detailLine"));

  QStringList lines = KeyLines();
  auto* heading = new QLabel(lines.takeFirst(), this);
  heading->setObjectName(QStringLiteral("keysHeading"));
  heading->setFont(bold);
  auto* keys = new QLabel(lines.join(QLatin1Char('\n')), this);
  keys->setObjectName(QStringLiteral("keyList"));
  keys->setTextFormat(Qt::PlainText);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setText(UiText(strings::kOkButton, "&OK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(name);
  text->addWidget(second);
  text->addSpacing(10);
  text->addWidget(heading);
  text->addWidget(keys);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace tessaly::shell
