#include "media/disk_scanner.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tessaly::media {

ScanPace PaceFor(int speed) {
  speed = std::clamp(speed, 0, kMaxScanSpeed);
  ScanPace pace;
  if (speed > 10) {
    pace.skip = static_cast<std::int64_t>(speed * 5 - 50) * 20;
  } else {
    pace.waitMs = 50 - speed * 5;
  }
  return pace;
}

DiskWalk::DiskWalk(DiskMedium& medium, bool cdrom, const DiskScanTargets& targets)
    : medium_(medium), targets_(targets), audioBlock_(kAudioBlockBytes, 0) {
  if (cdrom) {
    cdrom_ = std::make_unique<CdromLayout>(medium);
  } else {
    hdd_ = std::make_unique<HddLayout>(medium);
  }
}

std::int64_t DiskWalk::Position() const {
  return cdrom_ ? cdrom_->Position() : hdd_->Position();
}

void DiskWalk::SetPosition(std::int64_t position) {
  position = std::max<std::int64_t>(position, 0);
  if (cdrom_) {
    cdrom_->SetPosition(position);
  } else {
    hdd_->SetPosition(position);
  }
}

void DiskWalk::SetAssembleFrames(bool assemble) {
  if (hdd_) hdd_->SetAssemble(assemble);
}

void DiskWalk::Deliver(const DiskFrame& frame) {
  ++counts_.frames;
  if (frame.display.empty()) {  // not assembled: the header alone
    if (targets_.decoder != nullptr) targets_.decoder->ParseHeader(frame.record.data());
    return;
  }
  const DiskFrameLine line{frame.header.channel, frame.header.resolutionCode,
                           frame.header.payloadLength};
  if (targets_.recorder != nullptr && targets_.recorder->IsRecording()) {
    // A .dvr record's length word announces at most 65,536 payload bytes, and its readers take
    // nothing longer: a longer frame cannot be stored without breaking the file, so it is left
    // out, counted and told.
    if (frame.header.payloadLength > video::kMaxPayloadLength) {
      ++counts_.notRecorded;
      if (targets_.observer != nullptr) targets_.observer->FrameNotRecorded(line);
    } else {
      targets_.recorder->Append(frame.record.data(), frame.record.size());
    }
  }
  if (targets_.decoder != nullptr && targets_.decoder->ParseHeader(frame.record.data())) {
    targets_.decoder->DisplayFrame(frame.display.data(), frame.display.size());
  }
  if (targets_.observer != nullptr) targets_.observer->DiskFrameShown(line);
}

void DiskWalk::Gather(std::span<const std::uint8_t> audio) {
  std::memcpy(audioBlock_.data() + static_cast<std::size_t>(audioSlot_) * kAudioSectorBytes,
              audio.data(), kAudioSectorBytes);
  if (++audioSlot_ < kAudioSectorsPerBlock) return;
  audioSlot_ = 0;
  ++counts_.audioBlocks;
  if (audioSink_) {
    audioSink_(audioBlock_);
    return;
  }
  if (targets_.audio == nullptr || !targets_.audio->IsPlaying()) return;
  if (targets_.audio->SubmitBlock(audioBlock_, kAudioHandOffMs) != 1 &&
      targets_.observer != nullptr) {
    targets_.observer->AudioBlockLost();
  }
}

bool DiskWalk::Pass(int step, bool muted, ScanEnd& end, std::int64_t& position) {
  if (cdrom_) {
    const CdStep s = cdrom_->Step();
    counts_.unitsRead = cdrom_->BlocksRead();
    counts_.tagged = cdrom_->RecordStarts();
    switch (s.kind) {
      case CdStepKind::kFrame:
        foundAny_ = true;
        Deliver(s.frame);
        return true;
      case CdStepKind::kSkipped:
        foundAny_ = true;
        ++counts_.skipped;
        return true;
      case CdStepKind::kNotFound:
        end = ScanEnd::kNotFound;
        return false;
      case CdStepKind::kEnd:
        end = ScanEnd::kEndOfDisk;
        return false;
      case CdStepKind::kReadError:
        ++counts_.readErrors;
        end = ScanEnd::kReadError;
        position = s.errorPosition;
        return false;
    }
    return false;
  }
  const HddStep s = hdd_->Step(step);
  counts_.unitsRead = hdd_->SectorsRead();
  counts_.tagged = hdd_->TaggedSectors();
  switch (s.kind) {
    case HddStepKind::kFrame:
      foundAny_ = true;
      Deliver(s.frame);
      return true;
    case HddStepKind::kAudio:
      foundAny_ = true;
      if (!muted) Gather(s.audio);
      return true;
    case HddStepKind::kSkipped:
      foundAny_ = true;
      ++counts_.skipped;
      return true;
    case HddStepKind::kNotFound:
      return true;
    case HddStepKind::kEnd:
      end = ScanEnd::kEndOfDisk;
      return false;
    case HddStepKind::kReadError:
      ++counts_.readErrors;
      end = ScanEnd::kReadError;
      position = s.errorPosition;
      return false;
  }
  return false;
}

DiskScanner::DiskScanner(const DiskScanTargets& targets) : targets_(targets) {}

DiskScanner::~DiskScanner() {
  Stop();
}

void DiskScanner::SetMedium(DiskMedium* medium, bool cdrom) {
  Stop();
  walk_.reset();
  if (medium != nullptr) walk_ = std::make_unique<DiskWalk>(*medium, cdrom, targets_);
  position_.store(0, std::memory_order_release);
}

bool DiskScanner::Play() {
  return Launch(0);
}

bool DiskScanner::Step(int step) {
  if (walk_ == nullptr || walk_->IsCdrom() || step == 0) return false;
  return Launch(step < 0 ? -1 : 1);
}

bool DiskScanner::Launch(int step) {
  if (walk_ == nullptr || busy_.load(std::memory_order_acquire)) return false;
  if (thread_.joinable()) thread_.join();  // a run that ended on its own
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  busy_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread(&DiskScanner::Run, this, step);
  } catch (const std::system_error&) {
    busy_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void DiskScanner::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DiskScanner::Reap() {
  if (!busy_.load(std::memory_order_acquire) && thread_.joinable()) thread_.join();
}

void DiskScanner::SetPosition(std::int64_t position) {
  if (walk_ == nullptr || busy_.load(std::memory_order_acquire)) return;
  walk_->SetPosition(position);
  position_.store(walk_->Position(), std::memory_order_release);
}

std::int64_t DiskScanner::Units() const {
  return walk_ != nullptr ? walk_->Units() : 0;
}

void DiskScanner::SetSpeed(int speed) {
  speed_.store(std::clamp(speed, 0, kMaxScanSpeed), std::memory_order_relaxed);
}

void DiskScanner::SetMuted(bool muted) {
  muted_.store(muted, std::memory_order_relaxed);
  audioReset_.store(true, std::memory_order_release);
  if (targets_.audio != nullptr) targets_.audio->SetMuted(muted);
}

DiskScanCounts DiskScanner::Counts() const {
  if (walk_ == nullptr || busy_.load(std::memory_order_acquire)) return {};
  return walk_->Counts();
}

bool DiskScanner::Pause(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (pauseHook_) {
    lock.unlock();
    pauseHook_(wait);
    lock.lock();
    return !stop_;
  }
  return !wake_.wait_for(lock, wait, [this] { return stop_; });
}

void DiskScanner::Run(int step) {
  ScanEnd end = ScanEnd::kStopped;
  std::int64_t failed = -1;
  const auto stopping = [this] {
    std::lock_guard lock(mutex_);
    return stop_;
  };
  if (audioReset_.exchange(false, std::memory_order_acq_rel)) walk_->ResetAudio();
  if (step != 0) {
    walk_->Pass(step, IsMuted(), end, failed);
  } else {
    std::int64_t previous = 0;  // the position the previous pass ended at
    for (;;) {
      if (audioReset_.exchange(false, std::memory_order_acq_rel)) walk_->ResetAudio();
      if (!walk_->Pass(+1, IsMuted(), end, failed)) break;
      position_.store(walk_->Position(), std::memory_order_release);
      if (!walk_->IsCdrom() && previous > kNoRecordingLimit && !walk_->FoundAny()) {
        end = ScanEnd::kNoRecording;
        break;
      }
      if (stopping()) break;
      const ScanPace pace = PaceFor(Speed());
      std::int64_t p = walk_->Position();
      if (pace.skip > 0) {
        p += pace.skip;
        walk_->SetPosition(p);
      } else if (pace.waitMs > 0 && !Pause(std::chrono::milliseconds(pace.waitMs))) {
        break;
      }
      previous = p;
      position_.store(p, std::memory_order_release);
      if (p >= walk_->Units()) {
        end = ScanEnd::kEndOfDisk;
        break;
      }
    }
  }
  position_.store(walk_->Position(), std::memory_order_release);
  busy_.store(false, std::memory_order_release);
  if (targets_.observer != nullptr) targets_.observer->ScanEnded(end, failed);
}

}  // namespace tessaly::media
