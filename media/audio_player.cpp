#include "media/audio_player.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "media/mulaw.h"

namespace tessaly::media {
namespace {
// µ-law silence as the disk stores it (0xFF, bit-reversed: still 0xFF).
constexpr std::uint8_t kSilentDiskByte = 0xFF;
}  // namespace

AudioPlayer::AudioPlayer() : block_(kAudioBlockBytes, kSilentDiskByte) {}

AudioPlayer::~AudioPlayer() {
  Stop();
}

bool AudioPlayer::Start(AudioSink& sink, bool muted) {
  Stop();
  {
    std::lock_guard lock(mutex_);
    block_.assign(kAudioBlockBytes, kSilentDiskByte);
    handedOver_ = true;  // the silent buffer goes out first
    taken_ = false;
    volumeChanged_ = false;
    running_ = true;
  }
  muted_.store(muted, std::memory_order_release);
  stopped_.store(false, std::memory_order_release);
  try {
    thread_ = std::thread([this, &sink] { Run(sink); });
  } catch (const std::system_error&) {
    std::lock_guard lock(mutex_);
    running_ = false;
    stopped_.store(true, std::memory_order_release);
    return false;
  }
  return true;
}

void AudioPlayer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int AudioPlayer::SubmitBlock(std::span<const std::uint8_t> block, int timeoutMs) {
  if (block.size() != kAudioBlockBytes) return 0;
  std::unique_lock lock(mutex_);
  const bool ready =
      changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                        [this] { return taken_ || !running_; });
  if (!ready || !running_) return 0;
  block_.assign(block.begin(), block.end());
  taken_ = false;
  handedOver_ = true;
  lock.unlock();
  changed_.notify_all();
  return 1;
}

void AudioPlayer::SetMuted(bool muted) {
  {
    std::lock_guard lock(mutex_);
    muted_.store(muted, std::memory_order_release);
    volumeChanged_ = true;
  }
  changed_.notify_all();
}

void AudioPlayer::Run(AudioSink& sink) {
  if (sink.Open() != 1) {
    std::lock_guard lock(mutex_);
    running_ = false;
    changed_.notify_all();
    return;
  }
  std::uint32_t saved = sink.Volume();
  if (saved == 0) saved = kFallbackVolume;
  sink.SetVolume(0);  // playback starts silent; the volume comes back for the first real block
  bool audible = false;
  playing_.store(true, std::memory_order_release);

  std::vector<std::int16_t> samples(kAudioBlockBytes);
  std::uint64_t writes = 0;
  while (!stopped_.load(std::memory_order_acquire)) {
    bool volumeChanged = false;
    bool haveBlock = false;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] {
        return handedOver_ || volumeChanged_ || stopped_.load(std::memory_order_acquire);
      });
      volumeChanged = std::exchange(volumeChanged_, false);
      haveBlock = std::exchange(handedOver_, false);
      if (haveBlock) DecodeDiskAudio(block_, samples);
    }
    if (volumeChanged) {
      audible = !IsMuted();
      sink.SetVolume(audible ? saved : 0);
    }
    if (!haveBlock) continue;
    // The silent buffer goes out at volume 0; the first real block is heard.
    if (writes > 0 && !audible && !IsMuted()) {
      sink.SetVolume(saved);
      audible = true;
    }
    if (sink.Write(samples) != 1) {
      // The scan goes on without sound; the stopped flag is the page's, left as it is.
      sink.Reset();
      sink.Close();
      playing_.store(false, std::memory_order_release);
      if (observer_ != nullptr) observer_->ShowAudioMessage(audio_messages::kWriteError);
      {
        std::lock_guard lock(mutex_);
        running_ = false;
      }
      changed_.notify_all();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      taken_ = true;
    }
    changed_.notify_all();
    ++writes;
    sink.Pump();
  }
  Finish(sink);
}

void AudioPlayer::Finish(AudioSink& sink) {
  sink.Reset();
  sink.Close();
  playing_.store(false, std::memory_order_release);
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    stopped_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
  if (observer_ != nullptr) observer_->AudioPlayerStopped();
}

}  // namespace tessaly::media
