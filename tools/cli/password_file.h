// The DVR password of a headless run: the first line of a file, never the command line.
#pragma once

#include <string>

namespace tessaly::cli {

// The first line of the file, without its line end.  False when the file cannot be read or its
// first line is longer than any password (a file named by mistake, a device that never ends a
// line), so that nothing unbounded is read.  A pipe works: --password-file /dev/stdin.
bool ReadPasswordFile(const std::string& path, std::string* password);

// Overwrites the text's bytes before it is freed.
void Wipe(std::string& text);

}  // namespace tessaly::cli
