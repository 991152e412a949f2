#include "shell/dvr_client_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "shell/config/profile_store.h"
#include "shell/config/session_list.h"
#include "shell/instance_guard.h"
#include "shell/main_dlg.h"

namespace tessaly::shell {

StartupHooks DefaultStartupHooks() {
  StartupHooks hooks;
  hooks.screenSize = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
  };
  hooks.message = [](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tessaly"), text, QMessageBox::Ok);
    box.exec();
  };
  return hooks;
}

CDvrClientApp::CDvrClientApp(StartOptions options, StartupHooks hooks)
    : options_(std::move(options)), hooks_(std::move(hooks)) {}

CDvrClientApp::~CDvrClientApp() {
  // The window goes first: its parts stop their threads while the configuration still exists.
  mainWindow_.reset();
}

bool CDvrClientApp::AcquireInstance() {
  if (!guard_) guard_ = std::make_unique<InstanceGuard>(hooks_.lockFolder);
  return guard_->Acquire();
}

std::optional<int> CDvrClientApp::Start() {
  // The main window object exists before the configuration is read; its initialisation below
  // does the visible work.
  mainWindow_ = std::make_unique<CMainDlg>(*this);

  std::optional<std::string> configDir;
  if (!options_.configDir.isEmpty()) configDir = options_.configDir.toStdString();
  locations_ = config::ResolveConfigLocations(configDir);
  store_ = std::make_unique<config::ProfileStore>(locations_.profilePath);
  sessions_ = std::make_unique<config::SessionList>(
      *store_, config::DefaultRecPath(config::ProcessEnvironment()));
  config::LoadStartupConfig(*sessions_, locations_.timeIniPath, locations_.executableDir, config_);
  osClass = kOsClassUnlisted;
  config_.osClass = osClass;
  return mainWindow_->Initialise();
}

int CDvrClientApp::Run() {
  if (const auto code = Start()) return *code;
  return QApplication::exec();
}

}  // namespace tessaly::shell
