#include "media/export/dvr_export.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "media/dvr_file_reader.h"
#include "video/avi/avi_writer.h"
#include "video/avi/encoder_list.h"
#include "video/avi/jpeg_clip_writer.h"
#include "video/avi/output_file.h"
#include "video/frame_decoder.h"
#include "video/render/channel_renderer.h"
#include "video/render/picture.h"

namespace tessaly::media {
namespace {

constexpr int kExportChannelCount = 16;
constexpr int kPalPictureHeight = 288;
// The blank picture the renderer's panes start with; never exported.
constexpr int kBlankWidth = 320;
constexpr int kBlankHeight = 240;
// How long the export waits for the AVI writer to take a picture before it gives up (a disk that
// takes no picture for this long has stalled).
constexpr std::chrono::seconds kAviWaitForRoom{30};

// One record of the channel in the range, found by the indexing pass.
struct Entry {
  std::size_t input = 0;
  std::int64_t headerOffset = 0;
  int payloadLength = 0;
  std::string timeText;
};

ExportResult Failure(ExportStatus status, std::string message) {
  ExportResult result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

void RemoveFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) video::RemoveRegularFile(file);
}

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = year - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

struct TimeFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

std::optional<TimeFields> ParseTime(const std::string& text) {
  TimeFields f;
  char dateSep1 = 0;
  char dateSep2 = 0;
  char timeSep = 0;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d%c%2d:%2d:%2d%n", &f.year, &dateSep1, &f.month,
                  &dateSep2, &f.day, &timeSep, &f.hour, &f.minute, &f.second, &consumed) != 9 ||
      static_cast<std::size_t>(consumed) != text.size()) {
    return std::nullopt;
  }
  if (dateSep1 != dateSep2 || (dateSep1 != '/' && dateSep1 != '-')) return std::nullopt;
  if (timeSep != ' ' && timeSep != 'T') return std::nullopt;
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
      f.second > 59) {
    return std::nullopt;
  }
  return f;
}

// Seconds of a record's time text by the calendar alone: the records carry no time zone, and
// only differences are used.  -1 for a text that is no time.
std::int64_t RecordSeconds(const std::string& text) {
  const auto f = ParseTime(text);
  if (!f) return -1;
  return DaysFromCivil(f->year, f->month, f->day) * 86400 + f->hour * 3600 + f->minute * 60 +
         f->second;
}

// Each record's time in milliseconds from the first.  A record's time has whole seconds: the
// records of one second are spread evenly over it, so frames keep their order and their rate.
std::vector<std::int64_t> TimesMs(const std::vector<Entry>& entries) {
  std::vector<std::int64_t> times(entries.size(), 0);
  std::int64_t origin = -1;
  for (std::size_t a = 0; a < entries.size();) {
    std::size_t b = a + 1;
    while (b < entries.size() && entries[b].timeText == entries[a].timeText) ++b;
    const std::int64_t seconds = RecordSeconds(entries[a].timeText);
    if (origin < 0 && seconds >= 0) origin = seconds;
    const std::int64_t base = seconds >= 0 && origin >= 0 ? (seconds - origin) * 1000 : 0;
    for (std::size_t i = a; i < b; ++i) {
      times[i] = base + static_cast<std::int64_t>(i - a) * 1000 / static_cast<std::int64_t>(b - a);
    }
    a = b;
  }
  return times;
}

// Frames per second of the range, at least 1: the MP4 stream's nominal rate.
int NominalRate(const std::vector<std::int64_t>& timesMs) {
  if (timesMs.size() < 2) return 1;
  const std::int64_t spanMs = std::max<std::int64_t>(timesMs.back() - timesMs.front(), 1000);
  const auto rate = static_cast<std::int64_t>(timesMs.size()) * 1000 / spanMs;
  return static_cast<int>(std::clamp<std::int64_t>(rate, 1, 60));
}

bool ReadFully(DvrByteSource& source, std::int64_t offset, std::uint8_t* buffer,
               std::size_t length) {
  while (length > 0) {
    const long n = source.ReadAt(offset, buffer, length);
    if (n <= 0) return false;
    offset += n;
    buffer += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

class FailureFlag final : public video::AviExportListener {
 public:
  void AviExportFailed(int, video::AviFailure, const std::string& fileName) override {
    failed.store(true);
    file = fileName;
  }
  std::atomic<bool> failed{false};
  std::string file;
};

// The MP4 side of the renderer's hand-off: the export picture, as the AVI export makes it, at the
// record's own time.
class Mp4Sink final : public video::ExportSink {
 public:
  Mp4Sink(int channel, const std::string& file, const video::AviExportSettings& settings, int rate,
          video::AviCaptionSource captions)
      : channel_(channel),
        settings_(settings),
        captions_(std::move(captions)),
        writer_(file, file) {
    writer_.SetContainer(video::VideoContainer::kMp4);
    writer_.SetEncoder(kMp4Encoder);
    writer_.SetFrameRate(rate);
  }
  bool Exporting(int channel) const override { return channel == channel_ && !failed_; }
  void ExportPicture(int channel, const video::Picture& picture) override {
    if (channel != channel_ || failed_) return;
    std::string title;
    std::string timeText;
    if (captions_) captions_(channel, title, timeText);
    if (!video::PrepareExportPicture(picture, settings_, title, timeText, scaled_)) return;
    const video::BgrView view = scaled_.View();
    const video::AviWriteResult result =
        writer_.WriteFrame(view.pixels, view.width, view.height, view.strideBytes, timeMs_);
    if (result == video::AviWriteResult::kOpenFailed ||
        result == video::AviWriteResult::kWriteFailed) {
      failed_ = true;
    }
  }
  void SetTimeMs(std::int64_t timeMs) { timeMs_ = timeMs; }
  bool Failed() const { return failed_; }
  bool Close() { return writer_.Close() && !failed_; }
  std::int64_t Frames() const { return writer_.frameIndex(); }

 private:
  const int channel_;
  const video::AviExportSettings settings_;
  video::AviCaptionSource captions_;
  video::AviWriter writer_;
  video::Picture scaled_;
  std::int64_t timeMs_ = 0;
  bool failed_ = false;
};

video::Picture BlankPicture() {
  const std::vector<std::uint8_t> black(static_cast<std::size_t>(kBlankWidth) * kBlankHeight * 3,
                                        0);
  video::Picture picture;
  picture.CreateFromBottomUp(black.data(), kBlankWidth, kBlankHeight);
  return picture;
}

class Exporter {
 public:
  explicit Exporter(const ExportRequest& request) : request_(request) {}

  ExportResult Run() {
    if (request_.channel < 0 || request_.channel >= kExportChannelCount) {
      return Failure(ExportStatus::kNoRecords, "No such channel.");
    }
    if (auto failure = CheckEncoder()) return *failure;
    if (auto failure = OpenAndIndex()) return *failure;
    if (entries_.empty()) return NoRecords();
    timesMs_ = TimesMs(entries_);
    started_ = std::chrono::steady_clock::now();
    switch (request_.format) {
      case ExportFormat::kMkvMjpeg:
        return RunJpegClip();
      case ExportFormat::kAvi:
      case ExportFormat::kMp4:
        return RunDecoded();
    }
    return Failure(ExportStatus::kOutputFailed, "Unknown format.");
  }

 private:
  ExportResult NoRecords() const {
    char text[96];
    std::snprintf(text, sizeof text, "Channel %02d has no records in the range.",
                  request_.channel + 1);
    return Failure(ExportStatus::kNoRecords, text);
  }

  std::string AviEncoder() const {
    return request_.encoder.empty() ? std::string(video::kDefaultAviEncoder) : request_.encoder;
  }

  std::optional<ExportResult> CheckEncoder() const {
    if (request_.format == ExportFormat::kAvi &&
        video::FindEncoder(video::AviEncoders(), AviEncoder()) < 0) {
      return Failure(ExportStatus::kUnknownCodec, "Unknown codec: " + AviEncoder());
    }
    if (request_.format == ExportFormat::kMp4 && !video::HasVideoEncoder(kMp4Encoder)) {
      return Failure(ExportStatus::kUnknownCodec,
                     std::string("This FFmpeg build has no ") + kMp4Encoder + " encoder.");
    }
    return std::nullopt;
  }

  std::optional<ExportResult> OpenAndIndex() {
    video::FrameDecoder parser;
    for (std::size_t i = 0; i < request_.inputs.size(); ++i) {
      auto source = DvrFileSource::Open(request_.inputs[i]);
      if (source == nullptr) {
        return Failure(ExportStatus::kInputFailed, "Can not open file! " + request_.inputs[i]);
      }
      const DvrFileSummary summary =
          DvrFileReader(parser).Index(*source, [&](const DvrRecordEntry& e) {
            if (e.channel != request_.channel || !e.complete) return true;
            const std::string time = e.timeText;
            if (!request_.fromTime.empty() && time < request_.fromTime) return true;
            if (!request_.toTime.empty() && time > request_.toTime) return true;
            entries_.push_back({i, e.headerOffset, e.payloadLength, time});
            return true;
          });
      if (summary.readError) {
        return Failure(ExportStatus::kInputFailed, "Read error in " + request_.inputs[i]);
      }
      sources_.push_back(std::move(source));
    }
    return std::nullopt;
  }

  // Header and payload of entry `i` into `record_`; false on a read error.
  bool ReadRecord(std::size_t i) {
    const Entry& e = entries_[i];
    record_.resize(video::kHeaderLength + static_cast<std::size_t>(e.payloadLength));
    if (!ReadFully(*sources_[e.input], e.headerOffset, record_.data(), record_.size())) {
      return false;
    }
    bytesRead_ += static_cast<std::int64_t>(video::kSyncLength + record_.size());
    return true;
  }

  void Exported(std::size_t i, ExportResult& result) const {
    const Entry& e = entries_[i];
    RecordPlace place{request_.inputs[e.input], e.headerOffset, e.timeText};
    if (result.records == 0) result.first = place;
    result.last = std::move(place);
    ++result.records;
  }

  void Report(std::size_t done) const {
    if (!request_.progress) return;
    ExportProgress p;
    p.records = static_cast<std::int64_t>(done);
    p.totalRecords = static_cast<std::int64_t>(entries_.size());
    p.percent = 100.0 * static_cast<double>(done) / static_cast<double>(entries_.size());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    p.megabytesPerSecond = seconds > 0 ? static_cast<double>(bytesRead_) / 1e6 / seconds : 0;
    request_.progress(p);
  }

  // The standard of the channel's pictures, from the first record's JPEG: PAL pictures are 288
  // lines high.
  video::VideoStandard Standard() {
    if (!ReadRecord(0)) return video::VideoStandard::kNtsc;
    std::vector<std::uint8_t> plain(record_.size());
    const std::size_t n = video::UnscrambleRecord(record_.data(), record_.size(), plain.data());
    int width = 0;
    int height = 0;
    if (n > video::kHeaderLength &&
        video::JpegDimensions(plain.data() + video::kHeaderLength, n - video::kHeaderLength, width,
                              height) &&
        height == kPalPictureHeight) {
      return video::VideoStandard::kPal;
    }
    return video::VideoStandard::kNtsc;
  }

  // A temporary name beside `output`: the file gets its own name only once it is complete.
  std::string PartName() const { return request_.output + ".part"; }

  ExportResult Finish(ExportResult result, const std::string& part) const {
    std::error_code error;
    std::filesystem::rename(part, request_.output, error);
    if (error) {
      RemoveFiles({part});
      return Failure(ExportStatus::kOutputFailed,
                     "Can not write " + request_.output + ": " + error.message());
    }
    result.outputs = {request_.output};
    return result;
  }

  ExportResult RunJpegClip() {
    const std::string part = PartName();
    ExportResult result;
    {
      video::JpegClipWriter writer(part);
      std::vector<std::uint8_t> plain;
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!ReadRecord(i)) {
          writer.Close();
          RemoveFiles({part});
          return Failure(ExportStatus::kInputFailed, "Read error in " + request_.inputs[i]);
        }
        plain.resize(record_.size());
        const std::size_t n = video::UnscrambleRecord(record_.data(), record_.size(), plain.data());
        if (n > video::kHeaderLength) {
          const std::uint8_t* jpeg = plain.data() + video::kHeaderLength;
          const std::size_t length = video::JpegStreamLength(jpeg, n - video::kHeaderLength);
          const video::JpegClipResult r = writer.WritePicture(jpeg, length, timesMs_[i]);
          if (r == video::JpegClipResult::kWritten) Exported(i, result);
          if (r == video::JpegClipResult::kOpenFailed || r == video::JpegClipResult::kWriteFailed) {
            writer.Close();
            RemoveFiles({part});
            return Failure(ExportStatus::kOutputFailed, "Can not write " + request_.output);
          }
        }
        Report(i + 1);
      }
      if (!writer.Close()) {
        RemoveFiles({part});
        return Failure(ExportStatus::kOutputFailed, "Can not write " + request_.output);
      }
    }
    if (result.records == 0) return NoRecords();
    return Finish(std::move(result), part);
  }

  ExportResult RunDecoded() {
    const video::VideoStandard standard = Standard();
    bytesRead_ = 0;  // the look at the first record is not part of the export's reading
    video::AviExportSettings settings = request_.settings;
    settings.format = standard == video::VideoStandard::kPal ? 1 : 0;
    settings.encoder = AviEncoder();

    // The window's path: the decoder hands its pictures to the renderer, which hands those of
    // exported channels, whole or halved, to the export.
    video::ChannelRenderer renderer(BlankPicture(), kExportChannelCount, nullptr);
    video::FrameDecoder decoder(standard, &renderer);
    video::AviCaptionSource captions;
    if (request_.caption) {
      captions = [&renderer](int pane, std::string& title, std::string& timeText) {
        const video::PaneSnapshot snapshot = renderer.Snapshot(pane);
        title = snapshot.title;
        timeText = snapshot.timeText;
      };
    }

    FailureFlag failure;
    std::unique_ptr<video::AviExport> avi;
    std::unique_ptr<Mp4Sink> mp4;
    const std::string part = PartName();
    if (request_.format == ExportFormat::kAvi) {
      // An offline export may wait for the writer: nothing is lost by reading the input slower.
      avi = std::make_unique<video::AviExport>(captions, &failure, kAviWaitForRoom);
      std::array<bool, video::kAviChannels> chosen{};
      chosen[static_cast<std::size_t>(request_.channel)] = true;
      avi->Start(request_.output, chosen, settings);
      renderer.SetExportSink(avi.get());
    } else {
      mp4 = std::make_unique<Mp4Sink>(request_.channel, part, settings, NominalRate(timesMs_),
                                      captions);
      renderer.SetExportSink(mp4.get());
    }
    auto created = [&] {
      return avi ? avi->CreatedFiles(request_.channel) : std::vector<std::string>{part};
    };
    auto fail = [&](ExportStatus status, std::string message) {
      renderer.SetExportSink(nullptr);
      if (avi) avi->Stop();
      if (mp4) mp4->Close();
      RemoveFiles(created());
      return Failure(status, std::move(message));
    };

    ExportResult result;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!ReadRecord(i)) {
        return fail(ExportStatus::kInputFailed, "Read error in " + request_.inputs[i]);
      }
      if (mp4) mp4->SetTimeMs(timesMs_[i]);
      if (decoder.ParseHeader(record_.data())) {
        decoder.DisplayFrame(record_.data(), record_.size());
        if (decoder.LastResult() == video::DisplayResult::kShown) Exported(i, result);
      }
      if (failure.failed.load() || (mp4 && mp4->Failed())) {
        return fail(ExportStatus::kOutputFailed, "Can not write " + request_.output);
      }
      Report(i + 1);
    }
    renderer.SetExportSink(nullptr);
    const bool closed = avi ? avi->Stop() : mp4->Close();
    if (!closed || failure.failed.load()) {
      RemoveFiles(created());
      return Failure(ExportStatus::kOutputFailed, "Can not write " + request_.output);
    }
    if (result.records == 0) {
      RemoveFiles(created());
      return NoRecords();
    }
    if (mp4) return Finish(std::move(result), part);
    result.outputs = avi->CreatedFiles(request_.channel);
    return result;
  }

  const ExportRequest& request_;
  std::vector<std::unique_ptr<DvrFileSource>> sources_;
  std::vector<Entry> entries_;
  std::vector<std::int64_t> timesMs_;
  std::vector<std::uint8_t> record_;
  std::int64_t bytesRead_ = 0;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

ExportResult ExportRecords(const ExportRequest& request) {
  return Exporter(request).Run();
}

std::string NormalizeRecordTime(const std::string& text) {
  const auto f = ParseTime(text);
  if (!f) return {};
  char out[32];
  std::snprintf(out, sizeof out, "%04d/%02d/%02d %02d:%02d:%02d", f->year, f->month, f->day,
                f->hour, f->minute, f->second);
  return out;
}

}  // namespace tessaly::media
