// `tessaly-cli info FILE.dvr`: indexes a recording with the shared .dvr reader and describes it.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "exit_codes.h"
#include "json_output.h"
#include "media/dvr_file_reader.h"
#include "verbs.h"
#include "video/frame_decoder.h"

namespace tessaly::cli {

namespace {

struct InfoCommand {
  std::string file;
  bool json = false;
};

void PrintText(const std::string& file, const media::DvrFileSummary& s) {
  std::printf("File: %s\n", file.c_str());
  std::printf("Bytes: %lld\n", static_cast<long long>(s.fileBytes));
  std::printf("Records: %lld\n", static_cast<long long>(s.records));
  for (int ch = 0; ch < media::kDvrChannels; ++ch) {
    if (s.recordsPerChannel[ch] == 0) continue;
    std::printf("  Channel %02d: %lld\n", ch + 1, static_cast<long long>(s.recordsPerChannel[ch]));
  }
  std::printf("First time: %s\n", s.firstTimeText.c_str());
  std::printf("Last time: %s\n", s.lastTimeText.c_str());
  std::printf("Bytes before first marker: %lld\n",
              static_cast<long long>(s.bytesBeforeFirstMarker));
  std::printf("Bytes skipped: %lld\n", static_cast<long long>(s.bytesSkipped));
  std::printf("Last record cut short: %s\n", s.lastRecordCut ? "yes" : "no");
}

Json JsonSummary(const std::string& file, const media::DvrFileSummary& s) {
  Json channels = Json::array();
  for (int ch = 0; ch < media::kDvrChannels; ++ch) {
    if (s.recordsPerChannel[ch] == 0) continue;
    Json item;
    item["channel"] = ch + 1;
    item["records"] = s.recordsPerChannel[ch];
    channels.push_back(std::move(item));
  }
  Json summary;
  summary["file"] = file;
  summary["bytes"] = s.fileBytes;
  summary["records"] = s.records;
  summary["channels"] = std::move(channels);
  summary["firstTime"] = s.firstTimeText;
  summary["lastTime"] = s.lastTimeText;
  summary["bytesBeforeFirstMarker"] = s.bytesBeforeFirstMarker;
  summary["bytesSkipped"] = s.bytesSkipped;
  summary["lastRecordCut"] = s.lastRecordCut;
  summary["readError"] = s.readError;
  return summary;
}

int RunInfo(const InfoCommand& command) {
  auto source = media::DvrFileSource::Open(command.file);
  if (source == nullptr) {
    const char* text = "Can not open file!";
    std::fprintf(stderr, "%s\n", text);
    if (command.json) {
      Json failure;
      failure["file"] = command.file;
      failure["error"] = ErrorMember(kExitUsage, text);
      PrintJson(failure);
    }
    return kExitUsage;
  }
  video::FrameDecoder parser;
  const media::DvrFileSummary s = media::DvrFileReader(parser).Index(*source);
  const char* readError = "Read error: the report covers the file up to it.";
  if (s.readError) std::fprintf(stderr, "%s\n", readError);
  if (command.json) {
    Json summary = JsonSummary(command.file, s);
    if (s.readError) summary["error"] = ErrorMember(kExitUsage, readError);
    PrintJson(summary);
  } else {
    PrintText(command.file, s);
  }
  return s.readError ? kExitUsage : kExitDone;
}

}  // namespace

void AddInfoVerb(CLI::App& app, VerbRun& run) {
  auto command = std::make_shared<InfoCommand>();
  CLI::App* info = app.add_subcommand(
      "info",
      "Indexes a .dvr recording and prints its records, the records per channel, the first and "
      "last time texts, the bytes skipped before the first sync marker and whether the last "
      "record is cut short.");
  info->add_option("file", command->file, "the .dvr recording")
      ->option_text("FILE.dvr")
      ->required();
  info->add_flag("--json", command->json,
                 "print the summary as one JSON object (with an \"error\" member on failure)")
      ->disable_flag_override();
  info->footer(ExitCodesHelp({kExitDone, kExitUsage}));
  info->callback([command, &run] { run = [command] { return RunInfo(*command); }; });
}

}  // namespace tessaly::cli
