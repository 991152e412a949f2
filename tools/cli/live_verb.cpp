// `tessaly-cli live`: its options, and the report of a run as text or as one JSON object.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "dvr_options.h"
#include "exit_codes.h"
#include "json_output.h"
#include "live_session.h"
#include "stream_verb.h"
#include "verbs.h"

namespace tessaly::cli {

namespace {

struct LiveCommand {
  LiveOptions options;
  std::string standard = "auto";
  bool json = false;
};

int RunLive(const LiveCommand& command) {
  const LiveResult result = RunLiveSession(command.options);
  if (command.json) {
    PrintJson(LiveReportJson(command.options, result));
  } else {
    PrintLiveTextReport(result);
  }
  return result.exitCode;
}

}  // namespace

void AddLiveVerb(CLI::App& app, VerbRun& run) {
  auto command = std::make_shared<LiveCommand>();
  LiveOptions& o = command->options;
  CLI::App* live = app.add_subcommand(
      "live",
      "Logs on to the DVR, receives and decodes every video record and prints a report per "
      "channel. Stops after N decoded records, after S seconds, or on SIGINT/SIGTERM.");
  CLI::Option* password = AddDvrOptions(*live, command->options.dvr);
  live->add_option("--one-channel", o.oneChannel, "transfer channel N (1-16) only")
      ->option_text("N")
      ->check(CLI::Range(1, 16));
  AddStreamOptions(*live, o, command->standard);
  live->add_flag("--json", command->json,
                 "print the report as one JSON object (with an \"error\" member on failure)")
      ->disable_flag_override();
  live->footer(ExitCodesHelp({kExitDone, kExitUsage, kExitConnectFailed, kExitLogonRefused,
                              kExitBackup, kExitAvFailed, kExitEndedEarly, kExitNoLogonReply,
                              kExitAvSilence, kExitCommandClosed}));
  live->callback([command, password, &run] {
    CheckDvrOptions(password);
    command->options.standard = StandardNamed(command->standard);
    run = [command] { return RunLive(*command); };
  });
}

}  // namespace tessaly::cli
