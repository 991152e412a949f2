// tessaly-cli: the DVR client without a window, for recording on a machine without a screen and
// for scripts.  Built on the same link, video and media libraries as the GUI.
#include <cstdio>
#include <string>
#include <vector>

#include "cli_options.h"
#include "info_command.h"
#include "live_command.h"

int main(int argc, char** argv) {
  using namespace tessaly::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedCommand parsed = ParseCommandLine(args);
  const char* help = parsed.command == Command::kLive   ? LiveHelp()
                     : parsed.command == Command::kInfo ? InfoHelp()
                                                        : MainHelp();
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "tessaly-cli: %s\n\n%s", parsed.error.c_str(), help);
    return kExitUsage;
  }
  if (parsed.help) {
    std::fputs(help, stdout);
    return kExitDone;
  }
  switch (parsed.command) {
    case Command::kLive:
      return RunLive(parsed.live);
    case Command::kInfo:
      return RunInfo(parsed.info);
    case Command::kHelp:
      break;
  }
  std::fputs(MainHelp(), stdout);
  return kExitDone;
}
