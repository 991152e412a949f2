// tessaly-cli: the DVR client without a window, for recording on a machine without a screen and
// for scripts.  Built on the same link, video and media libraries as the GUI.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "exit_codes.h"
#include "json_output.h"
#include "verbs.h"

int main(int argc, char** argv) {
  using namespace tessaly::cli;
  CLI::App app(
      "The DVR client without a window: receives, decodes and records a DVR's live stream, "
      "plays its recordings back, describes .dvr recordings and exports them.",
      "tessaly-cli");
  app.set_version_flag("--version", "tessaly-cli " TESSALY_VERSION);
  app.require_subcommand(1);
  app.footer("tessaly-cli COMMAND --help describes a command.\n\n" +
             ExitCodesHelp({kExitDone,          kExitUsage,           kExitConnectFailed,
                            kExitLogonRefused,  kExitBackup,          kExitAvFailed,
                            kExitEndedEarly,    kExitNoLogonReply,    kExitAvSilence,
                            kExitCommandClosed, kExitExportInput,     kExitExportNoRecords,
                            kExitExportCodec,   kExitExportOutput,    kExitExportManifest,
                            kExitScanSource,    kExitScanNoRecording, kExitScanOutput,
                            kExitListEmpty,     kExitListTimedOut,    kExitNotFound,
                            kExitSearchFail,    kExitEntryInactive,   kExitSearchTimedOut}));

  VerbRun run;
  AddLiveVerb(app, run);
  AddInfoVerb(app, run);
  AddExportVerb(app, run);
  AddDevicesVerb(app, run);
  AddScanVerb(app, run);
  AddListsVerb(app, run);
  AddPlayVerb(app, run);

  std::vector<std::string> args(argv + 1, argv + argc);
  // "tessaly-cli help" is "tessaly-cli --help".
  if (args.size() == 1 && args[0] == "help") args[0] = "--help";
  const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
  try {
    // CLI11 takes the arguments last first, and consumes them.
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::ParseError& error) {
    // Help and version go to standard output with 0; every wrong usage is 1, and with --json
    // it is also the one JSON object the output always is.
    const int code = app.exit(error);
    if (code == 0) return kExitDone;
    if (json) {
      Json failure;
      failure["error"] = ErrorMember(kExitUsage, error.what());
      PrintJson(failure);
    }
    return kExitUsage;
  }
  return run ? run() : kExitUsage;
}
