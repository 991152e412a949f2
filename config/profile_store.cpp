#include "config/profile_store.h"

#include <sys/stat.h>

#include <climits>
#include <string>

namespace tessaly::config {

int ParseProfileInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

std::string TruncateChars(std::string_view text, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Count lead bytes only; continuation bytes (10xxxxxx) belong to the previous character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == maxChars) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

ProfileStore::ProfileStore(std::string path) : path_(std::move(path)) {}

ProfileStore::Batch::Batch(ProfileStore& store) : store_(store) {
  ++store_.batchDepth_;
}

ProfileStore::Batch::~Batch() {
  if (--store_.batchDepth_ == 0 && store_.pending_) store_.Flush();
}

void ProfileStore::TakeStamp() {
  struct stat st {};
  stampSize_ = -1;
  stampMtimeNs_ = -1;
  stampInode_ = 0;
  if (::stat(path_.c_str(), &st) == 0) {
    stampSize_ = static_cast<long long>(st.st_size);
    stampMtimeNs_ = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stampInode_ = static_cast<unsigned long long>(st.st_ino);
  }
}

void ProfileStore::Refresh() {
  // Inside a batch the document holds writes the file lacks: reloading would lose them.
  if (loaded_ && batchDepth_ > 0) return;
  const long long size = stampSize_;
  const long long mtimeNs = stampMtimeNs_;
  const unsigned long long inode = stampInode_;
  TakeStamp();
  if (loaded_ && size == stampSize_ && mtimeNs == stampMtimeNs_ && inode == stampInode_) return;
  // A missing or unusable file reads as empty: every key then yields its default.
  rejected_ = ini_.LoadFile(path_) == LoadResult::kRejected;
  loaded_ = true;
}

int ProfileStore::Flush() {
  pending_ = false;
  const int ok = ini_.SaveFile(path_);
  if (ok == 1) {
    // The file now holds exactly the document: no need to parse it again on the next read.
    TakeStamp();
  } else {
    // Re-read next time so the document matches whatever the file holds.
    loaded_ = false;
  }
  return ok;
}

int ProfileStore::GetProfileInt(std::string_view section, std::string_view key, int defaultValue) {
  Refresh();
  auto value = ini_.GetValue(section, key);
  if (!value) return defaultValue;
  return ParseProfileInt(*value);
}

std::string ProfileStore::GetProfileString(std::string_view section, std::string_view key,
                                           std::string_view defaultValue) {
  Refresh();
  auto value = ini_.GetValue(section, key);
  return TruncateChars(value ? std::string_view(*value) : defaultValue, kMaxProfileStringChars);
}

int ProfileStore::WriteProfileInt(std::string_view section, std::string_view key, int value) {
  return WriteProfileString(section, key, std::to_string(value));
}

int ProfileStore::WriteProfileString(std::string_view section, std::string_view key,
                                     std::string_view text) {
  // Line breaks would split the value into lines the next read parses as other keys.
  std::string clean(text);
  for (char& c : clean) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  Refresh();
  // A file that exists but could not be read (too large, no permission) is left as it is
  // rather than replaced by a document holding only this value.
  if (rejected_) return 0;
  if (ini_.SetValue(section, key, clean) != 1) return 0;
  if (batchDepth_ > 0) {
    pending_ = true;
    return 1;
  }
  return Flush();
}

bool TimeIniReader::SetPath(const std::string& path) {
  path_ = path;
  ini_.Clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  ini_.LoadFile(path);
  return true;
}

bool TimeIniReader::HasSection(std::string_view section) const {
  return ini_.KeyCount(section) > 0;
}

std::string TimeIniReader::GetString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
  auto value = ini_.GetValue(section, key);
  return TruncateChars(value ? std::string_view(*value) : defaultValue, kMaxTimeIniStringChars);
}

}  // namespace tessaly::config
