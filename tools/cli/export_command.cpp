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

#include "cli_options.h"
#include "json_text.h"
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

JsonObject Place(const media::RecordPlace& place) {
  return JsonObject()
      .Add("file", place.file)
      .Add("headerOffset", place.headerOffset)
      .Add("time", place.timeText);
}

// Each file with its size and SHA-256; false when one cannot be read.
bool DigestFiles(const std::vector<std::string>& files, JsonArray& out) {
  for (const std::string& file : files) {
    const auto digest = media::Sha256OfFile(file);
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    if (!digest || error) return false;
    out.Add(JsonObject()
                .Add("file", file)
                .Add("bytes", static_cast<std::int64_t>(bytes))
                .Add("sha256", *digest));
  }
  return true;
}

// The manifest, written whole: to a temporary file that takes the name once complete.
bool WriteManifest(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text << '\n';
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(part, path, error);
  if (error) std::filesystem::remove(part, error);
  return !error;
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
  if (options.inputs.empty()) {
    std::fprintf(stderr, "tessaly-cli export: no .dvr file given.\n");
    return kExitUsage;
  }
  if (options.channel < 1 || options.channel > 16) {
    std::fprintf(stderr, "tessaly-cli export: --channel must be 1 to 16.\n");
    return kExitUsage;
  }
  if (!ParseFormat(options.format, request.format)) {
    std::fprintf(stderr, "tessaly-cli export: unknown --format %s (avi, mp4 or mkv-mjpeg).\n",
                 options.format.c_str());
    return kExitUsage;
  }
  if (!options.codec.empty() && request.format != media::ExportFormat::kAvi) {
    std::fprintf(stderr, "tessaly-cli export: --codec applies to --format avi only.\n");
    return kExitUsage;
  }
  for (const auto& [text, field] :
       {std::pair{&options.from, &request.fromTime}, std::pair{&options.to, &request.toTime}}) {
    if (text->empty()) continue;
    *field = media::NormalizeRecordTime(*text);
    if (field->empty()) {
      std::fprintf(stderr, "tessaly-cli export: %s is no time (YYYY-MM-DD HH:MM:SS).\n",
                   text->c_str());
      return kExitUsage;
    }
  }
  if (options.aviFrame < 1 || options.aviFrame > 30) {
    std::fprintf(stderr, "tessaly-cli export: the frame rate must be 1 to 30.\n");
    return kExitUsage;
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
      std::printf("%s\n", JsonObject()
                              .Add("ok", false)
                              .Add("exitCode", ExitCodeOf(result.status))
                              .Add("error", result.message)
                              .Text()
                              .c_str());
    }
    return ExitCodeOf(result.status);
  }

  JsonArray outputs;
  for (const std::string& file : result.outputs) outputs.Add(file);
  JsonObject report;
  report.Add("ok", true)
      .Add("format", options.format)
      .Add("channel", options.channel)
      .Add("records", result.records)
      .AddRaw("first", Place(result.first).Text())
      .AddRaw("last", Place(result.last).Text())
      .AddRaw("outputs", outputs.Text());

  int exitCode = kExitDone;
  if (!options.manifest.empty()) {
    JsonArray inputDigests;
    JsonArray outputDigests;
    bool ok =
        DigestFiles(options.inputs, inputDigests) && DigestFiles(result.outputs, outputDigests);
    if (ok) {
      const std::string manifest = JsonObject()
                                       .Add("format", options.format)
                                       .Add("channel", options.channel)
                                       .Add("from", request.fromTime)
                                       .Add("to", request.toTime)
                                       .Add("records", result.records)
                                       .AddRaw("first", Place(result.first).Text())
                                       .AddRaw("last", Place(result.last).Text())
                                       .AddRaw("inputs", inputDigests.Text())
                                       .AddRaw("outputs", outputDigests.Text())
                                       .Text();
      ok = WriteManifest(options.manifest, manifest);
    }
    if (!ok) {
      std::fprintf(stderr, "tessaly-cli export: can not write the manifest %s\n",
                   options.manifest.c_str());
      exitCode = kExitExportManifest;
    }
    report.Add("manifest", ok ? options.manifest : std::string());
  }

  if (options.json) {
    std::printf("%s\n", report.Text().c_str());
  } else {
    std::printf("Exported %lld records of channel %02d (%s to %s):\n",
                static_cast<long long>(result.records), options.channel,
                result.first.timeText.c_str(), result.last.timeText.c_str());
    for (const std::string& file : result.outputs) std::printf("  %s\n", file.c_str());
  }
  return exitCode;
}

}  // namespace tessaly::cli
