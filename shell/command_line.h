// The client's command line.  A password never comes from the command line itself: it is read
// from the environment variable TESSALY_PASSWORD or from a file named with --password-file.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tessaly::shell {

inline constexpr const char* kPasswordVariable = "TESSALY_PASSWORD";

struct StartOptions {
  QString configDir;  // empty: the default configuration folder
  // --connect: connect at start-up without asking.
  QString host;
  std::optional<std::uint16_t> avPort;
  std::optional<std::uint16_t> cmdPort;
  QString user;
  QString passwordFile;
  bool help = false;     // --help, -h: print UsageText() and exit 0
  bool version = false;  // --version: print the version line and exit 0
};

// Parses argv[1..]; on a bad command line returns nothing and sets `error`.
std::optional<StartOptions> ParseCommandLine(const QStringList& arguments, QString* error);
// The --help text. Its layout is the usual one (a "Usage:" line, then "  --option  text"
// lines), which the manual page is generated from.
QString UsageText();

// The password for --connect: the environment variable if it is set, else the first line of the
// password file.  Returns nothing (and sets `error`) when the file cannot be read or is readable
// by other users.
std::optional<QString> ReadPassword(const StartOptions& options, QString* error);

}  // namespace tessaly::shell
