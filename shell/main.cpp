// The tessaly program: the application object's start-up, then the main window's event loop.
//
// --help and --version are answered before any QApplication exists, so they work without a
// display (package builds run them to make the manual page). Without a display the program
// says so in one line and ends with kExitNoDisplay.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/dvr_client_app.h"
#include "shell/main_dlg.h"
#include "shell/termination_signals.h"

#ifndef TESSALY_VERSION
#error "the build defines TESSALY_VERSION"
#endif

namespace {

// Exit codes of the program besides 0 (also listed in UsageText).
constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 3;

constexpr const char* kNoDisplayLine =
    "tessaly: needs a graphical display (DISPLAY or WAYLAND_DISPLAY), and none could be opened; "
    "tessaly-cli records without one\n";

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Whether anything names a display or a platform for Qt to open; Qt's own -platform option
// counts (it also accepts it with two dashes).
bool DisplayNamed(const QStringList& arguments) {
  if (Named("DISPLAY") || Named("WAYLAND_DISPLAY") || Named("QT_QPA_PLATFORM")) return true;
  return arguments.contains(QLatin1String("-platform")) ||
         arguments.contains(QLatin1String("--platform"));
}

// While the QApplication opens the display, Qt's own messages are held back. When it cannot
// open one, Qt ends the process through a fatal message after a page of advice about platform
// plugins; the operator gets the one line instead. Messages of a start that worked are passed
// on afterwards. Qt may log from its own threads meanwhile, hence the lock.
struct HeldMessages {
  std::mutex mutex;
  std::vector<std::string> texts;
};
HeldMessages& Held() {
  static HeldMessages held;
  return held;
}

void HoldMessage(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplayLine, stderr);
    std::_Exit(kExitNoDisplay);
  }
  const std::lock_guard lock(Held().mutex);
  Held().texts.push_back(text.toLocal8Bit().toStdString());
}

// Back to Qt's own message output, after the messages held so far.
void ReleaseMessages() {
  qInstallMessageHandler(nullptr);
  const std::lock_guard lock(Held().mutex);
  for (const std::string& text : Held().texts) std::fprintf(stderr, "%s\n", text.c_str());
  Held().texts.clear();
}

void PrintUsageError(const QString& error) {
  std::fprintf(stderr, "tessaly: %s\n%s", qPrintable(error),
               qPrintable(tessaly::shell::UsageText()));
}

// --help or --version; false when the command line asks for neither.
bool Answered(const tessaly::shell::StartOptions& options) {
  if (options.help) {
    std::fputs(qPrintable(tessaly::shell::UsageText()), stdout);
    return true;
  }
  if (options.version) {
    std::fputs("tessaly " TESSALY_VERSION "\n", stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application object: a command line that Qt's own options (-style, -platform …)
  // make unreadable here is read again below, after QApplication has taken them out.
  const QStringList early = ArgumentsOf(argc, argv);
  QString earlyError;
  const auto earlyOptions = tessaly::shell::ParseCommandLine(early, &earlyError);
  if (earlyOptions && Answered(*earlyOptions)) return 0;
  if (!DisplayNamed(early)) {
    if (!earlyOptions) {
      PrintUsageError(earlyError);
      return kExitUsage;
    }
    std::fputs(kNoDisplayLine, stderr);
    return kExitNoDisplay;
  }

  qInstallMessageHandler(HoldMessage);
  QApplication application(argc, argv);
  ReleaseMessages();
  QApplication::setApplicationName(QStringLiteral("Tessaly"));
  QApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));

  QString error;
  const auto options = tessaly::shell::ParseCommandLine(QApplication::arguments().mid(1), &error);
  if (!options) {
    PrintUsageError(error);
    return kExitUsage;
  }
  if (Answered(*options)) return 0;
  tessaly::shell::CDvrClientApp app(*options);
  // From the first start-up message on, a signal ends the program the way the Exit button does.
  tessaly::shell::TerminationSignals termination([&app] { app.RequestTermination(); });
  if (const auto code = app.Start()) return *code;
  return QApplication::exec();
}
