#include "video/avi/avi_export.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

namespace tessaly::video {
namespace {

// Sources wider than this are full-width (D1) pictures.
constexpr int kWideSourceWidth = 600;

bool FileExists(const std::string& name) {
  std::error_code error;
  return std::filesystem::exists(name, error);
}

}  // namespace

AviFrameSize AviExportSize(int sourceWidth, const AviExportSettings& settings) {
  const bool pal = settings.format == 1;
  if (sourceWidth > kWideSourceWidth) {
    if (settings.fullSize) return {720, pal ? 576 : 480};
    return {720, pal ? 288 : 240};
  }
  return {320, pal ? 288 : 240};
}

bool PrepareExportPicture(const Picture& picture, const AviExportSettings& settings,
                          std::string_view title, std::string_view timeText, Picture& out) {
  const AviFrameSize size = AviExportSize(picture.width(), settings);
  if (picture.ResampleInto(out, size.width, size.height) == 0) return false;
  out.StampCaption(title, timeText);
  return true;
}

std::string AviBaseName(const std::string& fileName, int channel) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "_CH-%02d-", channel + 1);
  return fileName + suffix;
}

std::string AviFileName(const std::string& baseName, int sequence) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%04d.avi", sequence);
  return baseName + suffix;
}

AviExport::AviExport(AviCaptionSource captions, AviExportListener* listener,
                     std::chrono::milliseconds waitForRoom)
    : captions_(std::move(captions)),
      listener_(listener),
      waitForRoom_(waitForRoom),
      writer_([this] { WriterLoop(); }) {}

AviExport::~AviExport() {
  Stop();
  queue_.Quit();
  writer_.join();
}

std::unique_ptr<AviWriter> AviExport::MakeWriter(const std::string& fileName,
                                                 const std::string& baseName, int frameRate) const {
  auto writer = std::make_unique<AviWriter>(fileName, baseName);
  writer->SetEncoder(settings_.encoder);
  writer->SetFrameRate(frameRate);
  return writer;
}

std::string AviExport::UnusedFileName(int& sequence, const std::string& baseName, int first) {
  // A run started again under the same name would otherwise begin by truncating the first
  // run's files: an existing file is never overwritten, the channel's sequence moves on past it.
  std::string name = AviFileName(baseName, first);
  while (FileExists(name) && sequence < kMaxAviSequence) {
    ++sequence;
    name = AviFileName(baseName, sequence);
  }
  return name;
}

int AviExport::Start(const std::string& fileName, const std::array<bool, kAviChannels>& chosen,
                     const AviExportSettings& settings) {
  Stop();
  // A writer still busy with the last run (its disk stalled past the stop's bound) keeps it: no
  // new run starts under it.
  if (!queue_.WaitDrained(std::chrono::milliseconds(0))) return 0;
  settings_ = settings;
  const int frameRate = settings.frame / 2;
  auto run = std::make_unique<Run>();
  run->id = ++lastRun_;
  int count = 0;
  for (int i = 0; i < kAviChannels; ++i) {
    if (!chosen[static_cast<std::size_t>(i)]) continue;
    Channel& ch = channels_[static_cast<std::size_t>(i)];
    std::lock_guard lock(ch.info);
    const std::string base = AviBaseName(fileName, i);
    ch.created.clear();
    auto writer = MakeWriter(UnusedFileName(ch.sequence, base, 0), base, frameRate);
    ch.frameRate = writer->frameRate();
    ch.currentFile = writer->fileName();
    run->writers[static_cast<std::size_t>(i)] = std::move(writer);
    ++count;
  }
  if (count == 0) return 0;
  const std::uint64_t id = run->id;
  {
    std::lock_guard lock(runsMutex_);
    runs_.push_back(std::move(run));
  }
  for (int i = 0; i < kAviChannels; ++i) {
    if (!chosen[static_cast<std::size_t>(i)]) continue;
    Channel& ch = channels_[static_cast<std::size_t>(i)];
    std::lock_guard lock(ch.mutex);
    ch.run.store(id);
    ch.on.store(true);
  }
  currentRun_ = id;
  active_.store(true);
  return count;
}

void AviExport::StopInBackground(std::function<void(bool ok)> done) {
  for (Channel& ch : channels_) {
    {
      std::lock_guard lock(ch.mutex);
      ch.on.store(false);
      ch.run.store(0);
    }
    std::lock_guard info(ch.info);
    ch.currentFile.clear();
  }
  active_.store(false);
  const std::uint64_t id = currentRun_;
  currentRun_ = 0;
  if (id == 0) {
    if (done) done(true);
    return;
  }
  {
    std::lock_guard lock(runsMutex_);
    if (Run* run = FindRun(id)) run->done = std::move(done);
  }
  queue_.QueueEnd(id);
}

bool AviExport::Stop() {
  // Shared with the writer thread, which may still tell it after a stop that gave up waiting.
  auto ok = std::make_shared<std::atomic<bool>>(true);
  StopInBackground([ok](bool closed) { ok->store(closed); });
  const bool drained = queue_.WaitDrained(kStopLimit);
  if (drained) queue_.Trim();
  return drained && ok->load();
}

bool AviExport::Exporting(int channel) const {
  return ValidChannel(channel) && channels_[static_cast<std::size_t>(channel)].on.load();
}

void AviExport::ExportPicture(int channel, const Picture& picture) {
  if (!ValidChannel(channel) || !picture.IsValid()) return;
  Channel& ch = channels_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(ch.mutex);
  if (!ch.on.load()) return;

  const AviFrameSize size = AviExportSize(picture.width(), settings_);
  ExportQueue::Entry* entry = queue_.Acquire(
      static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3,
      waitForRoom_);
  if (entry == nullptr) {
    Overflow(ch);
    return;
  }
  entry->channel = channel;
  if (captions_) {
    captions_(channel, entry->title, entry->timeText);
  } else {
    entry->title.clear();
    entry->timeText.clear();
  }
  if (!PrepareExportPicture(picture, settings_, entry->title, entry->timeText, entry->picture)) {
    queue_.Return(entry);
    return;
  }
  queue_.Queue(entry, ch.run.load());
}

void AviExport::Overflow(Channel& ch) {
  // The disk has not kept up for seconds: rather than skip pictures unseen, the channel's file
  // ends with the last picture queued and the operator is told.
  ch.on.store(false);
  queue_.QueueClose(ch.run.load(), Index(ch));
  std::string file;
  {
    std::lock_guard info(ch.info);
    file = ch.currentFile;
  }
  if (listener_ != nullptr) listener_->AviExportFailed(Index(ch), AviFailure::kQueueFull, file);
}

AviExport::Run* AviExport::FindRun(std::uint64_t id) {
  for (auto& run : runs_) {
    if (run->id == id) return run.get();
  }
  return nullptr;
}

void AviExport::WriterLoop() {
  ExportQueue::Item item;
  while (queue_.Pop(item)) {
    Handle(item);
    queue_.Done(item);
  }
}

void AviExport::Handle(const ExportQueue::Item& item) {
  Run* run = nullptr;
  {
    std::lock_guard lock(runsMutex_);
    run = FindRun(item.run);
  }
  if (run == nullptr || !ValidChannel(item.channel)) return;
  auto& writer = run->writers[static_cast<std::size_t>(item.channel)];
  switch (item.kind) {
    case ExportQueue::Kind::kPicture:
      if (item.entry != nullptr) Write(*run, item.channel, *item.entry);
      return;
    case ExportQueue::Kind::kCloseChannel:
      if (writer) {
        if (!writer->Close()) run->ok = false;
        writer.reset();
      }
      return;
    case ExportQueue::Kind::kEndRun: {
      // Closing (the encoder's tail, the index) happens here: no source can reach these writers.
      for (auto& w : run->writers) {
        if (w && !w->Close()) run->ok = false;
        w.reset();
      }
      std::function<void(bool)> done;
      const bool ok = run->ok;
      {
        std::lock_guard lock(runsMutex_);
        done = std::move(run->done);
        std::erase_if(runs_, [&](const auto& r) { return r.get() == run; });
      }
      if (done) done(ok);
      return;
    }
  }
}

void AviExport::Write(Run& run, int channel, const ExportQueue::Entry& entry) {
  auto& writer = run.writers[static_cast<std::size_t>(channel)];
  if (!writer) return;
  Channel& ch = channels_[static_cast<std::size_t>(channel)];
  const BgrView view = entry.picture.View();
  const AviWriteResult result =
      writer->WriteFrame(view.pixels, view.width, view.height, view.strideBytes);
  if (result == AviWriteResult::kWritten && writer->frameIndex() == 1) {
    std::lock_guard info(ch.info);
    ch.created.push_back(writer->fileName());
  }
  if (result == AviWriteResult::kOpenFailed || result == AviWriteResult::kWriteFailed) {
    // The channel stops exporting: nothing later could reach the file, and the operator is told
    // once rather than seeing a lamp that claims video is being saved.
    const std::string file = writer->fileName();
    writer->Close();
    writer.reset();
    Fail(run, ch,
         result == AviWriteResult::kOpenFailed ? AviFailure::kOpenFailed
                                               : AviFailure::kWriteFailed,
         file);
    return;
  }
  if (writer->bytesWritten() > settings_.rolloverBytes) Rotate(run, ch);
}

void AviExport::Fail(Run& run, Channel& ch, AviFailure failure, const std::string& file) {
  // Only the run the channel still feeds is switched off (a new run starts only once this one's
  // queue is drained, so the check cannot race a Start).
  if (ch.run.load() == run.id) ch.on.store(false);
  {
    std::lock_guard info(ch.info);
    if (ch.currentFile == file) ch.currentFile.clear();
  }
  if (listener_ != nullptr) listener_->AviExportFailed(Index(ch), failure, file);
}

void AviExport::Rotate(Run& run, Channel& ch) {
  auto& writer = run.writers[static_cast<std::size_t>(Index(ch))];
  const std::string base = writer->baseName();
  const std::string finished = writer->fileName();
  const bool closed = writer->Close();
  writer.reset();
  if (!closed) {
    // The tail of the finished file did not reach the disk: the next file would fail alike.
    run.ok = false;
    Fail(run, ch, AviFailure::kWriteFailed, finished);
    return;
  }
  // The file system is asked outside the lock: the getters run on the GUI thread.
  int sequence = 0;
  int frameRate = 0;
  {
    std::lock_guard info(ch.info);
    sequence = ++ch.sequence;
    frameRate = ch.frameRate;
  }
  const std::string name = UnusedFileName(sequence, base, sequence);
  writer = MakeWriter(name, base, frameRate);
  std::lock_guard info(ch.info);
  ch.sequence = sequence;
  ch.currentFile = name;
}

int AviExport::Sequence(int channel) const {
  if (!ValidChannel(channel)) return 0;
  const Channel& ch = channels_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(ch.info);
  return ch.sequence;
}

std::vector<std::string> AviExport::CreatedFiles(int channel) const {
  if (!ValidChannel(channel)) return {};
  const Channel& ch = channels_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(ch.info);
  return ch.created;
}

std::string AviExport::CurrentFile(int channel) const {
  if (!ValidChannel(channel)) return {};
  const Channel& ch = channels_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(ch.info);
  return ch.currentFile;
}

}  // namespace tessaly::video
