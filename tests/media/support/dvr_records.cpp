#include "support/dvr_records.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "video/frame_header.h"

namespace tessaly::media::testing {

namespace {

std::uint16_t LengthWordFor(int payloadLength) {
  for (int word = 0; word <= 0xFFFF; ++word) {
    if (video::PayloadLengthFromWord(static_cast<std::uint16_t>(word)) == payloadLength) {
      return static_cast<std::uint16_t>(word);
    }
  }
  throw std::invalid_argument("no length word announces this payload length");
}

}  // namespace

std::vector<std::uint8_t> MakeBlock(const RecordFields& s) {
  std::vector<std::uint8_t> b(video::kHeaderLength, 0);
  const std::uint16_t word = LengthWordFor(s.payloadLength);
  b[0] = 0xAA;
  b[1] = 0xAA;
  b[2] = static_cast<std::uint8_t>(word >> 8);
  b[3] = static_cast<std::uint8_t>(word & 0xFF);
  b[4] = static_cast<std::uint8_t>((s.year - 2000) & 0x7F);
  b[5] = static_cast<std::uint8_t>((s.month & 0x0F) << 4);
  b[6] = static_cast<std::uint8_t>(((s.day & 0x1F) << 3) | ((s.hour >> 2) & 0x07));
  b[7] = static_cast<std::uint8_t>((s.hour & 0x03) << 6);
  b[8] = static_cast<std::uint8_t>(((s.minute & 0x3F) << 2) | ((s.second >> 4) & 0x03));
  b[9] = static_cast<std::uint8_t>((s.second & 0x0F) << 4);
  b[10] = static_cast<std::uint8_t>((s.channel & 0x0F) << 3);
  b.insert(b.end(), static_cast<std::size_t>(s.payloadLength), s.fill);
  return b;
}

std::vector<std::uint8_t> MakeRecord(const RecordFields& fields) {
  std::vector<std::uint8_t> r(video::kSyncLength, 0xFF);
  AppendBytes(r, MakeBlock(fields));
  return r;
}

void AppendBytes(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-media-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace tessaly::media::testing
