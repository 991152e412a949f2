// LocalRecorder: writes video records to .dvr files in the recording folder.  A .dvr file is
// nothing but records back to back, each the sixteen 0xFF sync bytes, the 16-byte frame header
// and its payload, exactly as the AV stream carries them; no file header, index or trailer.
//
// One recorder lives in the AV receiver (network frames) and one in the application object (disk
// frames).  A file is named after the local time it was opened, "%Y%m%d_%H%M%S.dvr", and rolls
// over to a new file after the record that takes it past kRollOverBytes.
//
// Threads: Append runs on the source's thread (receive thread, disk scanner), Toggle on the GUI
// thread.  One mutex, held for a whole Append and a whole Toggle (roll-over included), keeps a
// record from being written into a file that is being closed.  IsRecording may be read anywhere.
// Observer calls are made after the mutex is released, on the thread whose call caused them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/operator_message.h"
#include "link/record_tap.h"
#include "media/record_file.h"

namespace tessaly::media {

using RecorderMessage = link::OperatorMessage;

namespace recorder_messages {
inline constexpr RecorderMessage kCannotOpenFile{204, "Can not open file!"};
inline constexpr RecorderMessage kCannotMakeDirectory{205, "Can not make directory!"};
// A write to the recording failed (full disk, removed medium): the recording has been stopped.
inline constexpr RecorderMessage kWriteFailed{0, "Can not write file! Recording stopped."};
}  // namespace recorder_messages

// The window's side of the recorder.  An implementation that touches widgets marshals the call
// onto the GUI thread and returns at once.
class RecorderObserver {
 public:
  virtual ~RecorderObserver() = default;
  // Starting a recording failed; the recorder stays idle.
  virtual void ShowMessage(const RecorderMessage& message) = 0;
  // A running recording ended on its own: a write failed, or the roll-over could not open the
  // next file.  The "Local" indicator and the record button go back to idle and the operator is
  // told once.
  virtual void RecordingStopped(const RecorderMessage& message) = 0;
};

enum class RecordAction { kStart, kStop };

class LocalRecorder final : public link::RecordTap {
 public:
  // 1,024,000,000 bytes: the record that takes a file past this still goes into it.
  static constexpr std::int64_t kRollOverBytes = 0x3D090000;
  using Clock = std::function<std::time_t()>;

  explicit LocalRecorder(RecordFileSystem& fileSystem = PosixRecordFileSystem());
  ~LocalRecorder() override;
  LocalRecorder(const LocalRecorder&) = delete;
  LocalRecorder& operator=(const LocalRecorder&) = delete;

  // Set before the recorder is used from two threads.
  void SetObserver(RecorderObserver* observer) { observer_ = observer; }
  // Tests: the wall clock used for file names, and a smaller roll-over limit.
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  void SetRollOverBytes(std::int64_t bytes) { rollOverBytes_ = bytes; }

  // The `RecPath` setting; the next start opens its file there.  Any thread.
  void SetFolder(const std::string& folder);
  std::string Folder() const;

  // kStart opens a new file (truncating one of the same name) unless a recording runs; kStop
  // closes the file.  True when a file is open afterwards.
  bool Toggle(RecordAction action);

  // RecordTap.
  bool IsRecording() const override { return active_.load(std::memory_order_acquire); }
  // `block` is the 16-byte header and its payload; the sixteen 0xFF sync bytes go in front, and
  // 16 + L bytes of the block are written, L being the payload length the header announces (a
  // disk frame's buffer may run on past its record).  Dropped unless recording, and when the
  // block holds no whole record: no magic, an impossible length, fewer bytes than announced.
  void Append(const std::uint8_t* block, std::size_t blockLength) override;

  // The file being written (empty when idle) and its size so far, sync bytes included.
  std::string CurrentPath() const;
  std::int64_t BytesWritten() const;
  // Every file of the latest recording in the order it was opened: the first, then one per
  // roll-over.  Kept after the stop until the next start; one name per 1,024,000,000 bytes.
  std::vector<std::string> RecordingFiles() const;

  // "<folder>/<YYYYmmdd_HHMMSS>.dvr": one "/" between folder and name; an empty folder is the
  // working folder.
  static std::string FileName(const std::string& folder, std::time_t when);

 private:
  enum class OpenReason { kStart, kRollOver };
  // Both called with mutex_ held; a failure fills `failure`.
  bool OpenLocked(OpenReason reason, const RecorderMessage** failure);
  bool CloseLocked();

  RecordFileSystem& fileSystem_;
  RecorderObserver* observer_ = nullptr;
  Clock clock_;
  std::int64_t rollOverBytes_ = kRollOverBytes;

  mutable std::mutex mutex_;
  std::string folder_;                // guarded by mutex_
  std::unique_ptr<RecordFile> file_;  // guarded by mutex_
  std::string path_;                  // guarded by mutex_
  std::vector<std::string> files_;    // guarded by mutex_
  std::int64_t bytesWritten_ = 0;     // guarded by mutex_
  std::atomic<bool> active_{false};   // written under mutex_
};

}  // namespace tessaly::media
