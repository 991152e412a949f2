// A private folder for one test, removed with everything in it at the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes bytes to the file name below the folder (creating sub-folders); returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  // Names of the entries directly in the folder (or in sub-folder name), sorted.
  std::string List(std::string_view name = {}) const;

 private:
  std::string path_;
};

// A repeatable run of bytes of every value, NUL and line breaks included: what a damaged or
// foreign file looks like to a text parser.
std::string JunkBytes(std::size_t size);

}  // namespace tessaly::testing
