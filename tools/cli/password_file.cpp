#include "password_file.h"

#include <fstream>

namespace tessaly::cli {

void Wipe(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

bool ReadPasswordFile(const std::string& path, std::string* password) {
  constexpr std::size_t kMaxLineBytes = 256;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
    if (line.size() == kMaxLineBytes) {
      Wipe(line);
      return false;
    }
    line.push_back(static_cast<char>(c));
  }
  if (in.bad()) {
    Wipe(line);
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *password = std::move(line);
  return true;
}

}  // namespace tessaly::cli
