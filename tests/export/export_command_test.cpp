// The export verb's run code: its exit codes, the default output name and the SHA-256 manifest.
#include "tools/cli/export_command.h"

#include "tools/cli/exit_codes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../video/avi_readback.h"
#include "../video/render_fixtures.h"
#include "export_fixture.h"
#include "media/export/sha256.h"

namespace tessaly::cli {
namespace {

using media::testing::kChannel;

class ExportCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video::testing::EnsureGuiApp();
    input_ = dir_.File("20261224_101500.dvr");
    media::testing::WriteDvr(input_, media::testing::MakeRecords());
  }
  ExportOptions Options(const std::string& format) const {
    ExportOptions options;
    options.inputs = {input_};
    options.channel = kChannel + 1;
    options.format = format;
    return options;
  }
  std::string Text(const std::string& path) const {
    const auto bytes = media::testing::ReadBytes(path);
    return {bytes.begin(), bytes.end()};
  }

  video::testing::ScratchDir dir_;
  std::string input_;
};

// Without --out the file lands beside the input, named after it and the channel; the manifest
// holds the digests of the input and the output as they are on disk, and the record range.
TEST_F(ExportCommandTest, ManifestHoldsTheDigestsOfInputAndOutput) {
  ExportOptions options = Options("mkv-mjpeg");
  options.manifest = dir_.File("manifest.json");
  options.from = "2026-12-24 10:15:01";
  ASSERT_EQ(RunExport(options), kExitDone);
  const std::string output = dir_.File("20261224_101500_CH-03.mkv");
  ASSERT_TRUE(std::filesystem::exists(output));
  const std::string manifest = Text(options.manifest);
  for (const std::string& file : {input_, output}) {
    const auto digest = media::Sha256OfFile(file);
    ASSERT_TRUE(digest.has_value());
    EXPECT_NE(manifest.find("\"sha256\":\"" + *digest + "\""), std::string::npos) << file;
    EXPECT_NE(manifest.find("\"file\":\"" + file + "\""), std::string::npos) << file;
  }
  EXPECT_NE(manifest.find("\"records\":8"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\"from\":\"2026/12/24 10:15:01\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\"time\":\"2026/12/24 10:15:02\""), std::string::npos) << manifest;
  EXPECT_FALSE(std::filesystem::exists(options.manifest + ".part"));
}

// Every failure has its own exit code.
TEST_F(ExportCommandTest, ExitCodes) {
  struct Case {
    const char* name;
    ExportOptions options;
    int exitCode;
  };
  auto with = [this](const char* format, auto change) {
    ExportOptions options = Options(format);
    change(options);
    return options;
  };
  const Case cases[] = {
      {"no channel", with("avi", [](ExportOptions& o) { o.channel = 0; }), kExitUsage},
      {"unknown format", with("mov", [](ExportOptions&) {}), kExitUsage},
      {"no time", with("avi", [](ExportOptions& o) { o.from = "yesterday"; }), kExitUsage},
      {"codec for mp4", with("mp4", [](ExportOptions& o) { o.codec = "mjpeg"; }), kExitUsage},
      {"missing input",
       with("avi", [this](ExportOptions& o) { o.inputs = {dir_.File("none.dvr")}; }),
       kExitExportInput},
      {"no records", with("avi", [](ExportOptions& o) { o.channel = 7; }), kExitExportNoRecords},
      {"unknown codec", with("avi", [](ExportOptions& o) { o.codec = "nosuchcodec"; }),
       kExitExportCodec},
      {"unwritable output",
       with("mp4", [this](ExportOptions& o) { o.out = dir_.File("missing/clip.mp4"); }),
       kExitExportOutput},
      {"unwritable manifest",
       with("mkv-mjpeg",
            [this](ExportOptions& o) { o.manifest = dir_.File("missing/manifest.json"); }),
       kExitExportManifest},
  };
  for (const Case& c : cases) EXPECT_EQ(RunExport(c.options), c.exitCode) << c.name;
}

}  // namespace
}  // namespace tessaly::cli
