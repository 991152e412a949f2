// The tessaly program: the application object's start-up, then the main window's event loop.
#include <QApplication>
#include <cstdio>

#include "shell/command_line.h"
#include "shell/dvr_client_app.h"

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
  return app.Run();
}
