#include "video/avi/avi_export.h"

#include <cstdio>
#include <filesystem>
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

AviExport::AviExport(AviCaptionSource captions, AviExportListener* listener)
    : captions_(std::move(captions)), listener_(listener) {}

AviExport::~AviExport() {
  Stop();
}

std::unique_ptr<AviWriter> AviExport::MakeWriter(const std::string& fileName,
                                                 const std::string& baseName, int frameRate) const {
  auto writer = std::make_unique<AviWriter>(fileName, baseName);
  writer->SetEncoder(settings_.encoder);
  writer->SetFrameRate(frameRate);
  return writer;
}

std::string AviExport::UnusedFileName(Channel& ch, const std::string& baseName, int sequence) {
  // A run started again under the same name would otherwise begin by truncating the first
  // run's files: an existing file is never overwritten, the channel's sequence moves on past it.
  std::string name = AviFileName(baseName, sequence);
  while (FileExists(name) && ch.sequence < kMaxAviSequence) {
    ++ch.sequence;
    name = AviFileName(baseName, ch.sequence);
  }
  return name;
}

int AviExport::Start(const std::string& fileName, const std::array<bool, kAviChannels>& chosen,
                     const AviExportSettings& settings) {
  Stop();
  settings_ = settings;
  const int frameRate = settings.frame / 2;
  int count = 0;
  for (int i = 0; i < kAviChannels; ++i) {
    if (!chosen[static_cast<std::size_t>(i)]) continue;
    Channel& ch = channels_[static_cast<std::size_t>(i)];
    std::lock_guard lock(ch.mutex);
    const std::string base = AviBaseName(fileName, i);
    ch.created.clear();
    ch.writer = MakeWriter(UnusedFileName(ch, base, 0), base, frameRate);
    ch.frameRate = ch.writer->frameRate();
    ch.on.store(true);
    ++count;
  }
  active_.store(count > 0);
  return count;
}

std::vector<std::unique_ptr<AviWriter>> AviExport::TakeWriters() {
  std::vector<std::unique_ptr<AviWriter>> writers;
  for (Channel& ch : channels_) {
    std::lock_guard lock(ch.mutex);
    ch.on.store(false);
    if (ch.writer) writers.push_back(std::move(ch.writer));
  }
  active_.store(false);
  return writers;
}

// Closing (the encoder's tail, the index) happens outside the channel locks: no source can reach
// a taken writer any more.
bool AviExport::CloseAll(std::vector<std::unique_ptr<AviWriter>>& writers) {
  bool ok = true;
  for (auto& writer : writers) {
    if (!writer->Close()) ok = false;
  }
  writers.clear();
  return ok;
}

void AviExport::JoinClosers(bool all) {
  for (auto it = closers_.begin(); it != closers_.end();) {
    if (all || it->finished->load()) {
      it->thread.join();
      it = closers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool AviExport::Stop() {
  auto writers = TakeWriters();
  JoinClosers(true);
  return CloseAll(writers);
}

void AviExport::StopInBackground(std::function<void(bool ok)> done) {
  auto writers = TakeWriters();
  JoinClosers(false);
  if (writers.empty()) {
    if (done) done(true);
    return;
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([writers = std::move(writers), done = std::move(done), finished]() mutable {
    const bool ok = CloseAll(writers);
    if (done) done(ok);
    finished->store(true);
  });
  closers_.push_back({std::move(thread), std::move(finished)});
}

bool AviExport::Exporting(int channel) const {
  return ValidChannel(channel) && channels_[static_cast<std::size_t>(channel)].on.load();
}

void AviExport::ExportPicture(int channel, const Picture& picture) {
  if (!ValidChannel(channel) || !picture.IsValid()) return;
  Channel& ch = channels_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(ch.mutex);
  if (!ch.on.load() || !ch.writer) return;

  std::string title;
  std::string timeText;
  if (captions_) captions_(channel, title, timeText);
  if (!PrepareExportPicture(picture, settings_, title, timeText, ch.scaled)) return;

  const BgrView view = ch.scaled.View();
  const AviWriteResult result =
      ch.writer->WriteFrame(view.pixels, view.width, view.height, view.strideBytes);
  if (result == AviWriteResult::kWritten && ch.writer->frameIndex() == 1) {
    ch.created.push_back(ch.writer->fileName());
  }
  if (result == AviWriteResult::kOpenFailed || result == AviWriteResult::kWriteFailed) {
    // The channel stops exporting: nothing later could reach the file, and the operator is told
    // once rather than seeing a lamp that claims video is being saved.
    ch.on.store(false);
    const std::string file = ch.writer->fileName();
    ch.writer->Close();
    ch.writer.reset();
    if (listener_ != nullptr) {
      listener_->AviExportFailed(channel,
                                 result == AviWriteResult::kOpenFailed ? AviFailure::kOpenFailed
                                                                       : AviFailure::kWriteFailed,
                                 file);
    }
    return;
  }
  if (ch.writer->bytesWritten() > settings_.rolloverBytes) Rotate(ch);
}

void AviExport::Rotate(Channel& ch) {
  const std::string base = ch.writer->baseName();
  const std::string finished = ch.writer->fileName();
  const bool closed = ch.writer->Close();
  ch.writer.reset();
  if (!closed) {
    // The tail of the finished file did not reach the disk: the next file would fail alike.
    ch.on.store(false);
    if (listener_ != nullptr) {
      listener_->AviExportFailed(static_cast<int>(&ch - channels_.data()), AviFailure::kWriteFailed,
                                 finished);
    }
    return;
  }
  ++ch.sequence;
  ch.writer = MakeWriter(UnusedFileName(ch, base, ch.sequence), base, ch.frameRate);
}

int AviExport::Sequence(int channel) const {
  if (!ValidChannel(channel)) return 0;
  const Channel& ch = channels_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(ch.mutex);
  return ch.sequence;
}

std::vector<std::string> AviExport::CreatedFiles(int channel) const {
  if (!ValidChannel(channel)) return {};
  const Channel& ch = channels_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(ch.mutex);
  return ch.created;
}

std::string AviExport::CurrentFile(int channel) const {
  if (!ValidChannel(channel)) return {};
  const Channel& ch = channels_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(ch.mutex);
  return ch.writer ? ch.writer->fileName() : std::string();
}

}  // namespace tessaly::video
