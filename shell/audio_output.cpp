#include "shell/audio_output.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace tessaly::shell {
namespace {

QAudioFormat DiskAudioFormat() {
  QAudioFormat format;
  format.setSampleRate(media::kAudioSamplesPerSecond);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}

// Running dry between blocks (an underrun) is normal with one block queued at a time; only an
// output that could not open or broke down has failed.
bool Broken(const QAudioSink& sink) {
  return sink.error() == QAudio::OpenError || sink.error() == QAudio::FatalError;
}

// While the output's buffer is full, it is offered the rest again this often.
constexpr int kRetryMs = 10;

}  // namespace

AudioOutput::AudioOutput() : device_(QMediaDevices::defaultAudioOutput()) {}

AudioOutput::AudioOutput(const QAudioDevice& device) : device_(device) {}

AudioOutput::~AudioOutput() {
  Close();
}

double AudioOutput::LevelOf(std::uint32_t volume) {
  const std::uint32_t left = volume & 0xFFFF;
  const std::uint32_t right = volume >> 16;
  // One mono output: the louder channel sets the level.
  return static_cast<double>(std::max(left, right)) / 65535.0;
}

std::uint32_t AudioOutput::VolumeOf(double level) {
  const auto half = static_cast<std::uint32_t>(std::lround(std::clamp(level, 0.0, 1.0) * 65535.0));
  return half | (half << 16);
}

bool AudioOutput::RunOnThread(std::function<void()> work) {
  if (!thread_) return false;
  auto done = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      thread_.get(),
      [this, work = std::move(work), done] {
        work();
        {
          std::lock_guard lock(mutex_);
          *done = true;
        }
        changed_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(waitMs_), [&] { return *done; });
}

int AudioOutput::Open() {
  Close();
  if (device_.isNull() || !device_.isFormatSupported(DiskAudioFormat())) return 0;
  {
    std::lock_guard lock(mutex_);
    pending_.clear();
    opened_ = false;
    failed_ = false;
    volume_ = 0;
  }
  // The QThread object itself lives on the calling thread; queued work aimed at it runs on the
  // thread it starts, whose event loop serves the sink.
  thread_ = std::make_unique<QThread>();
  thread_->moveToThread(thread_.get());
  thread_->start();
  if (!RunOnThread([this] { OpenOnThread(); })) {
    Close();
    return 0;
  }
  std::lock_guard lock(mutex_);
  return opened_ ? 1 : 0;
}

void AudioOutput::OpenOnThread() {
  sink_ = new QAudioSink(device_, DiskAudioFormat());
  // Two blocks of room: the one playing and the next.
  sink_->setBufferSize(static_cast<qsizetype>(media::kAudioBlockBytes * 2 * sizeof(std::int16_t)));
  io_ = sink_->start();
  retry_ = new QTimer();
  retry_->setSingleShot(true);
  retry_->setInterval(kRetryMs);
  QObject::connect(retry_, &QTimer::timeout, retry_, [this] { Feed(); });
  std::lock_guard lock(mutex_);
  opened_ = io_ != nullptr && !Broken(*sink_);
  volume_ = VolumeOf(sink_->volume());
}

void AudioOutput::Feed() {
  std::unique_lock lock(mutex_);
  if (io_ == nullptr || Broken(*sink_)) {
    failed_ = true;
  } else if (!pending_.isEmpty()) {
    const qsizetype room = std::min<qsizetype>(sink_->bytesFree(), pending_.size());
    const qint64 taken = room > 0 ? io_->write(pending_.constData(), room) : 0;
    if (taken < 0) {
      failed_ = true;
    } else {
      pending_.remove(0, static_cast<qsizetype>(taken));
      if (!pending_.isEmpty()) retry_->start();
    }
  }
  lock.unlock();
  changed_.notify_all();
}

int AudioOutput::Write(std::span<const std::int16_t> samples) {
  {
    std::lock_guard lock(mutex_);
    if (!opened_ || failed_) return 0;
    pending_.append(reinterpret_cast<const char*>(samples.data()),
                    static_cast<qsizetype>(samples.size_bytes()));
  }
  QMetaObject::invokeMethod(
      thread_.get(), [this] { Feed(); }, Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  const bool taken = changed_.wait_for(lock, std::chrono::milliseconds(waitMs_),
                                       [this] { return pending_.isEmpty() || failed_; });
  return taken && !failed_ ? 1 : 0;
}

std::uint32_t AudioOutput::Volume() {
  std::lock_guard lock(mutex_);
  return volume_;
}

void AudioOutput::SetVolume(std::uint32_t volume) {
  {
    std::lock_guard lock(mutex_);
    if (!opened_) return;
  }
  RunOnThread([this, volume] {
    if (sink_ != nullptr) sink_->setVolume(LevelOf(volume));
  });
}

void AudioOutput::Reset() {
  {
    std::lock_guard lock(mutex_);
    pending_.clear();
    if (!opened_) return;
  }
  RunOnThread([this] {
    if (sink_ != nullptr) sink_->reset();
  });
}

void AudioOutput::Close() {
  if (!thread_) return;
  RunOnThread([this] {
    delete retry_;
    retry_ = nullptr;
    if (sink_ != nullptr) sink_->stop();
    delete sink_;
    sink_ = nullptr;
    io_ = nullptr;
  });
  thread_->quit();
  // An output thread stuck in the sound system is left behind rather than hang the player.
  if (thread_->wait(static_cast<unsigned long>(waitMs_))) {
    thread_.reset();
  } else {
    (void)thread_.release();
  }
  std::lock_guard lock(mutex_);
  opened_ = false;
  pending_.clear();
}

}  // namespace tessaly::shell
