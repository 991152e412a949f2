#include "stream_verb.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>

#include "decode_trouble.h"
#include "exit_codes.h"

namespace tessaly::cli {

namespace {

// Up to a year: enough for any unattended run, small enough for the steady clock.
const CLI::Validator kDuration(
    [](std::string& text) -> std::string {
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(value) || value <= 0 ||
          value > 366.0 * 24 * 3600) {
        return "a duration above 0 and up to a year, not " + text;
      }
      return {};
    },
    "SECONDS");

const CLI::Validator kNotEmpty(
    [](std::string& text) -> std::string { return text.empty() ? "needs a folder" : ""; }, "DIR");

bool Reported(const LiveChannel& channel) {
  return channel.counts.received != 0 || channel.counts.decoded != 0;
}

}  // namespace

void AddStreamOptions(CLI::App& verb, LiveOptions& options, std::string& standard) {
  verb.add_option("--frames", options.frames, "stop after N decoded records in total")
      ->option_text("N")
      ->check(CLI::Range(1L, 1000000000L));
  verb.add_option("--seconds", options.seconds, "stop after S seconds")
      ->option_text("S")
      ->check(kDuration);
  verb.add_option("--record", options.recordDir, "record the stream to .dvr files in DIR")
      ->option_text("DIR")
      ->check(kNotEmpty);
  verb.add_option("--standard", standard,
                  "video standard of the pictures (default auto: the first picture decides)")
      ->option_text("ntsc|pal|auto")
      ->check(CLI::IsMember({"ntsc", "pal", "auto"}));
}

video::VideoStandard StandardNamed(const std::string& name) {
  if (name == "ntsc") return video::VideoStandard::kNtsc;
  if (name == "pal") return video::VideoStandard::kPal;
  return video::VideoStandard::kAuto;
}

Json LiveReportJson(const LiveOptions& options, const LiveResult& result) {
  Json report;
  if (result.loggedOn) {
    Json channels = Json::array();
    for (std::size_t ch = 0; ch < result.channels.size(); ++ch) {
      const LiveChannel& channel = result.channels[ch];
      if (!Reported(channel)) continue;
      const ChannelCounts& c = channel.counts;
      Json item;
      item["channel"] = static_cast<int>(ch) + 1;
      item["received"] = c.received;
      item["decoded"] = c.decoded;
      item["dropped"] = c.dropped;
      item["lastTime"] = c.lastTimeText;
      item["width"] = c.width;
      item["height"] = c.height;
      const video::DecodeTrouble& t = channel.trouble;
      if (t.failed > 0) {
        Json trouble;
        trouble["reason"] = video::DisplayResultText(t.lastFailure);
        trouble["failed"] = t.failed;
        trouble["message"] = DecodeTroubleLine(static_cast<int>(ch), t, options.standard);
        item["trouble"] = std::move(trouble);
      }
      channels.push_back(std::move(item));
    }
    report["channels"] = result.channelCount;
    report["disks"] = result.disks;
    report["decoded"] = result.decodedTotal;
    report["perChannel"] = std::move(channels);
    if (!options.recordDir.empty()) report["recordFiles"] = result.recordFiles;
  }
  if (result.exitCode != kExitDone) {
    report["error"] = ErrorMember(result.exitCode, result.errorMessage);
  }
  return report;
}

void PrintLiveTextReport(const LiveResult& result) {
  if (!result.loggedOn) return;
  std::printf("DVR channels: %d\n", result.channelCount);
  std::printf("DVR disks: %d\n", result.disks);
  std::printf("Decoded records: %lld\n", static_cast<long long>(result.decodedTotal));
  std::printf("Channel  Received   Decoded   Dropped  Last time            Picture\n");
  for (std::size_t ch = 0; ch < result.channels.size(); ++ch) {
    if (!Reported(result.channels[ch])) continue;
    const ChannelCounts& c = result.channels[ch].counts;
    std::printf("     %02d  %8lld  %8lld  %8lld  %-19s  %dx%d\n", static_cast<int>(ch) + 1,
                static_cast<long long>(c.received), static_cast<long long>(c.decoded),
                static_cast<long long>(c.dropped), c.lastTimeText.c_str(), c.width, c.height);
  }
  for (const std::string& file : result.recordFiles) std::printf("Recorded to: %s\n", file.c_str());
}

}  // namespace tessaly::cli
