// The headless scan end to end on the simulator's images: the .dvr file it records, the WAV file
// of the disk's audio, the report, the frame limit, and sources it must refuse without a hang.
#include "media/headless_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/local_recorder.h"
#include "support/dvr_records.h"

namespace tessaly::media {
namespace {

std::string Simulate(const std::string& verb, const std::string& path, const std::string& options) {
  const std::string command =
      std::string(TESSALY_DVRSIM_PATH) + " " + verb + " '" + path + "' " + options + " > /dev/null";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(HeadlessScan, ADiskImageGivesItsFramesAsDvrAndItsToneAsWav) {
  testing::TempFolder folder;
  const std::string image = Simulate("write-disk", folder.Path() + "/disk.img",
                                     "--records 24 --channels 4 --audio-every 4 --gap 2");
  ASSERT_FALSE(image.empty());
  LocalRecorder recorder;
  recorder.SetFolder(folder.Path() + "/out");
  ASSERT_EQ(::mkdir((folder.Path() + "/out").c_str(), 0755), 0);
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));

  HeadlessScanOptions options;
  options.source = image;
  options.recorder = &recorder;
  options.wavPath = folder.Path() + "/audio.wav";
  int progressCalls = 0;
  options.progress = [&](const HeadlessScanProgress&) { ++progressCalls; };
  const HeadlessScanReport report = RunHeadlessScan(options);
  recorder.Toggle(RecordAction::kStop);

  ASSERT_TRUE(report.opened) << report.error;
  EXPECT_TRUE(report.error.empty()) << report.error;
  EXPECT_EQ(report.end, ScanEnd::kEndOfDisk);
  EXPECT_EQ(report.counts.frames, 24u);
  EXPECT_EQ(report.counts.audioBlocks, 6u);
  EXPECT_EQ(report.counts.readErrors, 0u);
  EXPECT_EQ(report.counts.tagged, 24u + 6u * 8u);
  for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(report.framesPerChannel[channel], 6u);
  EXPECT_EQ(report.firstTime, "2008/05/27 10:15:00");
  EXPECT_EQ(report.lastTime, "2008/05/27 10:15:02");
  EXPECT_GE(progressCalls, 1);

  // Every record whole and in order: sync run, header, the payload its length word announces.
  const auto files = recorder.RecordingFiles();
  ASSERT_EQ(files.size(), 1u);
  const auto dvr = testing::ReadWholeFile(files[0]);
  std::size_t at = 0;
  int records = 0;
  while (at < dvr.size()) {
    ASSERT_LE(at + 32, dvr.size());
    for (std::size_t i = 0; i < 16; ++i) ASSERT_EQ(dvr[at + i], 0xFF);
    const video::FrameHeader h = video::ReadFrameHeader(&dvr[at + 16]);
    ASSERT_TRUE(h.magicOk);
    EXPECT_EQ(h.channel, records % 4);
    at += 32 + static_cast<std::size_t>(h.payloadLength);
    ++records;
  }
  EXPECT_EQ(at, dvr.size());
  EXPECT_EQ(records, 24);

  // 8 kHz, 16-bit mono PCM; the simulator's 1 kHz tone at amplitude 8,000.
  const auto wav = testing::ReadWholeFile(options.wavPath);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 24), 8000u);
  EXPECT_EQ(wav[34], 16);
  EXPECT_EQ(Le32(wav, 40), 6u * kAudioBlockBytes * 2);
  ASSERT_EQ(wav.size(), 44u + 6u * kAudioBlockBytes * 2);
  constexpr double kTwoPi = 6.283185307179586;
  for (std::size_t i = 0; i < 6 * kAudioBlockBytes; ++i) {
    const auto sample = static_cast<std::int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
    const double expected = 8000.0 * std::sin(kTwoPi * static_cast<double>(i % 8) / 8.0);
    ASSERT_NEAR(sample, expected, 8000.0 * 0.04) << i;
  }
}

TEST(HeadlessScan, ABackupImageRecordsTheSimulatorsRecordsByteForByte) {
  testing::TempFolder folder;
  const std::string options = "--records 40 --channels 4";
  const std::string cd = Simulate("write-cdrom", folder.Path() + "/backup.iso", options + " --garbage 2040");
  const std::string dvr = Simulate("write-dvr", folder.Path() + "/same.dvr", options);
  ASSERT_FALSE(cd.empty());
  ASSERT_FALSE(dvr.empty());
  LocalRecorder recorder;
  recorder.SetFolder(folder.Path());
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  HeadlessScanOptions scan;
  scan.source = cd;
  scan.cdrom = true;
  scan.recorder = &recorder;
  const HeadlessScanReport report = RunHeadlessScan(scan);
  recorder.Toggle(RecordAction::kStop);
  EXPECT_EQ(report.counts.frames, 40u);
  ASSERT_EQ(recorder.RecordingFiles().size(), 1u);
  EXPECT_EQ(testing::ReadWholeFile(recorder.RecordingFiles()[0]), testing::ReadWholeFile(dvr));
}

// A frame whose payload is longer than a .dvr record holds (65,536 bytes) cannot go into the
// file without breaking its framing: the recording keeps every other frame, whole and in order,
// and the report counts the ones left out.
TEST(HeadlessScan, FramesLongerThanARecordAreCountedNotRecorded) {
  testing::TempFolder folder;
  const std::string image = Simulate("write-disk", folder.Path() + "/disk.img",
                                     "--records 12 --channels 4 --long-every 4 --gap 1");
  ASSERT_FALSE(image.empty());
  LocalRecorder recorder;
  recorder.SetFolder(folder.Path());
  ASSERT_TRUE(recorder.Toggle(RecordAction::kStart));
  HeadlessScanOptions options;
  options.source = image;
  options.recorder = &recorder;
  const HeadlessScanReport report = RunHeadlessScan(options);
  recorder.Toggle(RecordAction::kStop);

  EXPECT_EQ(report.end, ScanEnd::kEndOfDisk);
  EXPECT_EQ(report.counts.frames, 12u);
  EXPECT_EQ(report.counts.notRecorded, 3u);
  ASSERT_EQ(recorder.RecordingFiles().size(), 1u);
  const auto dvr = testing::ReadWholeFile(recorder.RecordingFiles()[0]);
  std::vector<int> channels;
  std::size_t at = 0;
  while (at + 32 <= dvr.size()) {
    const video::FrameHeader h = video::ReadFrameHeader(&dvr[at + 16]);
    ASSERT_TRUE(h.magicOk) << at;
    ASSERT_LE(h.payloadLength, video::kMaxPayloadLength);
    channels.push_back(h.channel);
    at += 32 + static_cast<std::size_t>(h.payloadLength);
  }
  EXPECT_EQ(at, dvr.size());
  // Frames 4, 8 and 12 (channel 3) are the long ones.
  EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2}));

  // Without a recording nothing is left out.
  HeadlessScanOptions counting;
  counting.source = image;
  EXPECT_EQ(RunHeadlessScan(counting).counts.notRecorded, 0u);
}

TEST(HeadlessScan, StopsAfterTheFramesAskedFor) {
  testing::TempFolder folder;
  const std::string image = Simulate("write-disk", folder.Path() + "/disk.img", "--records 20");
  ASSERT_FALSE(image.empty());
  HeadlessScanOptions options;
  options.source = image;
  options.maxFrames = 5;
  const HeadlessScanReport report = RunHeadlessScan(options);
  EXPECT_EQ(report.counts.frames, 5u);
  EXPECT_EQ(report.end, ScanEnd::kStopped);
}

TEST(HeadlessScan, AnAudioFileThatCannotBeWrittenLeavesNoFileAndSaysSo) {
  testing::TempFolder folder;
  const std::string image =
      Simulate("write-disk", folder.Path() + "/disk.img", "--records 8 --audio-every 2");
  ASSERT_FALSE(image.empty());
  HeadlessScanOptions options;
  options.source = image;
  options.wavPath = folder.Path() + "/no/such/folder/audio.wav";
  const HeadlessScanReport report = RunHeadlessScan(options);
  EXPECT_EQ(report.counts.frames, 8u);
  EXPECT_FALSE(report.audioWritten);
  EXPECT_NE(report.error.find("audio.wav"), std::string::npos) << report.error;
  EXPECT_EQ(testing::ListFolder(folder.Path()), std::vector<std::string>{"disk.img"});
}

TEST(HeadlessScan, RefusesWhatIsNoImageWithoutOpeningIt) {
  testing::TempFolder folder;
  const std::string fifo = folder.Path() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& source : {fifo, folder.Path() + "/missing.img", folder.Path()}) {
    HeadlessScanOptions options;
    options.source = source;
    const HeadlessScanReport report = RunHeadlessScan(options);
    EXPECT_FALSE(report.opened) << source;
    EXPECT_FALSE(report.error.empty()) << source;
  }
}

}  // namespace
}  // namespace tessaly::media
