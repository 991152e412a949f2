// AudioOutput: the sound card side of disk audio, a media::AudioSink on the system's audio output
// (QAudioSink, 8,000 samples/s, mono, 16-bit).
//
// The QAudioSink lives on a thread of its own with an event loop, so that its timers and
// notifications work whatever thread plays; the player thread hands samples over and waits a
// bounded time for the output to take them.  Without an audio device (or when the device cannot
// play the format) Open returns 0 and the player runs without sound.
//
// Threads: construct on the GUI thread (the device list is read there); Open, Write, Volume,
// SetVolume, Reset and Close on the player thread.
#pragma once

#include <QAudioDevice>
#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "media/audio_player.h"

class QAudioSink;
class QIODevice;
class QThread;
class QTimer;

namespace tessaly::shell {

class AudioOutput final : public media::AudioSink {
 public:
  // The system's default audio output.
  AudioOutput();
  // A given device; a null device is no output at all.
  explicit AudioOutput(const QAudioDevice& device);
  ~AudioOutput() override;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // How long Write and Open wait for the output; longer than a block lasts (492 ms).
  void SetWaitMs(int waitMs) { waitMs_ = waitMs; }

  int Open() override;
  int Write(std::span<const std::int16_t> samples) override;
  std::uint32_t Volume() override;
  void SetVolume(std::uint32_t volume) override;
  void Reset() override;
  void Close() override;

  // The 32-bit volume (left low half, right high half) as the output's one level, and back.
  static double LevelOf(std::uint32_t volume);
  static std::uint32_t VolumeOf(double level);

 private:
  // Run on the output thread.
  void OpenOnThread();
  void Feed();
  // Runs `work` on the output thread; false when it did not finish within the wait (the work
  // still runs later: the object must then outlive its output thread).
  bool RunOnThread(std::function<void()> work);

  QAudioDevice device_;
  int waitMs_ = 2000;
  std::unique_ptr<QThread> thread_;
  QAudioSink* sink_ = nullptr;  // output thread
  QIODevice* io_ = nullptr;     // output thread
  QTimer* retry_ = nullptr;     // output thread: feeds again while the buffer is full

  std::mutex mutex_;
  std::condition_variable changed_;
  QByteArray pending_;        // guarded by mutex_: samples not yet taken by the output
  bool opened_ = false;       // guarded by mutex_
  bool failed_ = false;       // guarded by mutex_: the output reported an error
  std::uint32_t volume_ = 0;  // guarded by mutex_: read when opened
};

}  // namespace tessaly::shell
