// The About box: program name and version.
#pragma once

#include <QDialog>

namespace tessaly::shell {

inline constexpr const char* kVersionLine = "Tessaly Version 3.08.2";

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tessaly::shell
