// The profile file and Time.ini, read and written with the semantics of the platform's
// profile functions: names without regard to case, a lenient integer parse, bounded strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/ini_file.h"

namespace tessaly::config {

// Longest string a profile read returns, in characters (UTF-8 code points).
constexpr std::size_t kMaxProfileStringChars = 4096;
// Longest string a Time.ini read returns, in characters.
constexpr std::size_t kMaxTimeIniStringChars = 255;

// The profile service's integer parse: the leading decimal digits of the text after leading
// blanks. Text that does not start with a digit and any negative number read as 0; a number
// too large for int reads as the largest int.
int ParseProfileInt(std::string_view text);

// Cuts text after maxChars UTF-8 code points (never inside a code point).
std::string TruncateChars(std::string_view text, std::size_t maxChars);

// The profile file. Every read sees the file as it is on disk (it is re-read when it changed
// since the last access); every write replaces the file atomically. Not thread-safe: the
// shell uses it from the GUI thread only.
class ProfileStore {
 public:
  // Groups writes: while one is alive, writes change the document in memory only and reads
  // see them; the outermost one replaces the file once when it ends. A session of fifteen
  // keys, or a removal that moves up to 24 sessions, then costs one file replacement (one
  // fsync) instead of one per key, and a crash in between leaves the old file whole.
  class Batch {
   public:
    explicit Batch(ProfileStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    ProfileStore& store_;
  };

  explicit ProfileStore(std::string path);

  const std::string& Path() const { return path_; }

  int GetProfileInt(std::string_view section, std::string_view key, int defaultValue);
  // At most kMaxProfileStringChars characters; the default when the key is absent.
  std::string GetProfileString(std::string_view section, std::string_view key,
                               std::string_view defaultValue = {});
  // Writes the signed decimal text of value. 1 on success, 0 when the file could not be
  // written or exists but could not be read (it is then left untouched).
  int WriteProfileInt(std::string_view section, std::string_view key, int value);
  int WriteProfileString(std::string_view section, std::string_view key, std::string_view text);

 private:
  void Refresh();
  // Replaces the file with the document; 1 on success, 0 on failure.
  int Flush();
  void TakeStamp();

  std::string path_;
  IniFile ini_;
  // Identity of the file content last loaded; a change on disk triggers a reload.
  bool loaded_ = false;
  bool rejected_ = false;  // the file exists but was refused: reads give defaults, writes fail
  long long stampSize_ = -1;
  long long stampMtimeNs_ = -1;
  unsigned long long stampInode_ = 0;
  int batchDepth_ = 0;
  bool pending_ = false;  // the document holds writes the file does not have yet
};

// Time.ini: read-only, a path and a few lookups.
class TimeIniReader {
 public:
  // True when path names an existing file that is not a directory; the file is read then.
  bool SetPath(const std::string& path);
  // True when section holds at least one key.
  bool HasSection(std::string_view section) const;
  // At most kMaxTimeIniStringChars characters; the default when the key is absent.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue = {}) const;

 private:
  std::string path_;
  IniFile ini_;
};

}  // namespace tessaly::config
