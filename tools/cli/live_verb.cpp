// `tessaly-cli live`: its options, and the report of a run as text or as one JSON object.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "decode_trouble.h"
#include "dvr_options.h"
#include "exit_codes.h"
#include "json_output.h"
#include "live_session.h"
#include "verbs.h"

namespace tessaly::cli {

namespace {

struct LiveCommand {
  LiveOptions options;
  std::string standard = "auto";
  bool json = false;
};

// Up to a year: enough for any unattended run, small enough for the steady clock.
const CLI::Validator kDuration(
    [](std::string& text) -> std::string {
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(value) || value <= 0 ||
          value > 366.0 * 24 * 3600) {
        return "a duration above 0 and up to a year, not " + text;
      }
      return {};
    },
    "SECONDS");

const CLI::Validator kNotEmpty(
    [](std::string& text) -> std::string { return text.empty() ? "needs a folder" : ""; }, "DIR");

video::VideoStandard StandardNamed(const std::string& name) {
  if (name == "ntsc") return video::VideoStandard::kNtsc;
  if (name == "pal") return video::VideoStandard::kPal;
  return video::VideoStandard::kAuto;
}

bool Reported(const LiveChannel& channel) {
  return channel.counts.received != 0 || channel.counts.decoded != 0;
}

void PrintJsonReport(const LiveCommand& command, const LiveResult& result) {
  Json report;
  if (result.loggedOn) {
    Json channels = Json::array();
    for (std::size_t ch = 0; ch < result.channels.size(); ++ch) {
      const LiveChannel& channel = result.channels[ch];
      if (!Reported(channel)) continue;
      const ChannelCounts& c = channel.counts;
      Json item;
      item["channel"] = static_cast<int>(ch) + 1;
      item["received"] = c.received;
      item["decoded"] = c.decoded;
      item["dropped"] = c.dropped;
      item["lastTime"] = c.lastTimeText;
      item["width"] = c.width;
      item["height"] = c.height;
      const video::DecodeTrouble& t = channel.trouble;
      if (t.failed > 0) {
        Json trouble;
        trouble["reason"] = video::DisplayResultText(t.lastFailure);
        trouble["failed"] = t.failed;
        trouble["message"] = DecodeTroubleLine(static_cast<int>(ch), t, command.options.standard);
        item["trouble"] = std::move(trouble);
      }
      channels.push_back(std::move(item));
    }
    report["channels"] = result.channelCount;
    report["disks"] = result.disks;
    report["decoded"] = result.decodedTotal;
    report["perChannel"] = std::move(channels);
    if (!command.options.recordDir.empty()) report["recordFiles"] = result.recordFiles;
  }
  if (result.exitCode != kExitDone) {
    report["error"] = ErrorMember(result.exitCode, result.errorMessage);
  }
  PrintJson(report);
}

void PrintTextReport(const LiveResult& result) {
  // Without a logon there is nothing to report beyond the message already given.
  if (!result.loggedOn) return;
  std::printf("DVR channels: %d\n", result.channelCount);
  std::printf("DVR disks: %d\n", result.disks);
  std::printf("Decoded records: %lld\n", static_cast<long long>(result.decodedTotal));
  std::printf("Channel  Received   Decoded   Dropped  Last time            Picture\n");
  for (std::size_t ch = 0; ch < result.channels.size(); ++ch) {
    if (!Reported(result.channels[ch])) continue;
    const ChannelCounts& c = result.channels[ch].counts;
    std::printf("     %02d  %8lld  %8lld  %8lld  %-19s  %dx%d\n", static_cast<int>(ch) + 1,
                static_cast<long long>(c.received), static_cast<long long>(c.decoded),
                static_cast<long long>(c.dropped), c.lastTimeText.c_str(), c.width, c.height);
  }
  for (const std::string& file : result.recordFiles) std::printf("Recorded to: %s\n", file.c_str());
}

int RunLive(const LiveCommand& command) {
  const LiveResult result = RunLiveSession(command.options);
  if (command.json) {
    PrintJsonReport(command, result);
  } else {
    PrintTextReport(result);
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
  live->add_option("--frames", o.frames, "stop after N decoded records in total")
      ->option_text("N")
      ->check(CLI::Range(1L, 1000000000L));
  live->add_option("--seconds", o.seconds, "stop after S seconds")
      ->option_text("S")
      ->check(kDuration);
  live->add_option("--record", o.recordDir, "record the stream to .dvr files in DIR")
      ->option_text("DIR")
      ->check(kNotEmpty);
  live->add_option("--standard", command->standard,
                   "video standard of the pictures (default auto: the first picture decides)")
      ->option_text("ntsc|pal|auto")
      ->check(CLI::IsMember({"ntsc", "pal", "auto"}));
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
