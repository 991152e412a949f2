// `tessaly-cli info FILE.dvr`: indexes a recording with the shared .dvr reader and describes it.
#pragma once

#include "cli_options.h"

namespace tessaly::cli {

int RunInfo(const InfoOptions& options);

}  // namespace tessaly::cli
