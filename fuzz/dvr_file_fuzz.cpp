// Indexes arbitrary bytes as a .dvr file.  Every record the reader reports must lie inside the
// input, and the summary's counts must agree with each other.  Every whole record found is then
// recorded again through the local recorder, and the recording must index as exactly those
// records: nothing before the first marker, nothing skipped, nothing cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/dvr_file_reader.h"
#include "media/local_recorder.h"
#include "video/frame_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Files in memory; every step succeeds.
class MemoryFileSystem final : public tessaly::media::RecordFileSystem {
 public:
  std::unique_ptr<tessaly::media::RecordFile> Open(const std::string& path,
                                                   tessaly::media::OpenMode) override {
    Bytes& bytes = files_[path];
    bytes.clear();
    return std::make_unique<File>(bytes);
  }
  bool MakeDirectory(const std::string&) override { return true; }
  bool Exists(const std::string& path) override { return files_.count(path) != 0; }
  const Bytes& Contents(const std::string& path) { return files_[path]; }

 private:
  class File final : public tessaly::media::RecordFile {
   public:
    explicit File(Bytes& bytes) : bytes_(bytes) {}
    bool Write(const std::uint8_t* data, std::size_t length) override {
      bytes_.insert(bytes_.end(), data, data + length);
      return true;
    }
    bool Truncate(std::int64_t length) override {
      if (length < 0 || static_cast<std::size_t>(length) > bytes_.size()) return false;
      bytes_.resize(static_cast<std::size_t>(length));
      return true;
    }
    bool Close() override { return true; }

   private:
    Bytes& bytes_;
  };
  std::map<std::string, Bytes> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::media;
  // One parser for the whole run: it allocates its picture buffers once.
  static tessaly::video::FrameDecoder parser;
  MemoryDvrSource source(data, size);
  DvrFileReader reader(parser);
  const auto total = static_cast<std::int64_t>(size);

  MemoryFileSystem fileSystem;
  LocalRecorder recorder(fileSystem);
  recorder.SetClock([] { return std::time_t{0}; });
  if (!recorder.Toggle(RecordAction::kStart)) std::abort();
  const std::string recording = recorder.CurrentPath();

  std::int64_t visited = 0;
  std::vector<int> wholeChannels;
  const DvrFileSummary summary = reader.Index(source, [&](const DvrRecordEntry& entry) {
    if (entry.headerOffset < 16 || entry.headerOffset + 16 > total) std::abort();
    if (entry.complete && entry.headerOffset + 16 + entry.payloadLength > total) std::abort();
    ++visited;
    if (entry.complete) {
      wholeChannels.push_back(entry.channel);
      recorder.Append(data + entry.headerOffset,
                      16 + static_cast<std::size_t>(entry.payloadLength));
    }
    return true;
  });
  std::int64_t perChannel = 0;
  for (const std::int64_t n : summary.recordsPerChannel) perChannel += n;
  if (visited != summary.records || perChannel != summary.records) std::abort();
  if (summary.bytesSkipped < 0 || summary.bytesSkipped > total) std::abort();
  if (summary.bytesBeforeFirstMarker < 0 || summary.bytesBeforeFirstMarker > total) std::abort();

  // No roll-over below 1,024,000,000 bytes: one file holds every record.
  if (recorder.RecordingFiles().size() != 1) std::abort();
  recorder.Toggle(RecordAction::kStop);
  const Bytes& recorded = fileSystem.Contents(recording);
  MemoryDvrSource again(recorded.data(), recorded.size());
  std::vector<int> channels;
  const DvrFileSummary copy = reader.Index(again, [&channels](const DvrRecordEntry& entry) {
    channels.push_back(entry.channel);
    return true;
  });
  if (channels != wholeChannels || copy.bytesBeforeFirstMarker != 0 || copy.bytesSkipped != 0 ||
      copy.lastRecordCut) {
    std::abort();
  }
  return 0;
}
