// Command-line parsing for tessaly-cli: the two subcommands, their options and exit codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly::cli {

enum ExitCode : int {
  kExitDone = 0,
  kExitUsage = 1,          // wrong usage, or a file the command needs cannot be used
  kExitConnectFailed = 2,  // "ConnectSocket failed!"
  kExitLogonRefused = 3,   // "Logon failed!"
  kExitBackup = 4,         // "Network is closed while backup in DVR."
  kExitAvFailed = 5,       // the AV connection failed
  kExitEndedEarly = 6,     // the session (or the recording) ended before the stop condition
  kExitNoLogonReply = 7,   // the DVR did not answer the logon within the limit
  kExitAvSilence = 8,      // the AV connection carried nothing within its limit
  kExitCommandClosed = 9,  // the DVR closed the command connection
};

struct LiveOptions {
  std::string host;
  std::uint16_t cmdPort = 5001;
  std::uint16_t avPort = 5000;
  bool userIsAdmin = true;
  std::string passwordFile;  // empty: the environment variable TESSALY_PASSWORD
  int oneChannel = 0;        // 1..16 on the command line; 0: all channels
  long frames = 0;           // decoded records in total; 0: no limit
  double seconds = 0;        // 0: no limit
  std::string recordDir;     // empty: no recording
  bool json = false;
};

struct InfoOptions {
  std::string file;
  bool json = false;
};

enum class Command { kHelp, kLive, kInfo };

struct ParsedCommand {
  Command command = Command::kHelp;
  bool help = false;  // --help: print the subcommand's help and exit 0
  std::string error;  // non-empty: wrong usage, the text says why
  LiveOptions live;
  InfoOptions info;
};

ParsedCommand ParseCommandLine(const std::vector<std::string>& args);

const char* MainHelp();
const char* LiveHelp();
const char* InfoHelp();

}  // namespace tessaly::cli
