#include "media/file_player.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <system_error>

#include "media/playback_speed.h"
#include "video/frame_header.h"

namespace tessaly::media {

namespace {

// Reads up to `length` bytes at `offset`, going on after short reads; the count read, or -1 when
// the first read fails.
long ReadFully(DvrByteSource& source, std::int64_t offset, std::uint8_t* out, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const long got =
        source.ReadAt(offset + static_cast<std::int64_t>(done), out + done, length - done);
    if (got < 0) return done == 0 ? -1 : static_cast<long>(done);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

}  // namespace

FilePlayer::FilePlayer(video::VideoStandard standard, FilePlayerObserver* observer)
    : decoder_(standard), observer_(observer), record_(video::kMaxRecordLength) {
  speed_.store(kDefaultPlaybackSpeed);
}

FilePlayer::~FilePlayer() {
  StopThread();
}

bool FilePlayer::Open(const std::string& path, const ProgressFunction& progress) {
  StopThread();
  Close();
  std::unique_ptr<DvrByteSource> source = DvrFileSource::Open(path);
  if (source == nullptr) return false;
  return Open(std::move(source), progress);
}

bool FilePlayer::Open(std::unique_ptr<DvrByteSource> source, const ProgressFunction& progress) {
  StopThread();
  Close();
  if (source == nullptr) return false;
  const std::int64_t total = source->Size();
  DvrFileReader reader(decoder_);
  const DvrFileSummary summary = reader.Index(
      *source,
      [&](const DvrRecordEntry& entry) {
        const int position = static_cast<int>(index_.size());
        index_.push_back(entry.headerOffset);
        if (timeRuns_.empty() || timeRuns_.back().text != entry.timeText) {
          timeRuns_.push_back({position, entry.timeText});
        }
        return index_.size() < static_cast<std::size_t>(kMaxIndexedRecords);
      },
      [&](std::int64_t consumed) {
        if (progress) progress(std::min(consumed, total), total);
      });
  if (progress) progress(total, total);
  source_ = std::move(source);
  count_.store(static_cast<int>(index_.size()));
  fromText_ = summary.firstTimeText;
  toText_ = summary.lastTimeText;
  position_.store(0);
  direction_.store(1);
  fastMode_.store(0);
  return true;
}

void FilePlayer::Close() {
  StopThread();
  source_.reset();
  index_.clear();
  timeRuns_.clear();
  count_.store(0);
  fromText_.clear();
  toText_.clear();
  {
    std::lock_guard lock(currentMutex_);
    currentText_.clear();
  }
  position_.store(0);
}

std::int64_t FilePlayer::IndexEntry(int position) const {
  if (position < 0 || position >= Count()) return -1;
  return index_[static_cast<std::size_t>(position)];
}

std::string FilePlayer::TimeTextAt(int position) const {
  const int count = Count();
  if (count == 0 || timeRuns_.empty()) return {};
  const int p = std::clamp(position, 0, count - 1);
  // The last run that starts at or before p.
  const auto after = std::upper_bound(timeRuns_.begin(), timeRuns_.end(), p,
                                      [](int at, const TimeRun& run) { return at < run.first; });
  return after == timeRuns_.begin() ? std::string() : std::prev(after)->text;
}

std::string FilePlayer::CurrentText() const {
  std::lock_guard lock(currentMutex_);
  return currentText_;
}

void FilePlayer::SetPosition(int position) {
  position_.store(std::clamp(position, 0, Count()));
}

void FilePlayer::SetPlaybackSpeed(int speed) {
  speed_.store(ClampPlaybackSpeed(speed));
}

ShowResult FilePlayer::ShowRecord(int position) {
  if (source_ == nullptr || position < 0 || position >= Count()) return ShowResult::kGone;
  const std::int64_t offset = index_[static_cast<std::size_t>(position)];
  if (ReadFully(*source_, offset, record_.data(), video::kHeaderLength) !=
      static_cast<long>(video::kHeaderLength)) {
    return ShowResult::kGone;
  }
  if (!decoder_.ParseHeader(record_.data())) return ShowResult::kBadHeader;
  const link::RecordNote note = decoder_.Note();
  // The length word can announce at most kMaxPayloadLength bytes, which the buffer holds; the
  // clamp keeps that true whatever the parser lets through.
  const auto wanted =
      static_cast<std::size_t>(std::clamp(note.payloadLength, 0, video::kMaxPayloadLength));
  const long got = ReadFully(*source_, offset + static_cast<std::int64_t>(video::kHeaderLength),
                             record_.data() + video::kHeaderLength, wanted);
  const std::size_t payload = got > 0 ? static_cast<std::size_t>(got) : 0;
  decoder_.DisplayFrame(record_.data(), video::kHeaderLength + payload);
  {
    std::lock_guard lock(currentMutex_);
    currentText_ = note.timeText != nullptr ? note.timeText : "";
  }
  if (observer_ != nullptr) {
    FileRecordLine line;
    line.channel = note.channel;
    line.scale = decoder_.Info().resolutionCode;
    line.size = note.payloadLength;
    line.timeText = note.timeText != nullptr ? note.timeText : "";
    observer_->RecordShown(position, line);
  }
  return ShowResult::kShown;
}

void FilePlayer::Refresh(int position) {
  const int end = Count();
  const int distance = end - position;
  int first = position;
  int last = position + 9;
  if (distance < 1) {
    first = position - 10;
    last = end - 1;
  } else if (distance < 6) {
    first = position - 5;
    last = end - 1;
  }
  first = std::max(first, 0);
  last = std::min(last, end - 1);
  for (int p = first; p <= last; ++p) {
    if (ShowRecord(p) == ShowResult::kGone) break;
  }
}

bool FilePlayer::Play() {
  if (playing_.load()) return false;
  const int count = Count();
  const int p = position_.load();
  if (direction_.load() < 0 && p < 1) direction_.store(1);
  if (direction_.load() > 0 && p >= count && count > 0) {
    direction_.store(-1);
    position_.store(count - 1);
  }
  fastMode_.store(0);
  StartThread();
  return !startFailed_;
}

void FilePlayer::Pause() {
  StopThread();
}

void FilePlayer::First() {
  StopThread();
  position_.store(0);
  Report(0);
  Refresh(0);
}

void FilePlayer::Last() {
  StopThread();
  const int count = Count();
  Refresh(count);
  position_.store(count);
  Report(count);
}

void FilePlayer::StepPrev() {
  const int p = position_.load();
  if (p <= 0) return;
  position_.store(p - 1);
  direction_.store(-1);
  fastMode_.store(1);
  if (!playing_.load()) StartThread();
}

void FilePlayer::StepNext() {
  if (position_.load() >= Count()) return;
  direction_.store(1);
  fastMode_.store(-1);
  if (!playing_.load()) StartThread();
}

void FilePlayer::BeginSeek() {
  resumeAfterSeek_ = playing_.load();
  StopThread();
}

void FilePlayer::EndSeek(int position) {
  SetPosition(position);
  Refresh(position_.load());
  if (resumeAfterSeek_) StartThread();
  resumeAfterSeek_ = false;
}

void FilePlayer::StartThread() {
  if (thread_.joinable()) thread_.join();  // a thread that ended by itself
  {
    std::lock_guard lock(stopMutex_);
    stopRequested_ = false;
  }
  playing_.store(true);
  try {
    thread_ = std::thread([this] { Run(); });
    startFailed_ = false;
  } catch (const std::system_error&) {
    // No thread could be made (resources exhausted): nothing plays, and the caller says so.
    playing_.store(false);
    startFailed_ = true;
  }
}

void FilePlayer::StopThread() {
  playing_.store(false);
  {
    std::lock_guard lock(stopMutex_);
    stopRequested_ = true;
  }
  stopWake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool FilePlayer::DefaultPause(int ms) {
  std::unique_lock lock(stopMutex_);
  return !stopWake_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return stopRequested_; });
}

void FilePlayer::Report(int position) {
  if (observer_ != nullptr) observer_->PositionChanged(position);
}

void FilePlayer::Run() {
  const int end = Count();
  int p = position_.load();
  decoder_.ResetTracking();
  while (p >= 0 && p < end) {
    position_.store(p);
    Report(p);
    if (ShowRecord(p) == ShowResult::kGone) break;
    const int speed = fastMode_.load() == 0 ? speed_.load() : kFastPlaybackSpeed;
    const PlaybackStep step = FilePlaybackStep(speed, channelCount_.load());
    const int direction = direction_.load() < 1 ? -1 : 1;
    if (step.pauseMs > 0) {
      const bool goOn = pause_ ? pause_(step.pauseMs) : DefaultPause(step.pauseMs);
      if (!goOn) break;
    }
    if (direction < 0) {
      p = std::max(0, p - step.extraSkip);
    } else {
      p += step.extraSkip;
    }
    p += direction;
    if (p < 0) {
      position_.store(0);
      Report(0);
      break;
    }
    if (!playing_.load()) break;
    // The next position is kept even when it lies at or beyond the end, so that Play there
    // turns round.
    position_.store(std::min(p, end));
    if (p >= end) Report(end);
  }
  playing_.store(false);
  if (observer_ != nullptr) observer_->PlayingEnded();
}

}  // namespace tessaly::media
