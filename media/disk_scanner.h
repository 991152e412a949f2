// DiskScanner: plays a DVR hard disk or backup CD-ROM on a thread of its own.  Each pass takes
// one step of the disk's layout and hands what it found on: a frame to the decoder (parsed, then
// shown) and, while the disk recorder runs, to its record queue; audio sectors, while sound is
// on, gathered eight at a time into a 3,936-byte block for the audio player.
//
// Pacing by the speed (0..20): above 10 a pass skips (speed × 5 − 50) × 20 sectors or blocks
// after its step (100 at 11, 1,000 at 20); up to 10 it waits 50 − speed × 5 ms (50 ms at 0, none
// at 10).  A hard-disk scan stops when it has passed sector 71,656 without finding a tagged
// sector: such a disk carries no recording.  A CD-ROM scan stops when a search finds no record
// start.  Both stop at the end of the medium and at a read error.
//
// Single steps (First, Prev, Next, Last of a stopped hard-disk scan) run on the same thread, so
// the GUI thread never reads the disk.
//
// Threads: the owner (the GUI thread) calls everything but the observer's calls, which come from
// the scan thread.  Stop sets the stop flag, wakes a waiting pass and joins the thread; a pass in
// a read is bounded by the medium (the read worker's time-out), one handing audio over by the
// player's hand-off time-out.  The decoder, the recorder tap, the player and the observer
// outlive every scan.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/operator_message.h"
#include "link/record_sink.h"
#include "link/record_tap.h"
#include "media/audio_player.h"
#include "media/cdrom_layout.h"
#include "media/disk_medium.h"
#include "media/hdd_layout.h"

namespace tessaly::media {

inline constexpr int kDefaultScanSpeed = 6;
inline constexpr int kMaxScanSpeed = 20;
// The last sector a hard-disk scan passes without a tag before it gives up.
inline constexpr std::int64_t kNoRecordingLimit = 71656;
// How long a gathered audio block waits for the player's buffer.
inline constexpr int kAudioHandOffMs = 1000;

namespace scan_messages {
inline constexpr link::OperatorMessage kReadError{315, "Error Read Physical Sector"};
inline constexpr link::OperatorMessage kHddThreadError{323, "HDDScanThread Error"};
inline constexpr link::OperatorMessage kCdromThreadError{322, "CDROMScanThread Error"};
}  // namespace scan_messages

// What a pass does after its step at a speed.
struct ScanPace {
  std::int64_t skip = 0;  // sectors or blocks
  int waitMs = 0;
};
ScanPace PaceFor(int speed);

enum class ScanEnd {
  kStopped,      // Stop, or a single step done
  kEndOfDisk,    // the end of the medium
  kNoRecording,  // a hard disk without a tag up to sector 71,656
  kNotFound,     // a CD-ROM search without a record start
  kReadError,    // a sector or block could not be read
};

// One shown frame's line for the frame-information list: "ID:%02d, Scale:%d, Size:%d".
struct DiskFrameLine {
  int channel = 0;
  int resolutionCode = 0;
  int payloadLength = 0;
};

class DiskScanObserver {
 public:
  virtual ~DiskScanObserver() = default;
  // A frame was handed to the decoder.
  virtual void DiskFrameShown(const DiskFrameLine& line) = 0;
  // A gathered audio block was lost: the player's buffer stayed busy ("Sound Send Error !").
  virtual void AudioBlockLost() = 0;
  // While the disk recorder ran, a frame was not recorded: its payload is longer than a .dvr
  // record holds (65,536 bytes).
  virtual void FrameNotRecorded(const DiskFrameLine& line) = 0;
  // The scan or step ended; for kReadError `position` is the sector or block that failed
  // (shown as "%s #%d" with "Error Read Physical Sector").
  virtual void ScanEnded(ScanEnd end, std::int64_t position) = 0;
};

// Where a scan's findings go; any may be null.
struct DiskScanTargets {
  link::RecordSink* decoder = nullptr;
  link::RecordTap* recorder = nullptr;
  AudioPlayer* audio = nullptr;
  DiskScanObserver* observer = nullptr;
};

// Counts of one scan, for a report.
struct DiskScanCounts {
  std::uint64_t frames = 0;
  std::uint64_t audioBlocks = 0;
  std::uint64_t unitsRead = 0;  // sectors or blocks
  std::uint64_t tagged = 0;     // tagged sectors or record starts
  std::uint64_t skipped = 0;    // frames skipped (no header, too long)
  std::uint64_t readErrors = 0;
  // Frames the disk recorder could not take while it ran: longer than a .dvr record holds.
  std::uint64_t notRecorded = 0;
};

// The walk itself, on whatever thread calls it: a layout, the audio gatherer and the targets.
// The scanner's thread runs one; the headless scan runs one on its caller's thread.
class DiskWalk {
 public:
  DiskWalk(DiskMedium& medium, bool cdrom, const DiskScanTargets& targets);

  std::int64_t Position() const;
  void SetPosition(std::int64_t position);
  std::int64_t Units() const { return medium_.Units(); }
  bool IsCdrom() const { return cdrom_ != nullptr; }

  // One step (hard disk: +1 or −1; CD-ROM: forward) and its hand-over.  True when the walk can
  // go on; false with `end` and `position` set when it ended.
  bool Pass(int step, bool muted, ScanEnd& end, std::int64_t& position);
  // A tagged sector or record start has been found since the walk began.
  bool FoundAny() const { return foundAny_; }
  // Starts the next audio block afresh (sound switched on or off).
  void ResetAudio() { audioSlot_ = 0; }
  const DiskScanCounts& Counts() const { return counts_; }
  // Off: hard-disk frames are counted and their headers handed to the decoder, but not
  // assembled, recorded or shown (a scan that only reports).
  void SetAssembleFrames(bool assemble);
  // Called with every gathered audio block, in place of the player (the headless scan).
  void SetAudioBlockSink(std::function<void(std::span<const std::uint8_t>)> sink) {
    audioSink_ = std::move(sink);
  }

 private:
  void Deliver(const DiskFrame& frame);
  void Gather(std::span<const std::uint8_t> audio);

  DiskMedium& medium_;
  DiskScanTargets targets_;
  std::unique_ptr<HddLayout> hdd_;
  std::unique_ptr<CdromLayout> cdrom_;
  bool foundAny_ = false;
  std::vector<std::uint8_t> audioBlock_;
  int audioSlot_ = 0;
  std::function<void(std::span<const std::uint8_t>)> audioSink_;
  DiskScanCounts counts_;
};

class DiskScanner {
 public:
  using PauseHook = std::function<void(std::chrono::milliseconds)>;

  explicit DiskScanner(const DiskScanTargets& targets);
  ~DiskScanner();
  DiskScanner(const DiskScanner&) = delete;
  DiskScanner& operator=(const DiskScanner&) = delete;

  // The medium to play from now on (nullptr: none), at position 0; only while no thread runs.
  void SetMedium(DiskMedium* medium, bool cdrom);
  bool HasMedium() const { return walk_ != nullptr; }
  bool IsCdrom() const { return walk_ != nullptr && walk_->IsCdrom(); }

  // Starts the paced scan from the current position.  False while a scan or step runs, without a
  // medium, or when the thread cannot be started.
  bool Play();
  // One step of a hard disk (+1 or −1) on the scan thread; false as Play, and for a CD-ROM.
  bool Step(int step);
  // Ends a scan at its next pass and joins the thread.
  void Stop();
  // A scan or step runs.
  bool Busy() const { return busy_.load(std::memory_order_acquire); }
  // Joins a thread that has ended on its own; returns at once.
  void Reap();

  // The next sector or block to read.  Any thread; set only while not busy.
  std::int64_t Position() const { return position_.load(std::memory_order_acquire); }
  void SetPosition(std::int64_t position);
  std::int64_t Units() const;

  void SetSpeed(int speed);
  int Speed() const { return speed_.load(std::memory_order_relaxed); }
  // Sound on or off; the audio gatherer starts again at its first slot.
  void SetMuted(bool muted);
  bool IsMuted() const { return muted_.load(std::memory_order_relaxed); }

  // Counts of the current medium's walk; read when not busy.
  DiskScanCounts Counts() const;

  // Tests: called with each pacing wait in place of waiting.
  void SetPauseHook(PauseHook hook) { pauseHook_ = std::move(hook); }

 private:
  bool Launch(int step);
  void Run(int step);
  // False when the scan was stopped meanwhile.
  bool Pause(std::chrono::milliseconds wait);

  DiskScanTargets targets_;
  std::unique_ptr<DiskWalk> walk_;
  PauseHook pauseHook_;
  std::thread thread_;
  std::atomic<bool> busy_{false};
  std::atomic<std::int64_t> position_{0};
  std::atomic<int> speed_{kDefaultScanSpeed};
  std::atomic<bool> muted_{true};
  std::atomic<bool> audioReset_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded by mutex_
};

}  // namespace tessaly::media
