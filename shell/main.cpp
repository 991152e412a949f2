// The tessaly program: the application object's start-up, then the main window's event loop.
#include <QApplication>
#include <cstdio>

#include "shell/command_line.h"
#include "shell/dvr_client_app.h"
#include "shell/main_dlg.h"
#include "shell/termination_signals.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaly"));
  QApplication::setApplicationVersion(QStringLiteral("3.08.2"));

  QString error;
  const auto options = tessaly::shell::ParseCommandLine(QApplication::arguments().mid(1), &error);
  if (!options) {
    std::fprintf(stderr, "tessaly: %s\n%s", qPrintable(error),
                 qPrintable(tessaly::shell::UsageText()));
    return 2;
  }
  if (options->help) {
    std::fputs(qPrintable(tessaly::shell::UsageText()), stdout);
    return 0;
  }
  tessaly::shell::CDvrClientApp app(*options);
  if (const auto code = app.Start()) return *code;
  tessaly::shell::TerminationSignals termination([&app] {
    if (app.MainWindow()) app.MainWindow()->Exit();
  });
  return QApplication::exec();
}
