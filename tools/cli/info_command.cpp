#include "info_command.h"

#include <cstdio>
#include <string>

#include "json_text.h"
#include "media/dvr_file_reader.h"
#include "video/frame_decoder.h"

namespace tessaly::cli {

int RunInfo(const InfoOptions& options) {
  auto source = media::DvrFileSource::Open(options.file);
  if (source == nullptr) {
    std::fprintf(stderr, "Can not open file!\n");
    return kExitUsage;
  }
  video::FrameDecoder parser;
  const media::DvrFileSummary s = media::DvrFileReader(parser).Index(*source);
  if (s.readError) std::fprintf(stderr, "Read error: the report covers the file up to it.\n");

  if (options.json) {
    JsonArray channels;
    for (int ch = 0; ch < media::kDvrChannels; ++ch) {
      if (s.recordsPerChannel[ch] == 0) continue;
      channels.Add(JsonObject().Add("channel", ch + 1).Add("records", s.recordsPerChannel[ch]));
    }
    const std::string text = JsonObject()
                                 .Add("file", options.file)
                                 .Add("bytes", s.fileBytes)
                                 .Add("records", s.records)
                                 .AddRaw("channels", channels.Text())
                                 .Add("firstTime", s.firstTimeText)
                                 .Add("lastTime", s.lastTimeText)
                                 .Add("bytesBeforeFirstMarker", s.bytesBeforeFirstMarker)
                                 .Add("bytesSkipped", s.bytesSkipped)
                                 .Add("lastRecordCut", s.lastRecordCut)
                                 .Add("readError", s.readError)
                                 .Text();
    std::printf("%s\n", text.c_str());
  } else {
    std::printf("File: %s\n", options.file.c_str());
    std::printf("Bytes: %lld\n", static_cast<long long>(s.fileBytes));
    std::printf("Records: %lld\n", static_cast<long long>(s.records));
    for (int ch = 0; ch < media::kDvrChannels; ++ch) {
      if (s.recordsPerChannel[ch] == 0) continue;
      std::printf("  Channel %02d: %lld\n", ch + 1,
                  static_cast<long long>(s.recordsPerChannel[ch]));
    }
    std::printf("First time: %s\n", s.firstTimeText.c_str());
    std::printf("Last time: %s\n", s.lastTimeText.c_str());
    std::printf("Bytes before first marker: %lld\n",
                static_cast<long long>(s.bytesBeforeFirstMarker));
    std::printf("Bytes skipped: %lld\n", static_cast<long long>(s.bytesSkipped));
    std::printf("Last record cut short: %s\n", s.lastRecordCut ? "yes" : "no");
  }
  return s.readError ? kExitUsage : kExitDone;
}

}  // namespace tessaly::cli
