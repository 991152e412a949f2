// The file layer under the local recorder: creating one folder, opening a .dvr file for writing,
// writing and closing it.  The recorder sees only this interface, so tests can make any step fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tessaly::media {

// One file open for writing.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Writes all `length` bytes; false when any of them could not be written (a full disk, an
  // I/O error, a removed medium).
  virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;
  // Writes `firstLength` bytes of `first`, then `secondLength` of `second` (a record's sync bytes
  // and its block); false as Write.  The system's file writes both in one call.
  virtual bool WriteTwo(const std::uint8_t* first, std::size_t firstLength,
                        const std::uint8_t* second, std::size_t secondLength) {
    return Write(first, firstLength) && Write(second, secondLength);
  }
  // Cuts the file back to its first `length` bytes: after a write that failed part-way, the
  // file ends with the last whole record.  False when the system refuses.
  virtual bool Truncate(std::int64_t length) = 0;
  // Closes the file; false when the system reports that written data was lost.  Called once.
  virtual bool Close() = 0;
};

enum class OpenMode {
  kTruncate,   // an existing file of the name is emptied ("wb")
  kCreateNew,  // fails when a file of the name exists
};

class RecordFileSystem {
 public:
  virtual ~RecordFileSystem() = default;
  // nullptr when the file cannot be opened.
  virtual std::unique_ptr<RecordFile> Open(const std::string& path, OpenMode mode) = 0;
  // Creates the folder `path`, one level only; false when it cannot be created, also when it
  // exists already.
  virtual bool MakeDirectory(const std::string& path) = 0;
  // A file or folder of the name exists.
  virtual bool Exists(const std::string& path) = 0;
};

// The machine's own file system (POSIX descriptors).  Recordings are camera footage: files are
// created owner-only (0600, or tighter by the umask), folders 0755 before the umask.
RecordFileSystem& PosixRecordFileSystem();

}  // namespace tessaly::media
