#include "export_command.h"

#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "exit_codes.h"
#include "json_output.h"
#include "manifest.h"
#include "media/export/dvr_export.h"
#include "media/export/sha256.h"

namespace tessaly::cli {
namespace {

// Between two progress lines on a terminal.
constexpr auto kProgressPeriod = std::chrono::milliseconds(250);

// Captions are drawn with the toolkit's fonts, which need a GUI application; the offscreen
// platform needs no display.
std::unique_ptr<QGuiApplication> EnsureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "tessaly-cli";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

bool ParseFormat(const std::string& text, media::ExportFormat& format) {
  if (text == "avi") {
    format = media::ExportFormat::kAvi;
  } else if (text == "mp4") {
    format = media::ExportFormat::kMp4;
  } else if (text == "mkv-mjpeg") {
    format = media::ExportFormat::kMkvMjpeg;
  } else {
    return false;
  }
  return true;
}

// Beside the first input: "<input without .dvr>" for AVI (its files get the channel and
// sequence), "<input without .dvr>_CH-<nn>.mp4" or ".mkv" otherwise.
std::string DefaultOutput(const ExportOptions& options, media::ExportFormat format) {
  std::filesystem::path base(options.inputs.front());
  if (base.extension() == ".dvr") base.replace_extension();
  if (format == media::ExportFormat::kAvi) return base.string();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_CH-%02d%s", options.channel,
                format == media::ExportFormat::kMp4 ? ".mp4" : ".mkv");
  return base.string() + suffix;
}

int ExitCodeOf(media::ExportStatus status) {
  switch (status) {
    case media::ExportStatus::kDone:
      return kExitDone;
    case media::ExportStatus::kInputFailed:
      return kExitExportInput;
    case media::ExportStatus::kNoRecords:
      return kExitExportNoRecords;
    case media::ExportStatus::kUnknownCodec:
      return kExitExportCodec;
    case media::ExportStatus::kOutputFailed:
      return kExitExportOutput;
  }
  return kExitExportOutput;
}

Json Place(const media::RecordPlace& place) {
  Json json;
  json["file"] = place.file;
  json["headerOffset"] = place.headerOffset;
  json["time"] = place.timeText;
  return json;
}

// A wrong option: the message on standard error and, with --json, as the one object.
int Refuse(const ExportOptions& options, const std::string& message) {
  std::fprintf(stderr, "tessaly-cli export: %s\n", message.c_str());
  if (options.json) {
    Json failure;
    failure["error"] = ErrorMember(kExitUsage, message);
    PrintJson(failure);
  }
  return kExitUsage;
}

class ProgressLine {
 public:
  ProgressLine() : terminal_(::isatty(STDERR_FILENO) == 1) {}
  void Show(const media::ExportProgress& p) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (p.records < p.totalRecords && now - last_ < kProgressPeriod) return;
    last_ = now;
    std::fprintf(stderr, "\rExporting: %lld of %lld records, %3.0f %%, %.1f MB/s ",
                 static_cast<long long>(p.records), static_cast<long long>(p.totalRecords),
                 p.percent, p.megabytesPerSecond);
    shown_ = true;
  }
  void End() {
    if (shown_) std::fputc('\n', stderr);
  }

 private:
  bool terminal_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

int RunExport(const ExportOptions& options) {
  media::ExportRequest request;
  if (options.inputs.empty()) return Refuse(options, "no .dvr file given.");
  if (options.channel < 1 || options.channel > 16) {
    return Refuse(options, "--channel must be 1 to 16.");
  }
  if (!ParseFormat(options.format, request.format)) {
    return Refuse(options, "unknown --format " + options.format + " (avi, mp4 or mkv-mjpeg).");
  }
  if (!options.codec.empty() && request.format != media::ExportFormat::kAvi) {
    return Refuse(options, "--codec applies to --format avi only.");
  }
  for (const auto& [text, field] :
       {std::pair{&options.from, &request.fromTime}, std::pair{&options.to, &request.toTime}}) {
    if (text->empty()) continue;
    *field = media::NormalizeRecordTime(*text);
    if (field->empty()) return Refuse(options, *text + " is no time (YYYY-MM-DD HH:MM:SS).");
  }
  if (options.aviFrame < 1 || options.aviFrame > 30) {
    return Refuse(options, "the frame rate must be 1 to 30.");
  }

  request.inputs = options.inputs;
  request.channel = options.channel - 1;
  request.encoder = options.codec;
  request.caption = options.caption;
  request.output = options.out.empty() ? DefaultOutput(options, request.format) : options.out;
  request.settings.frame = options.aviFrame;
  request.settings.fullSize = options.fullSize;
  ProgressLine progress;
  request.progress = [&progress](const media::ExportProgress& p) { progress.Show(p); };

  const auto app = EnsureGuiApplication();
  const media::ExportResult result = media::ExportRecords(request);
  progress.End();
  if (result.status != media::ExportStatus::kDone) {
    std::fprintf(stderr, "tessaly-cli export: %s\n", result.message.c_str());
    if (options.json) {
      Json failure;
      failure["format"] = options.format;
      failure["channel"] = options.channel;
      failure["error"] = ErrorMember(ExitCodeOf(result.status), result.message);
      PrintJson(failure);
    }
    return ExitCodeOf(result.status);
  }

  Json report;
  report["format"] = options.format;
  report["channel"] = options.channel;
  report["records"] = result.records;
  report["first"] = Place(result.first);
  report["last"] = Place(result.last);
  report["outputs"] = result.outputs;

  int exitCode = kExitDone;
  if (!options.manifest.empty()) {
    Json inputDigests;
    Json outputDigests;
    bool ok =
        DigestFiles(options.inputs, inputDigests) && DigestFiles(result.outputs, outputDigests);
    if (ok) {
      Json manifest;
      manifest["format"] = options.format;
      manifest["channel"] = options.channel;
      manifest["from"] = request.fromTime;
      manifest["to"] = request.toTime;
      manifest["records"] = result.records;
      manifest["first"] = Place(result.first);
      manifest["last"] = Place(result.last);
      manifest["inputs"] = std::move(inputDigests);
      manifest["outputs"] = std::move(outputDigests);
      ok = WriteManifest(options.manifest, manifest.dump());
    }
    if (!ok) {
      std::fprintf(stderr, "tessaly-cli export: can not write the manifest %s\n",
                   options.manifest.c_str());
      exitCode = kExitExportManifest;
    }
    report["manifest"] = ok ? options.manifest : std::string();
    if (!ok) {
      report["error"] = ErrorMember(exitCode, "can not write the manifest " + options.manifest);
    }
  }

  if (options.json) {
    PrintJson(report);
  } else {
    std::printf("Exported %lld records of channel %02d (%s to %s):\n",
                static_cast<long long>(result.records), options.channel,
                result.first.timeText.c_str(), result.last.timeText.c_str());
    for (const std::string& file : result.outputs) std::printf("  %s\n", file.c_str());
  }
  return exitCode;
}

}  // namespace tessaly::cli
