// `tessaly-cli export`: one channel of .dvr recordings as files to hand on (AVI as the window
// exports, H.264 MP4, or the records' own JPEGs in Matroska), on the same export engine.
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "exit_codes.h"
#include "export_command.h"
#include "verbs.h"

namespace tessaly::cli {

void AddExportVerb(CLI::App& app, VerbRun& run) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* verb = app.add_subcommand(
      "export",
      "Exports one channel of .dvr recordings: avi as the window's AVI export (Microsoft Video-1 "
      "unless --codec names another), mp4 (H.264 at the records' times), or mkv-mjpeg (the "
      "records' own JPEG pictures, unchanged: the evidence copy). Shows progress on a terminal.");
  verb->add_option("files", options->inputs, ".dvr files, exported in this order")
      ->option_text("FILE.dvr...")
      ->required();
  verb->add_option("--channel", options->channel, "the camera to export (1-16)")
      ->option_text("N REQUIRED")
      ->required()
      ->check(CLI::Range(1, 16));
  verb->add_option("--from", options->from, "first record time, YYYY-MM-DD HH:MM:SS (included)")
      ->option_text("TIME");
  verb->add_option("--to", options->to, "last record time, YYYY-MM-DD HH:MM:SS (included)")
      ->option_text("TIME");
  verb->add_option("--format", options->format, "file format (default avi)")
      ->option_text("avi|mp4|mkv-mjpeg")
      ->check(CLI::IsMember({"avi", "mp4", "mkv-mjpeg"}));
  verb->add_option("--codec", options->codec, "avi: the video encoder (default msvideo1)")
      ->option_text("NAME");
  verb->add_flag("--caption,!--no-caption", options->caption,
                 "stamp the camera title and time into each picture (avi, mp4; default on)");
  verb->add_option("--out", options->out,
                   "avi: base name of the files (NAME_CH-nn-seq.avi); mp4, mkv-mjpeg: the file "
                   "(default beside the first input)")
      ->option_text("FILE");
  verb->add_option("--manifest", options->manifest,
                   "write the SHA-256 of every input and output and the record range to FILE")
      ->option_text("FILE");
  verb->add_flag("--json", options->json,
                 "print the result as one JSON object (with an \"error\" member on failure)")
      ->disable_flag_override();
  verb->footer(ExitCodesHelp({kExitDone, kExitUsage, kExitExportInput, kExitExportNoRecords,
                              kExitExportCodec, kExitExportOutput, kExitExportManifest}));
  verb->callback([options, &run] { run = [options] { return RunExport(*options); }; });
}

}  // namespace tessaly::cli
