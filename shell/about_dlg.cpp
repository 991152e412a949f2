#include "shell/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/skin.h"

namespace tessaly::shell {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Tessaly"));
  setWindowIcon(skin::AppIcon());
  auto* icon = new QLabel(this);
  icon->setPixmap(skin::AppIcon().pixmap(48, 48));
  auto* name = new QLabel(QString::fromLatin1(kVersionLine), this);
  name->setObjectName(QStringLiteral("versionLine"));
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  auto* second = new QLabel(QStringLiteral("Client for networked digital video recorders"), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(name);
  text->addWidget(second);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace tessaly::shell
