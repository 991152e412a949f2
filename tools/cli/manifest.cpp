#include "manifest.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "media/export/sha256.h"

namespace tessaly::cli {

bool DigestFiles(const std::vector<std::string>& files, Json& out) {
  out = Json::array();
  for (const std::string& file : files) {
    const auto digest = media::Sha256OfFile(file);
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    if (!digest || error) return false;
    Json entry;
    entry["file"] = file;
    entry["bytes"] = static_cast<std::int64_t>(bytes);
    entry["sha256"] = *digest;
    out.push_back(std::move(entry));
  }
  return true;
}

bool WriteManifest(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text << '\n';
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(part, path, error);
  if (error) std::filesystem::remove(part, error);
  return !error;
}

}  // namespace tessaly::cli
