#include "media/local_recorder.h"

#include <cstdio>

#include "video/frame_header.h"

namespace tessaly::media {

namespace {

constexpr std::uint8_t kSyncMarker[video::kSyncLength] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

constexpr const char* kExtension = ".dvr";
// A roll-over never replaces an existing file: a clock set back (the end of summer time, a
// correction) could otherwise give the next file the name of an earlier one.  It tries the name
// with "_2" up to this suffix.
constexpr int kMaxNameSuffix = 99;

std::string TimeStamp(std::time_t when) {
  std::tm local{};
  char text[32] = {};
  if (localtime_r(&when, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local) == 0) {
    return "00000000_000000";
  }
  return text;
}

// The header and payload bytes of the record at `block`: 16 + L, with L as the header's own
// length word gives it, so that a reader of the file finds the next sync run right behind it
// whatever buffer the caller hands over.  0 for a block that holds no whole record (no magic, a
// length no header can announce, fewer bytes than announced).
std::size_t RecordLength(const std::uint8_t* block, std::size_t blockLength) {
  if (block == nullptr || blockLength < video::kHeaderLength) return 0;
  if (block[0] != video::kHeaderMagic || block[1] != video::kHeaderMagic) return 0;
  const int payloadLength =
      video::PayloadLengthFromWord(static_cast<std::uint16_t>((block[2] << 8) | block[3]));
  if (payloadLength < 0 || payloadLength > video::kMaxPayloadLength) return 0;
  const std::size_t recordLength = video::kHeaderLength + static_cast<std::size_t>(payloadLength);
  return recordLength <= blockLength ? recordLength : 0;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

LocalRecorder::LocalRecorder(RecordFileSystem& fileSystem)
    : fileSystem_(fileSystem), clock_([] { return std::time(nullptr); }) {}

LocalRecorder::~LocalRecorder() {
  const std::lock_guard<std::mutex> lock(mutex_);
  CloseLocked();
}

void LocalRecorder::SetFolder(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(mutex_);
  folder_ = folder;
}

std::string LocalRecorder::Folder() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return folder_;
}

std::string LocalRecorder::CurrentPath() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

std::int64_t LocalRecorder::BytesWritten() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return bytesWritten_;
}

std::vector<std::string> LocalRecorder::RecordingFiles() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return files_;
}

std::string LocalRecorder::FileName(const std::string& folder, std::time_t when) {
  return JoinFolder(folder, TimeStamp(when) + kExtension);
}

bool LocalRecorder::Toggle(RecordAction action) {
  const RecorderMessage* failure = nullptr;
  bool open = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (action == RecordAction::kStop) {
      if (file_ != nullptr && !CloseLocked()) failure = &recorder_messages::kWriteFailed;
      open = false;
    } else if (file_ != nullptr) {
      open = true;
    } else {
      files_.clear();
      open = OpenLocked(OpenReason::kStart, &failure);
    }
  }
  if (failure != nullptr && observer_ != nullptr) observer_->ShowMessage(*failure);
  return open;
}

void LocalRecorder::Append(const std::uint8_t* block, std::size_t blockLength) {
  const std::size_t recordLength = RecordLength(block, blockLength);
  if (recordLength == 0) return;
  const RecorderMessage* failure = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!active_.load(std::memory_order_relaxed) || file_ == nullptr) return;
    if (!file_->WriteTwo(kSyncMarker, sizeof kSyncMarker, block, recordLength)) {
      // The operator believes the recording runs: stop it and say so rather than go on writing
      // into a file that no longer grows.  The part of the record that reached the disk is cut
      // off, so the file ends with its last whole record.
      file_->Truncate(bytesWritten_);
      CloseLocked();
      failure = &recorder_messages::kWriteFailed;
    } else {
      bytesWritten_ += static_cast<std::int64_t>(sizeof kSyncMarker + recordLength);
      if (bytesWritten_ > rollOverBytes_) {
        // The record that crossed the limit stays in the old file; the next goes to the new one.
        if (!CloseLocked()) {
          failure = &recorder_messages::kWriteFailed;
        } else {
          OpenLocked(OpenReason::kRollOver, &failure);
        }
      }
    }
  }
  if (failure != nullptr && observer_ != nullptr) observer_->RecordingStopped(*failure);
}

bool LocalRecorder::OpenLocked(OpenReason reason, const RecorderMessage** failure) {
  const std::string base = TimeStamp(clock_());
  std::string path = JoinFolder(folder_, base + kExtension);
  const OpenMode mode = reason == OpenReason::kStart ? OpenMode::kTruncate : OpenMode::kCreateNew;
  if (reason == OpenReason::kRollOver) {
    for (int suffix = 2; suffix <= kMaxNameSuffix && fileSystem_.Exists(path); ++suffix) {
      path = JoinFolder(folder_, base + "_" + std::to_string(suffix) + kExtension);
    }
  }

  std::unique_ptr<RecordFile> file = fileSystem_.Open(path, mode);
  if (file == nullptr) {
    // The folder is created one level deep and only after the first open failed; a folder that
    // exists already fails here as well.
    if (!fileSystem_.MakeDirectory(folder_)) {
      *failure = &recorder_messages::kCannotMakeDirectory;
      return false;
    }
    file = fileSystem_.Open(path, mode);
    if (file == nullptr) {
      *failure = &recorder_messages::kCannotOpenFile;
      return false;
    }
  }
  file_ = std::move(file);
  path_ = path;
  files_.push_back(path);
  bytesWritten_ = 0;
  active_.store(true, std::memory_order_release);
  return true;
}

bool LocalRecorder::CloseLocked() {
  active_.store(false, std::memory_order_release);
  bool closed = true;
  if (file_ != nullptr) closed = file_->Close();
  file_.reset();
  path_.clear();
  return closed;
}

}  // namespace tessaly::media
