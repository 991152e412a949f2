// Start-up: the single-instance guard, the screen check, placement and the command line.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "shell/about_dlg.h"
#include "shell/command_line.h"
#include "shell/instance_guard.h"
#include "shell/main_dlg.h"
#include "shell/termination_signals.h"
#include "support/gui_fixture.h"

using tessaly::gui_test::StartApp;
namespace shell = tessaly::shell;

class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  void SecondInstanceEndsWithCodeZero() {
    QTemporaryDir locks;
    auto first = StartApp({}, {1280, 1024}, locks.path());
    QVERIFY(!first->exitCode);
    QVERIFY(first->Window().isVisible());

    auto second = StartApp({}, {1280, 1024}, locks.path());
    QCOMPARE(second->exitCode, std::optional<int>(0));
    QCOMPARE(second->messages, QStringList{QStringLiteral("Tessaly had excuted!!")});
    // The first keeps running; once it has ended, a new instance starts.
    QVERIFY(first->Window().isVisible());
    first.reset();
    auto third = StartApp({}, {1280, 1024}, locks.path());
    QVERIFY(!third->exitCode);
  }

  void GuardTakesOverTheLockOfADeadProcess() {
    QTemporaryDir locks;
    shell::InstanceGuard guard(locks.path());
    // A lock file left by a process id that no longer runs.
    QFile stale(guard.LockPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("999999999\ntessaly\n" + QSysInfo::machineHostName().toLocal8Bit() + "\n");
    stale.close();
    QVERIFY(guard.Acquire());
  }

  void ScreenCheck_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("runs");
    QTest::newRow("800x600 ends") << QSize(800, 600) << false;
    QTest::newRow("800x1200 ends") << QSize(800, 1200) << false;
    QTest::newRow("801x600 runs") << QSize(801, 600) << true;
    QTest::newRow("1024x600 runs") << QSize(1024, 600) << true;
  }
  void ScreenCheck() {
    QFETCH(QSize, screen);
    QFETCH(bool, runs);
    auto gui = StartApp({}, screen);
    if (runs) {
      QVERIFY(!gui->exitCode);
      QVERIFY(gui->messages.isEmpty());
    } else {
      QCOMPARE(gui->exitCode, std::optional<int>(0));
      QCOMPARE(gui->messages.size(), 1);
      QVERIFY(gui->messages.front().startsWith(
          QStringLiteral("The Resolution of your Device is lower than the 1024*768")));
    }
  }

  void PlacedCentredAtStartSize() {
    auto gui = StartApp({}, {1280, 1024});
    QCOMPARE(gui->Window().size(), QSize(1025, 769));
    QCOMPARE(gui->Window().pos(), QPoint(128, 128));
    QVERIFY(gui->Window().windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(gui->Window().windowTitle(), QStringLiteral("Tessaly Console"));
    QCOMPARE(gui->app->osClass, -1);
  }

  void TerminationSignalsTakeTheNormalExit() {
    int calls = 0;
    {
      shell::TerminationSignals termination([&] { ++calls; });
      QVERIFY(termination.Installed());
      ::raise(SIGTERM);
      QTRY_COMPARE(calls, 1);
      ::raise(SIGINT);
      QTRY_COMPARE(calls, 2);
    }
    // Uninstalled again: a second guard can take its place.
    shell::TerminationSignals again([&] { ++calls; });
    QVERIFY(again.Installed());
  }

  void AboutShowsTheVersion() {
    shell::CAboutDlg about;
    auto* line = about.findChild<QLabel*>(QStringLiteral("versionLine"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("Tessaly Version 3.08.2"));
  }

  void CommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("avPort");
    QTest::addColumn<int>("cmdPort");
    QTest::newRow("empty") << QStringList{} << true << QString() << 0 << 0;
    QTest::newRow("connect with ports")
        << QStringList{"--connect", "127.0.0.1", "--av-port", "6000", "--cmd-port", "6001"} << true
        << "127.0.0.1" << 6000 << 6001;
    QTest::newRow("password on the command line")
        << QStringList{"--connect", "dvr", "--password", "secret"} << false << QString() << 0 << 0;
    QTest::newRow("port out of range")
        << QStringList{"--connect", "dvr", "--av-port", "70000"} << false << QString() << 0 << 0;
    QTest::newRow("port without connect")
        << QStringList{"--cmd-port", "5001"} << false << QString() << 0 << 0;
    QTest::newRow("missing value") << QStringList{"--connect"} << false << QString() << 0 << 0;
    QTest::newRow("unknown") << QStringList{"--fast"} << false << QString() << 0 << 0;
  }
  void CommandLine() {
    QFETCH(QStringList, args);
    QFETCH(bool, accepted);
    QString error;
    const auto options = shell::ParseCommandLine(args, &error);
    QCOMPARE(options.has_value(), accepted);
    if (!accepted) {
      QVERIFY(!error.isEmpty());
      // A refused password is never echoed back.
      QVERIFY(!error.contains(QStringLiteral("secret")));
      return;
    }
    QFETCH(QString, host);
    QFETCH(int, avPort);
    QFETCH(int, cmdPort);
    QCOMPARE(options->host, host);
    QCOMPARE(options->avPort.value_or(0), avPort);
    QCOMPARE(options->cmdPort.value_or(0), cmdPort);
  }

  // The program itself refuses a bad command line before any window, and never echoes a
  // password it was handed on the command line.
  void ProgramRefusesABadCommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("password option")
        << QStringList{"--connect", "dvr", "--password", "hunter2"} << 2;
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2;
    QTest::newRow("help") << QStringList{"--help"} << 0;
  }
  void ProgramRefusesABadCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QProcess program;
    program.start(QStringLiteral(TESSALY_BIN_DIR "/tessaly"), args);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QByteArray output = program.readAllStandardError() + program.readAllStandardOutput();
    QVERIFY(output.contains("Usage: tessaly"));
    QVERIFY(!output.contains("hunter2"));
  }

  // Without a display, --help and --version still answer (the manual page is made from them),
  // and the window says in one line that it needs a display. A display that is named but
  // cannot be opened ends the same way instead of with Qt's abort.
  void ProgramWithoutADisplay_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stdoutStart");
    QTest::newRow("version") << QStringList{"--version"} << QString() << 0
                             << QByteArray("tessaly ");
    QTest::newRow("help") << QStringList{"--help"} << QString() << 0
                          << QByteArray("Usage: tessaly");
    QTest::newRow("bad option") << QStringList{"--frobnicate"} << QString() << 2 << QByteArray();
    QTest::newRow("window, no display") << QStringList{} << QString() << 3 << QByteArray();
    QTest::newRow("window, display gone")
        << QStringList{} << QStringLiteral(":54321") << 3 << QByteArray();
  }
  void ProgramWithoutADisplay() {
    QFETCH(QStringList, args);
    QFETCH(QString, display);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutStart);
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      env.remove(QLatin1String(name));
    }
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("TESSALY_CONFIG_DIR"), config.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESSALY_BIN_DIR "/tessaly"), args);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QByteArray out = program.readAllStandardOutput();
    const QByteArray err = program.readAllStandardError();
    if (exitCode == 0) {
      QVERIFY2(out.startsWith(stdoutStart), out.constData());
      QVERIFY(err.isEmpty());
    } else if (exitCode == 3) {
      QVERIFY(out.isEmpty());
      QCOMPARE(err.count('\n'), 1);
      QVERIFY2(err.endsWith('\n') && err.contains("display"), err.constData());
    }
  }

  void PasswordFromEnvironmentBeforeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("fromfile\r\nsecond line\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    shell::StartOptions options;
    options.passwordFile = path;
    QString error;
    qunsetenv(shell::kPasswordVariable);
    QCOMPARE(shell::ReadPassword(options, &error),
             std::optional<QString>(QStringLiteral("fromfile")));
    qputenv(shell::kPasswordVariable, "fromenv");
    QCOMPARE(shell::ReadPassword(options, &error),
             std::optional<QString>(QStringLiteral("fromenv")));
    qunsetenv(shell::kPasswordVariable);
    // A file other users can read is refused, with the way to mend it.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ReadOther));
    QVERIFY(!shell::ReadPassword(options, &error));
    QVERIFY2(error.contains(QStringLiteral("chmod 600 ") + path), qPrintable(error));
    options.passwordFile = dir.filePath(QStringLiteral("absent"));
    QVERIFY(!shell::ReadPassword(options, &error));
  }
};

QTEST_MAIN(StartUpTest)
#include "start_up_qtest.moc"
