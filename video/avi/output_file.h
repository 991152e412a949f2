// How an export's files are made and unmade: camera footage is created owner-only, and a file
// that did not come out whole is removed.
#pragma once

#include <string>

namespace tessaly::video {

// Creates (or empties) `path` for writing with mode 0600, or tighter by the umask; the
// descriptor, or -1.
int CreateOwnerOnly(const std::string& path);

// Removes `path` when it is a regular file (an output name may be a device).
void RemoveRegularFile(const std::string& path);

}  // namespace tessaly::video
