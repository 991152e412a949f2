// Frame records for the recorder and reader tests, and a small temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly::media::testing {

struct RecordFields {
  int channel = 0;
  int payloadLength = 400;  // a multiple of 4, 0..65,536: the lengths a length word can announce
  int year = 2026;
  int month = 12;
  int day = 24;
  int hour = 10;
  int minute = 15;
  int second = 0;
  std::uint8_t fill = 0x11;  // payload bytes (never 0xFF, so a payload holds no sync run)
};

// Header and payload, as the AV receiver hands them to the recorder.
std::vector<std::uint8_t> MakeBlock(const RecordFields& fields);
// The sixteen 0xFF sync bytes followed by the block: one record as it sits in a .dvr file.
std::vector<std::uint8_t> MakeRecord(const RecordFields& fields);
void AppendBytes(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes);

std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The names of the entries of a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tessaly::media::testing
