#include "shell/dvr_client_app.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "config/profile_store.h"
#include "config/session_list.h"
#include "i18n/language_manager.h"
#include "i18n/string_ids.h"
#include "shell/instance_guard.h"
#include "shell/main_dlg.h"
#include "shell/ui_direction.h"
#include "shell/ui_text.h"

namespace tessaly::shell {

StartupHooks DefaultStartupHooks() {
  StartupHooks hooks;
  hooks.screenSize = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
  };
  hooks.message = [](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tessaly"), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startUpMessage"));
    box.exec();
  };
  hooks.dismiss = [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  };
  return hooks;
}

CDvrClientApp::CDvrClientApp(StartOptions options, StartupHooks hooks)
    : options_(std::move(options)),
      hooks_(std::move(hooks)),
      language_(std::make_unique<i18n::CLanguageManager>()) {}

CDvrClientApp::~CDvrClientApp() {
  // The window goes first: its parts stop their threads while the configuration still exists.
  mainWindow_.reset();
  // The exit step keeps the language in use for the next start.
  if (store_ && (started_ || (terminating_ && !secondInstance_))) {
    store_->WriteProfileInt(config::kMainSection, "LanguageID", language_->CurrentLanguage());
  }
  SetUiLanguage(nullptr);
}

bool CDvrClientApp::AcquireInstance() {
  if (!guard_) guard_ = std::make_unique<InstanceGuard>(hooks_.lockFolder);
  const bool acquired = guard_->Acquire();
  secondInstance_ = !acquired;
  return acquired;
}

void CDvrClientApp::RequestTermination() {
  if (started_ && mainWindow_) {
    mainWindow_->Exit();
    return;
  }
  terminating_ = true;
  if (hooks_.dismiss) hooks_.dismiss();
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

  const auto selected = language_->Init(locations_.executableDir, sessions_->StoredLanguageId());
  SetUiLanguage(language_.get());
  ApplyUiDirection(*language_);
  if (selected == i18n::SelectResult::kDefaultSelected) {
    hooks_.message(UiText(strings::kDefaultLanguageSelected));
  }
  if (terminating_) return 0;
  const auto exitCode = mainWindow_->Initialise();
  if (exitCode) return exitCode;
  started_ = true;
  // A signal while the window set itself up (a message of the command-line connect): the
  // window is there now and takes the normal exit.
  if (terminating_) mainWindow_->Exit();
  return std::nullopt;
}

}  // namespace tessaly::shell
