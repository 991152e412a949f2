#include "shell/config/profile_store.h"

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

void ProfileStore::Refresh() {
  struct stat st {};
  long long size = -1;
  long long mtimeNs = -1;
  unsigned long long inode = 0;
  if (::stat(path_.c_str(), &st) == 0) {
    size = static_cast<long long>(st.st_size);
    mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    inode = static_cast<unsigned long long>(st.st_ino);
  }
  if (loaded_ && size == stampSize_ && mtimeNs == stampMtimeNs_ && inode == stampInode_) return;
  // A missing or unusable file reads as empty: every key then yields its default.
  rejected_ = ini_.LoadFile(path_) == LoadResult::kRejected;
  loaded_ = true;
  stampSize_ = size;
  stampMtimeNs_ = mtimeNs;
  stampInode_ = inode;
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
  int ok = ini_.SaveFile(path_);
  // Force a re-read next time so the document matches the file whether or not the write worked.
  loaded_ = false;
  return ok;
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
