// The manifests of tessaly-cli's export and scan: each file with its size and SHA-256, written
// whole, so that a copy handed on can be shown to be unaltered.
#pragma once

#include <string>
#include <vector>

#include "json_output.h"

namespace tessaly::cli {

// Each file as {"file", "bytes", "sha256"}; false when one cannot be read.
bool DigestFiles(const std::vector<std::string>& files, Json& out);
// The text, written to a temporary name that takes `path` once complete; false (and nothing
// left) when it cannot be.
bool WriteManifest(const std::string& path, const std::string& text);

}  // namespace tessaly::cli
