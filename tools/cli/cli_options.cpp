#include "cli_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace tessaly::cli {

namespace {

bool ParseLong(const std::string& text, long low, long high, long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

bool ParseSeconds(const std::string& text, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Up to a year: enough for any unattended run, small enough for the steady clock.
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(value) || value <= 0 ||
      value > 366.0 * 24 * 3600) {
    return false;
  }
  *out = value;
  return true;
}

// Splits "--name=value" and takes the value of "--name value" from the next argument.
class Arguments {
 public:
  explicit Arguments(const std::vector<std::string>& args) : args_(args) {}
  bool Done() const { return at_ >= args_.size(); }
  std::string Next() {
    std::string arg = args_[at_++];
    pendingValue_.reset();
    const auto eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      pendingValue_ = arg.substr(eq + 1);
      arg.resize(eq);
    }
    return arg;
  }
  bool Value(std::string* out) {
    if (pendingValue_) {
      *out = *pendingValue_;
      pendingValue_.reset();
      return true;
    }
    if (at_ >= args_.size()) return false;
    *out = args_[at_++];
    return true;
  }
  bool HasInlineValue() const { return pendingValue_.has_value(); }

 private:
  const std::vector<std::string>& args_;
  std::size_t at_ = 0;
  std::optional<std::string> pendingValue_;
};

void ParseLive(Arguments& in, ParsedCommand& out) {
  LiveOptions& o = out.live;
  while (!in.Done() && out.error.empty()) {
    const std::string name = in.Next();
    std::string value;
    long number = 0;
    const auto need = [&](const char* what) {
      if (!in.Value(&value)) {
        out.error = name + " needs " + what;
        return false;
      }
      return true;
    };
    if ((name == "--help" || name == "--json") && in.HasInlineValue()) {
      out.error = name + " takes no value";
    } else if (name == "--help" || name == "-h") {
      out.help = true;
    } else if (name == "--json") {
      o.json = true;
    } else if (name == "--host") {
      if (need("an address")) o.host = value;
    } else if (name == "--cmd-port" || name == "--av-port") {
      if (!need("a port")) break;
      if (!ParseLong(value, 1, 65535, &number)) {
        out.error = name + ": not a port: " + value;
      } else if (name == "--cmd-port") {
        o.cmdPort = static_cast<std::uint16_t>(number);
      } else {
        o.avPort = static_cast<std::uint16_t>(number);
      }
    } else if (name == "--user") {
      if (!need("admin or guest")) break;
      if (value == "admin" || value == "guest") {
        o.userIsAdmin = value == "admin";
      } else {
        out.error = "--user: admin or guest, not " + value;
      }
    } else if (name == "--password-file") {
      if (need("a file")) o.passwordFile = value;
    } else if (name == "--password" || name == "-p") {
      out.error =
          "passwords are not taken from the command line; use --password-file FILE or "
          "the environment variable TESSALY_PASSWORD";
    } else if (name == "--one-channel") {
      if (!need("a channel")) break;
      if (ParseLong(value, 1, 16, &number)) {
        o.oneChannel = static_cast<int>(number);
      } else {
        out.error = "--one-channel: a channel from 1 to 16, not " + value;
      }
    } else if (name == "--frames") {
      if (!need("a count")) break;
      if (ParseLong(value, 1, 1000000000L, &number)) {
        o.frames = number;
      } else {
        out.error = "--frames: a count above 0, not " + value;
      }
    } else if (name == "--seconds") {
      if (!need("a duration")) break;
      if (!ParseSeconds(value, &o.seconds))
        out.error = "--seconds: a duration above 0, not " + value;
    } else if (name == "--record") {
      if (need("a folder")) o.recordDir = value;
      if (out.error.empty() && o.recordDir.empty()) out.error = "--record needs a folder";
    } else {
      out.error = "live: unknown option " + name;
    }
  }
  if (out.error.empty() && !out.help && o.host.empty()) out.error = "live needs --host ADDR";
}

void ParseInfo(Arguments& in, ParsedCommand& out) {
  InfoOptions& o = out.info;
  while (!in.Done() && out.error.empty()) {
    const std::string arg = in.Next();
    if (in.HasInlineValue()) {
      out.error = "info: unknown option " + arg;
    } else if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg.rfind("--", 0) == 0) {
      out.error = "info: unknown option " + arg;
    } else if (!o.file.empty()) {
      out.error = "info takes one file";
    } else {
      o.file = arg;
    }
  }
  if (out.error.empty() && !out.help && o.file.empty()) out.error = "info needs FILE.dvr";
}

}  // namespace

ParsedCommand ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommand out;
  if (args.empty()) {
    out.error = "no command";
    return out;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  Arguments in(rest);
  if (command == "--help" || command == "-h" || command == "help") {
    out.command = Command::kHelp;
    out.help = true;
  } else if (command == "live") {
    out.command = Command::kLive;
    ParseLive(in, out);
  } else if (command == "info") {
    out.command = Command::kInfo;
    ParseInfo(in, out);
  } else {
    out.error = "unknown command " + command;
  }
  return out;
}

const char* MainHelp() {
  return "usage: tessaly-cli COMMAND [OPTIONS]\n"
         "\n"
         "commands:\n"
         "  live   receive, decode and optionally record the live stream of a DVR\n"
         "  info   index a .dvr recording and describe its records\n"
         "\n"
         "tessaly-cli COMMAND --help describes a command.\n";
}

const char* LiveHelp() {
  return "usage: tessaly-cli live --host ADDR [--cmd-port P] [--av-port P] [--user admin|guest]\n"
         "                        [--password-file FILE] [--one-channel N] [--frames N]\n"
         "                        [--seconds S] [--record DIR] [--json]\n"
         "\n"
         "Logs on to the DVR, receives and decodes every video record and prints a report per\n"
         "channel. Stops after N decoded records, after S seconds, or on SIGINT/SIGTERM.\n"
         "\n"
         "  --host ADDR           DVR address (IPv4 or host name)\n"
         "  --cmd-port P          command port (default 5001)\n"
         "  --av-port P           audio/video port (default 5000)\n"
         "  --user admin|guest    user to log on as (default admin)\n"
         "  --password-file FILE  first line of FILE is the password; without it the\n"
         "                        environment variable TESSALY_PASSWORD is used\n"
         "  --one-channel N       transfer channel N (1-16) only\n"
         "  --frames N            stop after N decoded records in total\n"
         "  --seconds S           stop after S seconds\n"
         "  --record DIR          record the stream to .dvr files in DIR\n"
         "  --json                print the report as one JSON object\n"
         "\n"
         "exit codes: 0 done, 1 wrong usage (or the password file or recording folder cannot be\n"
         "used), 2 the command connection failed, 3 logon refused, 4 the DVR is backing up,\n"
         "5 the AV connection failed or could not be prepared, 6 the session or the recording\n"
         "ended before the stop condition (or the recording lost data).\n";
}

const char* InfoHelp() {
  return "usage: tessaly-cli info FILE.dvr [--json]\n"
         "\n"
         "Indexes a .dvr recording and prints its records, the records per channel, the first\n"
         "and last time texts, the bytes skipped before the first sync marker and whether the\n"
         "last record is cut short.\n"
         "\n"
         "exit codes: 0 done, 1 wrong usage or the file cannot be read.\n";
}

}  // namespace tessaly::cli
