// `tessaly-cli scan SOURCE`: reads a DVR's own disk (or its image, or a backup CD-ROM) from end
// to end, read-only, without pacing; writes the frames to .dvr files as the window's disk
// recorder does and the audio to a WAV file, and reports what the disk holds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "exit_codes.h"
#include "json_output.h"
#include "manifest.h"
#include "media/headless_scan.h"
#include "media/local_recorder.h"
#include "verbs.h"

namespace tessaly::cli {

namespace {

struct ScanCommand {
  media::HeadlessScanOptions scan;
  std::string recordDir;  // empty: no .dvr files
  std::string manifest;   // empty: none
  bool json = false;
};

// A failing write of the recording, told by the recorder.
class RecordWatch final : public media::RecorderObserver {
 public:
  void ShowMessage(const media::RecorderMessage& message) override { failed_ = message.text; }
  void RecordingStopped(const media::RecorderMessage& message) override { failed_ = message.text; }
  const std::string& Failed() const { return failed_; }

 private:
  std::string failed_;
};

const char* EndText(media::ScanEnd end) {
  switch (end) {
    case media::ScanEnd::kStopped:
      return "stopped";
    case media::ScanEnd::kEndOfDisk:
      return "end of disk";
    case media::ScanEnd::kNoRecording:
      return "no recording";
    case media::ScanEnd::kNotFound:
      return "no record start";
    case media::ScanEnd::kReadError:
      return "read error";
  }
  return "";
}

Json Report(const ScanCommand& command, const media::HeadlessScanReport& r,
            const std::vector<std::string>& files) {
  Json channels = Json::array();
  for (std::size_t ch = 0; ch < r.framesPerChannel.size(); ++ch) {
    if (r.framesPerChannel[ch] == 0) continue;
    Json channel;
    channel["channel"] = static_cast<int>(ch) + 1;
    channel["frames"] = r.framesPerChannel[ch];
    channels.push_back(std::move(channel));
  }
  Json report;
  report["source"] = command.scan.source;
  report["cdrom"] = command.scan.cdrom;
  report["end"] = EndText(r.end);
  report["frames"] = r.counts.frames;
  report["perChannel"] = std::move(channels);
  report["firstTime"] = r.firstTime;
  report["lastTime"] = r.lastTime;
  report["tagged"] = r.counts.tagged;
  report["skipped"] = r.counts.skipped;
  report["readErrors"] = r.counts.readErrors;
  if (!command.recordDir.empty()) report["notRecorded"] = r.counts.notRecorded;
  report["audioBlocks"] = r.counts.audioBlocks;
  report["audioSamples"] = r.audioSamples;
  report["bytesRead"] = r.bytesRead;
  report["seconds"] = r.seconds;
  report["recordFiles"] = files;
  if (!command.scan.wavPath.empty() && r.audioWritten) report["audioFile"] = command.scan.wavPath;
  return report;
}

void PrintText(const Json& report) {
  std::printf("Source: %s\n", report["source"].get<std::string>().c_str());
  std::printf("Ended: %s\n", report["end"].get<std::string>().c_str());
  std::printf("Frames: %llu\n",
              static_cast<unsigned long long>(report["frames"].get<std::uint64_t>()));
  for (const Json& channel : report["perChannel"]) {
    std::printf("  Channel %02d: %llu\n", channel["channel"].get<int>(),
                static_cast<unsigned long long>(channel["frames"].get<std::uint64_t>()));
  }
  std::printf("First time: %s\n", report["firstTime"].get<std::string>().c_str());
  std::printf("Last time: %s\n", report["lastTime"].get<std::string>().c_str());
  std::printf("Tagged: %llu, skipped: %llu, read errors: %llu\n",
              static_cast<unsigned long long>(report["tagged"].get<std::uint64_t>()),
              static_cast<unsigned long long>(report["skipped"].get<std::uint64_t>()),
              static_cast<unsigned long long>(report["readErrors"].get<std::uint64_t>()));
  for (const Json& file : report["recordFiles"]) {
    std::printf("Recorded to: %s\n", file.get<std::string>().c_str());
  }
  if (report.contains("notRecorded")) {
    std::printf("Not recorded: %llu\n",
                static_cast<unsigned long long>(report["notRecorded"].get<std::uint64_t>()));
  }
  if (report.contains("audioFile")) {
    std::printf("Audio: %s\n", report["audioFile"].get<std::string>().c_str());
  }
}

int Fail(const ScanCommand& command, ExitCode code, const std::string& message, Json report) {
  std::fprintf(stderr, "tessaly-cli scan: %s\n", message.c_str());
  if (command.json) {
    report["error"] = ErrorMember(code, message);
    PrintJson(report);
  }
  return code;
}

int RunScan(ScanCommand command) {
  media::LocalRecorder recorder;
  RecordWatch watch;
  recorder.SetObserver(&watch);
  if (!command.recordDir.empty()) {
    recorder.SetFolder(command.recordDir);
    if (!recorder.Toggle(media::RecordAction::kStart)) {
      return Fail(command, kExitScanOutput, command.recordDir + ": " + watch.Failed(),
                  Json::object());
    }
    command.scan.recorder = &recorder;
  }
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  bool shown = false;
  command.scan.progress = [&](const media::HeadlessScanProgress& p) {
    if (!terminal) return;
    const double megabytes = static_cast<double>(p.bytesRead) / 1e6;
    std::fprintf(stderr, "\rScanning: %lld of %lld, %llu frames, %.1f MB/s ",
                 static_cast<long long>(p.position), static_cast<long long>(p.units),
                 static_cast<unsigned long long>(p.frames),
                 p.seconds > 0 ? megabytes / p.seconds : 0.0);
    shown = true;
  };
  const media::HeadlessScanReport result = media::RunHeadlessScan(command.scan);
  if (shown) std::fputc('\n', stderr);
  recorder.Toggle(media::RecordAction::kStop);
  std::vector<std::string> files;
  if (!command.recordDir.empty()) files = recorder.RecordingFiles();
  Json report = Report(command, result, files);
  if (result.counts.notRecorded > 0) {
    // The frames are on the disk but no .dvr record can hold them: the copy is short of them.
    std::fprintf(stderr,
                 "tessaly-cli scan: %llu frame(s) longer than a .dvr record holds (65,536 payload "
                 "bytes) were not recorded\n",
                 static_cast<unsigned long long>(result.counts.notRecorded));
  }

  if (!result.opened) return Fail(command, kExitScanSource, result.error, std::move(report));
  if (!watch.Failed().empty()) {
    return Fail(command, kExitScanOutput, watch.Failed(), std::move(report));
  }
  if (!result.error.empty()) return Fail(command, kExitScanOutput, result.error, std::move(report));
  if (!command.manifest.empty()) {
    std::vector<std::string> outputs = files;
    if (result.audioWritten) outputs.push_back(command.scan.wavPath);
    Json sources;
    Json written;
    bool ok = DigestFiles({command.scan.source}, sources) && DigestFiles(outputs, written);
    if (ok) {
      Json manifest;
      manifest["source"] = std::move(sources);
      manifest["from"] = command.scan.from;
      manifest["frames"] = result.counts.frames;
      manifest["notRecorded"] = result.counts.notRecorded;
      manifest["firstTime"] = result.firstTime;
      manifest["lastTime"] = result.lastTime;
      manifest["outputs"] = std::move(written);
      ok = WriteManifest(command.manifest, manifest.dump());
    }
    if (!ok) {
      return Fail(command, kExitScanOutput, command.manifest + ": the manifest cannot be written",
                  std::move(report));
    }
    report["manifest"] = command.manifest;
  }
  if (result.end == media::ScanEnd::kReadError) {
    return Fail(command, kExitScanSource,
                "a sector could not be read at " + std::to_string(result.failedAt),
                std::move(report));
  }
  if (result.counts.frames == 0 &&
      (result.end == media::ScanEnd::kNoRecording || result.end == media::ScanEnd::kNotFound)) {
    return Fail(command, kExitScanNoRecording, "the disk holds no recording", std::move(report));
  }
  if (command.json) {
    PrintJson(report);
  } else {
    PrintText(report);
  }
  return kExitDone;
}

}  // namespace

void AddScanVerb(CLI::App& app, VerbRun& run) {
  auto command = std::make_shared<ScanCommand>();
  CLI::App* verb = app.add_subcommand(
      "scan",
      "Reads a DVR's own hard disk, its image, or a backup CD-ROM (image) from end to end, "
      "read-only: writes every frame to .dvr files and the audio to a WAV file, shows progress on "
      "a terminal and reports frames per channel, the first and last times, tagged and skipped "
      "sectors and read errors.");
  verb->add_option("source", command->scan.source, "a device node or an image file")
      ->option_text("SOURCE")
      ->required();
  verb->add_flag("--cdrom", command->scan.cdrom,
                 "the source is a backup CD-ROM (2048-byte blocks)");
  verb->add_option("--from", command->scan.from,
                   "first sector (block) to read; default the start of the recording area")
      ->option_text("LBA")
      ->check(CLI::Range(std::int64_t{0}, std::int64_t{1} << 40));
  verb->add_option("--record", command->recordDir,
                   "write the frames to .dvr files in DIR (a new file after 1,024,000,000 bytes); "
                   "a frame longer than a .dvr record holds (65,536 payload bytes) is left out "
                   "and counted as not recorded")
      ->option_text("DIR");
  verb->add_option("--audio", command->scan.wavPath, "write the disk's audio to FILE.wav")
      ->option_text("FILE.wav");
  verb->add_option("--frames", command->scan.maxFrames, "stop after N frames")
      ->option_text("N")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40));
  verb->add_option("--manifest", command->manifest,
                   "write the SHA-256 of the source and of every file written to FILE")
      ->option_text("FILE");
  verb->add_flag("--json", command->json,
                 "print the report as one JSON object (with an \"error\" member on failure)")
      ->disable_flag_override();
  verb->footer(ExitCodesHelp(
      {kExitDone, kExitUsage, kExitScanSource, kExitScanNoRecording, kExitScanOutput}));
  verb->callback([command, &run] { run = [command] { return RunScan(*command); }; });
}

}  // namespace tessaly::cli
