// `tessaly-cli live`: the GUI's session, AV receiver, frame decoder and local recorder, run
// without a window until a stop condition, then closed the way the application closes.
#pragma once

#include "cli_options.h"

namespace tessaly::cli {

// Installs the SIGINT/SIGTERM handlers for the run and removes them afterwards.
int RunLive(const LiveOptions& options);

}  // namespace tessaly::cli
