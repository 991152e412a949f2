// The options every verb that talks to a DVR takes (--host, --cmd-port, --av-port, --user,
// --password-file, and -p/--password refused with the reason), and the settings of the session
// they give.
#pragma once

#include <cstdint>
#include <string>

#include "link/session_settings.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tessaly::cli {

struct DvrOptions {
  std::string host;
  std::uint16_t cmdPort = 5001;
  std::uint16_t avPort = 5000;
  std::string user = "admin";
  std::string passwordFile;  // empty: the environment variable TESSALY_PASSWORD
};

// Adds the options to `verb`; returns the refused password option, for CheckDvrOptions.
CLI::Option* AddDvrOptions(CLI::App& verb, DvrOptions& options);
// Throws CLI11's validation error when a password was given on the command line.
void CheckDvrOptions(const CLI::Option* password);
// The session's settings; the password from the file or the environment.  False, with the
// reason in `error`, when the password file cannot be read.
bool SettingsFor(const DvrOptions& options, link::SessionSettings* settings, std::string* error);

}  // namespace tessaly::cli
