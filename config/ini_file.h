// An INI document in memory: the one place that knows the INI library. Section and key names
// compare without regard to ASCII letter case; comments and the order of sections and keys
// survive a change of one value. Files are read with a size bound and written through a
// temporary file and a rename, so a crash leaves either the old or the new file, never half.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::config {

// Files larger than this are refused as a whole: no profile, time file or language module
// comes anywhere near it, and it bounds what a hostile file can make the parser hold.
constexpr std::size_t kMaxIniFileBytes = 4u * 1024u * 1024u;

enum class LoadResult {
  kLoaded,    // the file was read and parsed
  kMissing,   // no such file (or not a regular file): an empty document
  kRejected,  // unreadable, too large or not parseable: an empty document
};

class IniFile {
 public:
  IniFile();
  ~IniFile();
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Replaces the document with the file's content. Never blocks on a FIFO or device node.
  LoadResult LoadFile(const std::string& path, std::size_t maxBytes = kMaxIniFileBytes);
  // Replaces the document with the given text; false (and an empty document) when it cannot
  // be parsed.
  bool LoadText(std::string_view text);
  void Clear();

  // The value of key in section; none when the section or the key is absent.
  std::optional<std::string> GetValue(std::string_view section, std::string_view key) const;
  // Number of keys in section (0 when the section is absent).
  std::size_t KeyCount(std::string_view section) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Sets a value, creating the section and the key at the end when they are new.
  // Returns 1 on success, 0 when the library refused it.
  int SetValue(std::string_view section, std::string_view key, std::string_view value);

  std::string ToText() const;
  // Writes the whole document to path atomically (temporary file in the same folder, flush,
  // rename); creates missing parent folders. Returns 1 on success, 0 on failure.
  int SaveFile(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads a whole regular file of at most maxBytes into out. 1 on success; 0 when the file is
// missing or not a regular file; -1 when it is larger than maxBytes or unreadable.
int ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string& out);

// Writes bytes to path through a temporary file and a rename. 1 on success, 0 on failure.
int WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace tessaly::config
