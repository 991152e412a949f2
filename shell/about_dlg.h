// The About box: program name and version, a line on what it is, and the window's keys, in the
// language in use.
#pragma once

#include <QDialog>
#include <QStringList>

namespace tessaly::shell {

inline constexpr const char* kVersionLine = "Tessaly Version 3.08.2";

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // The lines of the key list, heading first.
  static QStringList KeyLines();
};

}  // namespace tessaly::shell
