// What the verbs that receive a DVR's stream (`live`, `play`) share: their stop, recording and
// picture options, and the report of a run, per channel the records received, decoded and
// dropped and the last picture's time and size, as text or as a JSON object.
#pragma once

#include <string>

#include "json_output.h"
#include "live_session.h"

namespace CLI {
class App;
}

namespace tessaly::cli {

// --frames, --seconds, --record and --standard into `options`, the standard's name into
// `standard` (StandardNamed turns it into the option's value once parsed).
void AddStreamOptions(CLI::App& verb, LiveOptions& options, std::string& standard);
video::VideoStandard StandardNamed(const std::string& name);

// The report's members ("channels", "disks", "decoded", "perChannel", "recordFiles" when
// recording); without a logon only "error".  "error" on failure.  `options` are the run's.
Json LiveReportJson(const LiveOptions& options, const LiveResult& result);
// The report as text on standard output; nothing without a logon (the message said it all).
void PrintLiveTextReport(const LiveResult& result);

}  // namespace tessaly::cli
