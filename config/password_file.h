// A DVR password kept in a file (never on a command line): the first line of the file.  The file
// must be private to its owner, as ssh requires of its keys: a regular file that its group or
// other users can read is refused, with the command that mends it.
#pragma once

#include <string>

namespace tessaly::config {

enum class PasswordFileStatus {
  kRead,
  kCannotOpen,   // missing, unreadable, or not openable without waiting
  kTooOpen,      // a regular file readable by its group or by others
  kLineTooLong,  // no line end within any password's length (a file named by mistake, a device)
  kReadError,
};

// The longest first line read; a longer one is refused rather than read without end.
inline constexpr std::size_t kMaxPasswordLineBytes = 256;

// The first line of the file, without its line end, into `password`.  Pipes and devices are read
// as they are (--password-file /dev/stdin); only regular files have their permissions checked,
// on the file opened, not on its name.  On a failure `password` is untouched.
PasswordFileStatus ReadPasswordFile(const std::string& path, std::string* password);

// What the operator is told about a failure: what is wrong with `path` and, for a file others
// can read, how to mend it.
std::string PasswordFileMessage(PasswordFileStatus status, const std::string& path);

// Overwrites the text's bytes before it is freed.
void Wipe(std::string& text);

}  // namespace tessaly::config
