#include "shell/command_line.h"

#include "config/config_paths.h"
#include "config/password_file.h"

namespace tessaly::shell {

namespace {

std::optional<std::uint16_t> ParsePort(const QString& text) {
  bool ok = false;
  const uint value = text.toUInt(&ok, 10);
  if (!ok || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

QString UsageText() {
  return QStringLiteral(
             "Usage: tessaly [OPTION]...\n"
             "  or:  tessaly --connect HOST [--av-port P] [--cmd-port P] [OPTION]...\n"
             "Watch the cameras of a networked DVR live, steer them, record their stream to .dvr\n"
             "files and play those back. One window per user; a second start says so and ends.\n"
             "\n"
             "  --config-dir DIR      keep the settings (tessaly.INI) and Time.ini in DIR instead\n"
             "                        of ~/.config/Tessaly (also: the variable %2)\n"
             "  --connect HOST        connect to the DVR at HOST (IPv4 address or host name)\n"
             "                        at start-up instead of asking\n"
             "  --av-port P           the DVR's audio/video port (default 5000)\n"
             "  --cmd-port P          the DVR's command port (default 5001)\n"
             "  --user NAME           the user to log on as\n"
             "  --password-file FILE  the first line of FILE is the DVR password; FILE must be\n"
             "                        private to its owner (chmod 600 FILE)\n"
             "  -h, --help            print this help and exit\n"
             "  --version             print the version and exit\n"
             "\n"
             "The password is read from the environment variable %1, else from the\n"
             "password file; it is never taken from the command line.\n"
             "\n"
             "Exit status: 0 the window was closed (also after the message of a second start or\n"
             "of a screen too small); 2 wrong usage; 3 no graphical display could be opened.\n")
      .arg(QLatin1String(kPasswordVariable), QLatin1String(config::kConfigDirVariable.data()));
}

std::optional<StartOptions> ParseCommandLine(const QStringList& arguments, QString* error) {
  StartOptions options;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    auto value = [&](QString* out) {
      if (i + 1 >= arguments.size()) {
        *error = QStringLiteral("%1 needs a value").arg(arg);
        return false;
      }
      *out = arguments[++i];
      return true;
    };
    QString text;
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      options.help = true;
    } else if (arg == QLatin1String("--version")) {
      options.version = true;
    } else if (arg == QLatin1String("--config-dir")) {
      if (!value(&options.configDir)) return std::nullopt;
    } else if (arg == QLatin1String("--connect")) {
      if (!value(&options.host)) return std::nullopt;
    } else if (arg == QLatin1String("--user")) {
      if (!value(&options.user)) return std::nullopt;
    } else if (arg == QLatin1String("--password-file")) {
      if (!value(&options.passwordFile)) return std::nullopt;
    } else if (arg == QLatin1String("--av-port") || arg == QLatin1String("--cmd-port")) {
      if (!value(&text)) return std::nullopt;
      const auto port = ParsePort(text);
      if (!port) {
        *error = QStringLiteral("%1: not a port: %2").arg(arg, text);
        return std::nullopt;
      }
      (arg == QLatin1String("--av-port") ? options.avPort : options.cmdPort) = port;
    } else if (arg == QLatin1String("--password")) {
      *error = QStringLiteral("--password is not accepted: use %1 or --password-file")
                   .arg(QLatin1String(kPasswordVariable));
      return std::nullopt;
    } else {
      *error = QStringLiteral("unknown option: %1").arg(arg);
      return std::nullopt;
    }
  }
  if (options.host.isEmpty() && (options.avPort || options.cmdPort || !options.user.isEmpty() ||
                                 !options.passwordFile.isEmpty())) {
    *error = QStringLiteral("--av-port, --cmd-port, --user and --password-file need --connect");
    return std::nullopt;
  }
  return options;
}

std::optional<QString> ReadPassword(const StartOptions& options, QString* error) {
  const QByteArray fromEnv = qgetenv(kPasswordVariable);
  if (!fromEnv.isNull()) return QString::fromLocal8Bit(fromEnv);
  if (options.passwordFile.isEmpty()) return QString();
  const std::string path = options.passwordFile.toLocal8Bit().toStdString();
  std::string password;
  const config::PasswordFileStatus status = config::ReadPasswordFile(path, &password);
  if (status != config::PasswordFileStatus::kRead) {
    *error = QString::fromLocal8Bit(config::PasswordFileMessage(status, path));
    return std::nullopt;
  }
  QString text = QString::fromLocal8Bit(password);
  config::Wipe(password);
  return text;
}

}  // namespace tessaly::shell
