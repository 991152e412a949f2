#include "dvr_options.h"

#include <cstdlib>

#include <CLI/CLI.hpp>

#include "password_file.h"

namespace tessaly::cli {

namespace {

constexpr const char* kPasswordRefusal =
    "passwords are not taken from the command line; use --password-file FILE or the environment "
    "variable TESSALY_PASSWORD";

}  // namespace

CLI::Option* AddDvrOptions(CLI::App& verb, DvrOptions& options) {
  verb.add_option("--host", options.host, "DVR address (IPv4 or host name)")
      ->option_text("ADDR REQUIRED")
      ->required();
  verb.add_option("--cmd-port", options.cmdPort, "command port (default 5001)")
      ->option_text("P")
      ->check(CLI::Range(1, 65535));
  verb.add_option("--av-port", options.avPort, "audio/video port (default 5000)")
      ->option_text("P")
      ->check(CLI::Range(1, 65535));
  verb.add_option("--user", options.user, "user to log on as (default admin)")
      ->option_text("admin|guest")
      ->check(CLI::IsMember({"admin", "guest"}));
  verb.add_option("--password-file", options.passwordFile,
                  "first line of FILE is the password (FILE must be private: chmod 600 FILE); "
                  "without it the environment variable TESSALY_PASSWORD is used")
      ->option_text("FILE");
  // Refused whatever follows it, with the reason: a password on a command line is seen by every
  // user of the machine and kept in shell histories.
  return verb.add_option("-p,--password", "refused")->expected(0, 1)->group("");
}

void CheckDvrOptions(const CLI::Option* password) {
  if (password->count() > 0) throw CLI::ValidationError("--password", kPasswordRefusal);
}

bool SettingsFor(const DvrOptions& options, link::SessionSettings* settings, std::string* error) {
  settings->address = options.host;
  settings->cmdPort = options.cmdPort;
  settings->avPort = options.avPort;
  settings->userIsAdmin = options.user == "admin";
  if (!options.passwordFile.empty()) {
    const PasswordFileStatus status = ReadPasswordFile(options.passwordFile, &settings->password);
    if (status != PasswordFileStatus::kRead) {
      *error = PasswordFileMessage(status, options.passwordFile);
      return false;
    }
  } else if (const char* env = std::getenv("TESSALY_PASSWORD")) {
    settings->password = env;
  }
  return true;
}

}  // namespace tessaly::cli
