#include "support/gui_fixture.h"

#include <QFile>

#include "config/config_paths.h"
#include "shell/main_dlg.h"
#include "shell/message_relay.h"

namespace tessaly::gui_test {

std::unique_ptr<GuiApp> StartApp(shell::StartOptions options, QSize screen,
                                 const QString& lockFolder, int maxCh,
                                 const QByteArray& moreProfile) {
  auto gui = std::make_unique<GuiApp>();
  const QString dir = gui->folder.path();
  if (options.configDir.isEmpty()) options.configDir = dir;
  {
    const auto locations = config::ResolveConfigLocations(options.configDir.toStdString());
    QFile profile(QString::fromStdString(locations.profilePath));
    if (profile.open(QIODevice::WriteOnly)) {
      profile.write(
          QStringLiteral("[INDEX_0]\nMaxCh=%1\nRecPath=%2/rec/\n").arg(maxCh).arg(dir).toUtf8() +
          moreProfile);
    }
  }
  shell::StartupHooks hooks;
  GuiApp* raw = gui.get();
  hooks.screenSize = [screen] { return screen; };
  hooks.message = [raw](const QString& text) { raw->messages << text; };
  hooks.lockFolder = lockFolder.isEmpty() ? dir : lockFolder;
  gui->app = std::make_unique<shell::CDvrClientApp>(options, hooks);
  gui->exitCode = gui->app->Start();
  if (!gui->exitCode) {
    gui->Window().Messages().SetPresenter([raw](const QString& text) { raw->messages << text; });
  }
  return gui;
}

void SaveScreenshot(QWidget& widget, const char* name) {
  const QByteArray dir = qgetenv("TESSALY_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  widget.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

}  // namespace tessaly::gui_test
