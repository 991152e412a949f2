// The application object: the active configuration and the process-wide session values, and the
// start-up order of the program.
#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "shell/command_line.h"
#include "config/active_config.h"
#include "config/config_paths.h"

namespace tessaly::config {
class ProfileStore;
class SessionList;
}  // namespace tessaly::config

namespace tessaly::i18n {
class CLanguageManager;
}

namespace tessaly::shell {

class CMainDlg;
class InstanceGuard;

// There is no Windows version record on Linux: the class is always "not listed".
inline constexpr int kOsClassUnlisted = -1;
// Screens narrower than this end the program with string 188.
inline constexpr int kMinimumScreenWidth = 801;

// What start-up asks of its surroundings; tests replace both.
struct StartupHooks {
  // The primary screen's size.
  std::function<QSize()> screenSize;
  // A modal message with an OK button; returns when it is closed.
  std::function<void(const QString& text)> message;
  // Closes the message now open, if any (the program is asked to end meanwhile).
  std::function<void()> dismiss;
  // The folder of the single-instance lock; empty: the user's runtime folder.
  QString lockFolder;
};
StartupHooks DefaultStartupHooks();

class CDvrClientApp {
 public:
  explicit CDvrClientApp(StartOptions options, StartupHooks hooks = DefaultStartupHooks());
  ~CDvrClientApp();
  CDvrClientApp(const CDvrClientApp&) = delete;
  CDvrClientApp& operator=(const CDvrClientApp&) = delete;

  // Start-up steps up to the running window: configuration, class, channel count, the main
  // window's initialisation (single-instance guard, screen check, placement).  Returns the exit
  // code when the program must end now (second instance, screen too small), else nothing and
  // the main window is shown.
  std::optional<int> Start();

  config::ActiveConfig& Config() { return config_; }
  const config::ConfigLocations& Locations() const { return locations_; }
  config::SessionList* Sessions() { return sessions_.get(); }
  const StartOptions& Options() const { return options_; }
  StartupHooks& Hooks() { return hooks_; }
  CMainDlg* MainWindow() { return mainWindow_.get(); }
  i18n::CLanguageManager& Language() { return *language_; }

  // The single-instance guard, taken by the main window's initialisation.
  bool AcquireInstance();

  // SIGINT or SIGTERM: the normal exit once the window runs.  During start-up the message open
  // is closed, start-up ends there with exit code 0, and the exit step writes the settings as it
  // does after the window ran.  GUI thread.
  void RequestTermination();
  bool TerminationRequested() const { return terminating_; }

  // The process-wide session values (`loggedOn`, `ptzChannel`, `channelCount` after logon,
  // `videoSeen`) are the session's and the AV receiver's own atomics, reached through the main
  // window's session glue; `channelCount` before the first logon is the configuration's.
  int osClass = kOsClassUnlisted;

 private:
  StartOptions options_;
  StartupHooks hooks_;
  config::ActiveConfig config_;
  config::ConfigLocations locations_;
  std::unique_ptr<config::ProfileStore> store_;
  std::unique_ptr<config::SessionList> sessions_;
  std::unique_ptr<InstanceGuard> guard_;
  std::unique_ptr<i18n::CLanguageManager> language_;
  std::unique_ptr<CMainDlg> mainWindow_;
  bool started_ = false;         // the window ran: the exit step writes the language back
  bool terminating_ = false;     // a termination signal came during start-up
  bool secondInstance_ = false;  // another instance runs: this one writes nothing
};

}  // namespace tessaly::shell
