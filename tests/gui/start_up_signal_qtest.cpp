// SIGTERM and SIGINT during start-up: while a start-up message is open the signal closes it,
// start-up ends with exit code 0 and the exit step writes the settings as after a normal run;
// once the window runs, the signal takes the window's normal exit.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "config/config_paths.h"
#include "shell/dvr_client_app.h"
#include "shell/main_dlg.h"
#include "shell/termination_signals.h"

namespace shell = tessaly::shell;
namespace config = tessaly::config;

namespace {

// Start-up hooks on a folder of their own; the message hook sends `signal` to the process just
// before it opens the real start-up message box, so the signal is waiting when the box runs.
shell::StartupHooks HooksRaising(const QString& folder, int signal, QStringList* shown) {
  shell::StartupHooks hooks = shell::DefaultStartupHooks();
  hooks.screenSize = [] { return QSize(1280, 1024); };
  hooks.lockFolder = folder;
  hooks.message = [box = hooks.message, signal, shown](const QString& text) {
    shown->append(text);
    ::raise(signal);
    box(text);
  };
  return hooks;
}

QByteArray ProfileOf(const QString& folder) {
  QFile profile(
      QString::fromStdString(config::ResolveConfigLocations(folder.toStdString()).profilePath));
  return profile.open(QIODevice::ReadOnly) ? profile.readAll() : QByteArray();
}

}  // namespace

class StartUpSignalTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // No stored language and a locale without a module: start-up says so in a message box.
    locale_ = qgetenv("LC_ALL");
    qputenv("LC_ALL", "xx_XX.UTF-8");
  }
  void cleanup() {
    if (locale_.isNull()) {
      qunsetenv("LC_ALL");
    } else {
      qputenv("LC_ALL", locale_);
    }
  }

  void SignalDuringAStartUpMessageEndsCleanly_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void SignalDuringAStartUpMessageEndsCleanly() {
    QFETCH(int, signal);
    QTemporaryDir folder;
    QStringList shown;
    shell::StartOptions options;
    options.configDir = folder.path();
    auto app = std::make_unique<shell::CDvrClientApp>(options,
                                                      HooksRaising(folder.path(), signal, &shown));
    shell::TerminationSignals termination([&app] { app->RequestTermination(); });
    QVERIFY(termination.Installed());
    // Returns only because the signal closed the box.
    QCOMPARE(app->Start(), std::optional<int>(0));
    QCOMPARE(shown.size(), 1);
    QVERIFY(app->TerminationRequested());
    QVERIFY(!app->MainWindow()->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    app.reset();
    // The exit step ran: the language in use is kept for the next start.
    QVERIFY2(ProfileOf(folder.path()).contains("LanguageID=1033"),
             ProfileOf(folder.path()).constData());
  }

  void SignalOnceTheWindowRunsTakesTheNormalExit() {
    qputenv("LC_ALL", "en_US.UTF-8");
    QTemporaryDir folder;
    QStringList shown;
    shell::StartOptions options;
    options.configDir = folder.path();
    shell::StartupHooks hooks = HooksRaising(folder.path(), SIGTERM, &shown);
    auto app = std::make_unique<shell::CDvrClientApp>(options, hooks);
    shell::TerminationSignals termination([&app] { app->RequestTermination(); });
    QCOMPARE(app->Start(), std::nullopt);
    QVERIFY(shown.isEmpty());
    int exits = 0;
    app->MainWindow()->SetExitHandler([&](int) { ++exits; });
    ::raise(SIGTERM);
    QTRY_COMPARE(exits, 1);
    QVERIFY(app->MainWindow()->Exiting());
  }

 private:
  QByteArray locale_;
};

QTEST_MAIN(StartUpSignalTest)
#include "start_up_signal_qtest.moc"
