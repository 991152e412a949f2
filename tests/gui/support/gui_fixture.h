// A started application on the offscreen platform: its own configuration and lock folders, a
// 1280 x 1024 screen, and message boxes recorded instead of shown.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <optional>

#include "shell/dvr_client_app.h"

namespace tessaly::gui_test {

struct GuiApp {
  QTemporaryDir folder;
  QStringList messages;
  std::unique_ptr<shell::CDvrClientApp> app;
  std::optional<int> exitCode;

  shell::CMainDlg& Window() { return *app->MainWindow(); }
};

// Starts an application; `lockFolder` empty: one of its own.  `maxCh` is written to the profile
// before start-up (list position: 0 one channel ... 4 sixteen); `moreProfile` is appended to the
// profile (further sections, such as "[Main]\nLanguageID=...").
std::unique_ptr<GuiApp> StartApp(shell::StartOptions options = {}, QSize screen = {1280, 1024},
                                 const QString& lockFolder = QString(), int maxCh = 4,
                                 const QByteArray& moreProfile = {});

// With TESSALY_SCREENSHOT_DIR set, saves `widget` there as `name` (a PNG file); else nothing.
void SaveScreenshot(QWidget& widget, const char* name);

}  // namespace tessaly::gui_test
