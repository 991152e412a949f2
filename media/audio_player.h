// AudioPlayer: plays the audio of a DVR hard disk while the disk scanner reads it.  The scanner
// gathers eight audio sectors (8 × 492 bytes: 3,936 µ-law samples, 0.492 s at 8,000 samples/s)
// into a block and hands it over; the player thread decodes it and writes it to an AudioSink.
//
// One buffer is shared, so exactly one block is queued at a time:
//   - the buffer starts filled with silence and already handed over, so the first write plays
//     silence at once and the device becomes ready for the first real block;
//   - SubmitBlock (scanner) waits until the sink has taken the previous block, copies the new one
//     in and hands it over; the wait is bounded, and a block that finds no free buffer is lost;
//   - the player thread waits for a handed-over block and writes it.
//
// Volume: the sink's volume at start is saved (a device that reports 0 is restored to
// 0x80000000 instead) and the output starts silent, for the silent buffer.  Unless muted, the
// saved volume is back before the first real block is written, so that block is heard; muting
// sets it to 0 and switching sound on puts it back before the next block is written.  A 32-bit
// volume holds the left channel in its low half and the right channel in its high half.
//
// Threads: Start, Stop and SetMuted on the GUI thread, SubmitBlock on the scanner's thread; only
// the player thread touches the sink between Start and the end of the run.  Observer calls come
// from the player thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "link/operator_message.h"

namespace tessaly::media {

inline constexpr std::size_t kAudioSectorBytes = 492;
inline constexpr int kAudioSectorsPerBlock = 8;
inline constexpr std::size_t kAudioBlockBytes = kAudioSectorBytes * kAudioSectorsPerBlock;
inline constexpr int kAudioSamplesPerSecond = 8000;
// The volume put back when the device reported 0 at start: right channel at half, left off.
inline constexpr std::uint32_t kFallbackVolume = 0x80000000u;

// Where decoded audio goes: 8,000 samples per second, mono, 16-bit linear.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // 1 when the output is ready, 0 when there is none (no device, no format); called on the
  // player thread.
  virtual int Open() = 0;
  // Queues the samples; returns 1 once the output has taken all of them, 0 when it failed.  A
  // sink waits for room a bounded time only.
  virtual int Write(std::span<const std::int16_t> samples) = 0;
  virtual std::uint32_t Volume() = 0;
  virtual void SetVolume(std::uint32_t volume) = 0;
  // Drops whatever is still queued.
  virtual void Reset() = 0;
  virtual void Close() = 0;
  // Gives the output's own pending events a turn on the player thread, once per block.
  virtual void Pump() {}
};

using AudioMessage = link::OperatorMessage;

namespace audio_messages {
inline constexpr AudioMessage kWriteError{0, "Audio waveOutWrite Error"};
inline constexpr AudioMessage kSendError{181, "Sound Send Error !"};
}  // namespace audio_messages

class AudioPlayerObserver {
 public:
  virtual ~AudioPlayerObserver() = default;
  // A write to the output failed: the output is closed and the player has ended; the scan goes on
  // without sound.  Shown once.
  virtual void ShowAudioMessage(const AudioMessage& message) = 0;
  // The player ended after a stop: the page's Play button returns to its normal state.
  virtual void AudioPlayerStopped() = 0;
};

class AudioPlayer {
 public:
  AudioPlayer();
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Set while no player runs.
  void SetObserver(AudioPlayerObserver* observer) { observer_ = observer; }

  // Starts a player thread on `sink`, which outlives the run; a previous run is stopped first.
  // False when the thread cannot be started.  An output that cannot be opened ends the run
  // silently (IsPlaying turns false): the scan goes on without sound.
  bool Start(AudioSink& sink, bool muted);
  // Ends the run after the block in progress; the output is reset and closed.  Returns once the
  // thread has ended.
  void Stop();

  // Hands one gathered block (kAudioBlockBytes of disk audio) to the player.  Waits at most
  // `timeoutMs` for the previous block to be taken.  1 when handed over; 0 when the block is
  // lost: no run, a wrong size, or the time-out.
  int SubmitBlock(std::span<const std::uint8_t> block, int timeoutMs);

  void SetMuted(bool muted);
  bool IsMuted() const { return muted_.load(std::memory_order_acquire); }
  // Running with an open output.
  bool IsPlaying() const { return playing_.load(std::memory_order_acquire); }
  // Set by Stop and when a run ends normally; a write error leaves it as it was.
  bool IsStopped() const { return stopped_.load(std::memory_order_acquire); }

 private:
  void Run(AudioSink& sink);
  void Finish(AudioSink& sink);

  AudioPlayerObserver* observer_ = nullptr;
  std::thread thread_;
  std::atomic<bool> muted_{false};
  std::atomic<bool> stopped_{true};
  std::atomic<bool> playing_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> block_;  // guarded by mutex_
  bool handedOver_ = false;          // guarded by mutex_: a block waits for the player
  bool taken_ = false;               // guarded by mutex_: the sink took the last block
  bool volumeChanged_ = false;       // guarded by mutex_: SetMuted asked for a new volume
  bool running_ = false;             // guarded by mutex_: from Start until the thread ends
};

}  // namespace tessaly::media
