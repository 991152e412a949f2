// tessaly-cli against the simulated DVR: a live run that records, the recording read back with
// `info`, the exit codes of a missing, refusing, silent or closing DVR, the video standards, the
// command line and its help, and a clean stop on SIGTERM.
//
// The AV connection runs through a small loopback relay in the test, which keeps every byte the
// simulator sent, so the recording can be compared byte for byte with the stream.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli_process.h"
#include "support/dvrsim_process.h"
#include "tests/support/loopback_listener.h"

namespace tessaly::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Accepts one connection and relays it to `targetPort`, keeping what comes back from the target.
class CapturingRelay {
 public:
  explicit CapturingRelay(int targetPort) : targetPort_(targetPort) {
    if (listener_.Listening()) thread_ = std::thread([this] { Run(); });
  }
  ~CapturingRelay() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  int Port() const { return listener_.Port(); }
  Bytes Captured() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return captured_;
  }

 private:
  void Run() {
    tessaly::link::UniqueFd clientSocket;
    while (!stop_.load() && !clientSocket) clientSocket = listener_.Accept(50);
    if (!clientSocket) return;
    const tessaly::link::UniqueFd targetSocket =
        tessaly::test_support::ConnectLoopback(static_cast<std::uint16_t>(targetPort_));
    if (!targetSocket) return;
    const int client = clientSocket.Get();
    const int target = targetSocket.Get();
    std::uint8_t buffer[65536];
    bool open = true;
    while (!stop_.load() && open) {
      pollfd p[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          open = false;
          break;
        }
        const int to = i == 0 ? target : client;
        if (i == 1) {
          const std::lock_guard<std::mutex> lock(mutex_);
          captured_.insert(captured_.end(), buffer, buffer + n);
        }
        for (ssize_t sent = 0; sent < n;) {
          const ssize_t m =
              ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
          if (m <= 0) {
            open = false;
            break;
          }
          sent += m;
        }
      }
    }
  }

  int targetPort_;
  tessaly::test_support::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  Bytes captured_;
};

class CliE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.Path().empty()); }
  TempFolder temp_{"tessaly-cli-e2e"};
  const fs::path& folder_ = temp_.Path();
};

std::vector<fs::path> DvrFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".dvr") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Whether `text` is exactly one JSON object (RFC 8259 grammar, one trailing newline allowed).
// Small on purpose: the reports must load in any JSON reader, so the grammar is checked strictly.
class JsonCheck {
 public:
  static bool IsOneObject(const std::string& text) {
    JsonCheck check(text);
    check.Space();
    if (check.Peek() != '{' || !check.Value()) return false;
    check.Space();
    return check.at_ == text.size();
  }

 private:
  explicit JsonCheck(const std::string& text) : text_(text) {}
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Space() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string::npos)
      ++at_;
  }
  bool Eat(char c) {
    Space();
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  bool Value() {
    Space();
    const char c = Peek();
    if (c == '{') return Members('}', true);
    if (c == '[') return Members(']', false);
    if (c == '"') return String();
    for (const char* word : {"true", "false", "null"}) {
      if (text_.compare(at_, std::strlen(word), word) == 0) {
        at_ += std::strlen(word);
        return true;
      }
    }
    return Number();
  }
  bool Members(char close, bool keyed) {
    ++at_;
    if (Eat(close)) return true;
    do {
      if (keyed && (!(Space(), String()) || !Eat(':'))) return false;
      if (!Value()) return false;
    } while (Eat(','));
    return Eat(close);
  }
  bool String() {
    if (Peek() != '"') return false;
    for (++at_; at_ < text_.size(); ++at_) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') continue;
      ++at_;
      if (Peek() == 'u') {
        for (int i = 0; i < 4; ++i) {
          if (++at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_])))
            return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(Peek()) == std::string::npos) {
        return false;
      }
    }
    return false;
  }
  bool Number() {
    const std::size_t start = at_;
    if (Peek() == '-') ++at_;
    if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
    if (Peek() == '0') {
      ++at_;
    } else {
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++at_;
    }
    if (Peek() == '.') {
      ++at_;
      if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++at_;
    }
    return at_ > start;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// The value of "key":number in a flat JSON text, or -1.
long JsonNumber(const std::string& json, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  const auto at = json.find(needle);
  if (at == std::string::npos) return -1;
  return std::strtol(json.c_str() + at + needle.size(), nullptr, 10);
}

TEST_F(CliE2eTest, LiveRecordingHoldsTheStreamByteForByteAndInfoReadsItBack) {
  DvrSimOptions options;
  options.args = {"--channels", "4", "--fps", "60"};
  options.password = "s3cret";
  DvrSimProcess sim(options);
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  CapturingRelay relay(sim.AvPort());
  ASSERT_GT(relay.Port(), 0);

  const fs::path recordDir = folder_ / "rec";
  CliProcess live(
      CliLiveArgs(sim, relay.Port(), {"--frames", "500", "--record", recordDir.string(), "--json"}),
      folder_, "s3cret");
  ASSERT_EQ(live.Wait(), 0) << live.Err();
  const std::string report = live.Out();
  EXPECT_TRUE(JsonCheck::IsOneObject(report)) << report;
  EXPECT_EQ(JsonNumber(report, "channels"), 4) << report;
  EXPECT_GE(JsonNumber(report, "decoded"), 500) << report;
  for (int ch = 1; ch <= 4; ++ch) {
    EXPECT_NE(report.find("{\"channel\":" + std::to_string(ch) + ","), std::string::npos) << report;
  }

  const std::vector<fs::path> files = DvrFiles(recordDir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(report.find("\"recordFiles\":[\"" + files[0].string() + "\"]"), std::string::npos)
      << report;
  const Bytes recorded = ReadFileBytes(files[0]);
  ASSERT_GT(recorded.size(), 500u * 32);
  // The file is a run of whole records exactly as the simulator sent them.
  const Bytes stream = relay.Captured();
  const auto at = std::search(stream.begin(), stream.end(), recorded.begin(), recorded.end());
  ASSERT_NE(at, stream.end()) << "the recording is not a stretch of the stream";
  EXPECT_TRUE(std::all_of(recorded.begin(), recorded.begin() + 16,
                          [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(recorded[16], 0xAA);

  CliProcess info({"info", files[0].string(), "--json"}, folder_);
  ASSERT_EQ(info.Wait(), 0) << info.Err();
  const std::string summary = info.Out();
  EXPECT_TRUE(JsonCheck::IsOneObject(summary)) << summary;
  EXPECT_GE(JsonNumber(summary, "records"), 500) << summary;
  EXPECT_EQ(JsonNumber(summary, "bytes"), static_cast<long>(recorded.size())) << summary;
  EXPECT_EQ(JsonNumber(summary, "bytesBeforeFirstMarker"), 0) << summary;
  EXPECT_EQ(JsonNumber(summary, "bytesSkipped"), 0) << summary;
  EXPECT_NE(summary.find("\"lastRecordCut\":false"), std::string::npos) << summary;
}

TEST_F(CliE2eTest, ExitCodesForAMissingDvrAndARefusedLogon) {
  // A port that was free a moment ago: nothing listens on it.
  const int freePort = tessaly::test_support::RefusingLoopbackPort();
  {
    // The recording folder is made and its file opened before connecting (a folder that cannot
    // be used is wrong usage), but a run that never logged on leaves no empty recording.
    const fs::path recordDir = folder_ / "rec";
    CliProcess live({"live", "--host", "127.0.0.1", "--cmd-port", std::to_string(freePort),
                     "--frames", "10", "--record", recordDir.string()},
                    folder_);
    EXPECT_EQ(live.Wait(), 2);
    EXPECT_EQ(live.Err(), "ConnectSocket failed!\n");
    EXPECT_EQ(live.Out(), "");
    ASSERT_TRUE(fs::is_directory(recordDir));
    EXPECT_TRUE(DvrFiles(recordDir).empty());
  }
  {
    // With --json the output is one object also on failure, with the error in it.
    CliProcess live(
        {"live", "--host", "127.0.0.1", "--cmd-port", std::to_string(freePort), "--json"}, folder_);
    EXPECT_EQ(live.Wait(), 2);
    EXPECT_EQ(live.Out(), "{\"error\":{\"exit\":2,\"message\":\"ConnectSocket failed!\"}}\n");
    EXPECT_EQ(live.Err(), "ConnectSocket failed!\n");
  }

  DvrSimOptions options;
  options.password = "right";
  DvrSimProcess sim(options);
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  const fs::path passwordFile = folder_ / "password";
  std::ofstream(passwordFile) << "right\n";
  fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string environment;  // TESSALY_PASSWORD
    int exitCode;
    std::string err;
  };
  const Case cases[] = {
      {"wrong password from the environment", {}, "wrong", 3, "Logon failed!\n"},
      {"right password from the file", {"--password-file", passwordFile.string()}, "wrong", 0, ""},
      {"right password from the environment", {}, "right", 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = CliLiveArgs(sim, {"--frames", "5"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliProcess live(args, folder_, c.environment);
    EXPECT_EQ(live.Wait(), c.exitCode) << c.name << ": " << live.Err();
    EXPECT_EQ(live.Err(), c.err) << c.name;
  }
}

TEST_F(CliE2eTest, ExitCodesForABackingUpDvrAndARefusedAvConnection) {
  {
    DvrSimProcess sim({"--set", "backup=yes"});
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    CliProcess live(CliLiveArgs(sim, {"--frames", "5"}), folder_);
    EXPECT_EQ(live.Wait(), 4) << live.Err();
    EXPECT_EQ(live.Err(), "Network is closed while backup in DVR.\n");
  }
  DvrSimProcess sim;
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  ASSERT_EQ(sim.Control("refuse av on").rfind("OK", 0), 0u);
  CliProcess live(CliLiveArgs(sim, {"--frames", "5"}), folder_);
  EXPECT_EQ(live.Wait(), 5) << live.Err();
  EXPECT_EQ(live.Err(), "Can not connect to the VideoSocket daemon. Try it later on!\n");
}

// The DVR closing the command connection ends the run with its own code and message; the report
// still comes, with what the logon said and the error.
TEST_F(CliE2eTest, TheDvrClosingTheCommandConnectionEndsTheRunWithNine) {
  DvrSimProcess sim({"--channels", "4"});
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  CliProcess live(CliLiveArgs(sim, {"--seconds", "60", "--json"}), folder_);
  ASSERT_TRUE(sim.WaitForRequest([](const Bytes& r) { return r.size() > 4 && r[4] == 5; }, 10000));
  ASSERT_EQ(sim.Control("close cmd").rfind("OK", 0), 0u);
  EXPECT_EQ(live.Wait(), 9) << live.Err();
  EXPECT_EQ(live.Err(), "The DVR closed the command connection.\n");
  const std::string report = live.Out();
  EXPECT_TRUE(JsonCheck::IsOneObject(report)) << report;
  EXPECT_EQ(JsonNumber(report, "channels"), 4) << report;
  EXPECT_NE(
      report.find("\"error\":{\"exit\":9,\"message\":\"The DVR closed the command connection.\"}"),
      std::string::npos)
      << report;
}

// A DVR that takes the connections and never answers the logon: a listener that is never
// accepted from (the system completes the connections in its backlog).  The client gives up after
// its limit for the logon reply (half a minute) with code 7.
TEST_F(CliE2eTest, NoLogonReplyWithinTheLimitExitsWithSeven) {
  tessaly::test_support::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  const std::string port = std::to_string(listener.Port());
  CliProcess live({"live", "--host", "127.0.0.1", "--cmd-port", port, "--av-port", port, "--frames",
                   "5", "--json"},
                  folder_);
  EXPECT_EQ(live.Wait(180000), 7) << live.Err();
  listener.Close();
  EXPECT_EQ(live.Err(), "The DVR sent no logon reply within the limit.\n");
  EXPECT_EQ(live.Out(),
            "{\"error\":{\"exit\":7,\"message\":\"The DVR sent no logon reply within the "
            "limit.\"}}\n");
}

// A PAL DVR: the automatic standard (the default) and --standard pal decode its 288-line
// pictures; with --standard ntsc nothing decodes, and the run says why, once per channel.
TEST_F(CliE2eTest, PalPicturesDecodeWithTheAutomaticOrPalStandardAndNtscSaysWhy) {
  DvrSimProcess sim({"--channels", "4", "--fps", "30", "--set", "standard=pal"});
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  for (const std::vector<std::string>& standard :
       {std::vector<std::string>{}, {"--standard", "auto"}, {"--standard", "pal"}}) {
    std::vector<std::string> args = CliLiveArgs(sim, {"--frames", "40"});
    args.insert(args.end(), standard.begin(), standard.end());
    CliProcess live(args, folder_);
    ASSERT_EQ(live.Wait(), 0) << live.Err();
    EXPECT_EQ(live.Err(), "");
    const std::string out = live.Out();
    // 720 x 288 PAL fields after the decoder's crop.
    EXPECT_NE(out.find("  700x268\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("  0x0\n"), std::string::npos) << out;
  }

  CliProcess live(CliLiveArgs(sim, {"--standard", "ntsc", "--json"}), folder_);
  const std::string line =
      "Channel 01: none of its 25 records decoded: wrong picture size for the video standard (the "
      "pictures are 720x288, NTSC pictures 720x240); --standard pal or auto decodes them.\n";
  ASSERT_TRUE(live.WaitForErr(line)) << live.Err();
  live.Signal(SIGTERM);
  ASSERT_EQ(live.Wait(), 0) << live.Err();
  const std::string err = live.Err();
  for (int ch = 1; ch <= 4; ++ch) {
    const std::string said = "Channel 0" + std::to_string(ch) + ": none of its ";
    const auto first = err.find(said);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(said, first + 1), std::string::npos) << "said twice:\n" << err;
  }
  const std::string report = live.Out();
  EXPECT_TRUE(JsonCheck::IsOneObject(report)) << report;
  EXPECT_EQ(JsonNumber(report, "decoded"), 0) << report;
  EXPECT_NE(report.find("\"trouble\":{\"reason\":\"wrong picture size for the video standard\""),
            std::string::npos)
      << report;
}

// A session-close notice makes the client log on again, as the window does; the run goes on to
// its stop condition with the same recording.
TEST_F(CliE2eTest, ASessionCloseNoticeLogsOnAgainAndTheRunGoesOn) {
  DvrSimProcess sim({"--channels", "4", "--disks", "1", "--fps", "20"});
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  const fs::path recordDir = folder_ / "rec";
  CliProcess live(CliLiveArgs(sim, {"--frames", "120", "--record", recordDir.string(), "--json"}),
                  folder_);
  const auto liveStarts = [&sim] {
    const auto all = sim.Requests();
    return std::count_if(all.begin(), all.end(),
                         [](const Bytes& r) { return r.size() > 4 && r[2] == 1 && r[4] == 5; });
  };
  ASSERT_TRUE(sim.WaitForRequest([](const Bytes& r) { return r.size() > 4 && r[4] == 5; }, 10000));
  ASSERT_EQ(sim.Control("notice close").rfind("OK", 0), 0u);
  EXPECT_EQ(live.Wait(), 0) << live.Err();
  EXPECT_EQ(live.Err(), "");
  EXPECT_EQ(liveStarts(), 2);
  const std::string report = live.Out();
  EXPECT_TRUE(JsonCheck::IsOneObject(report)) << report;
  EXPECT_EQ(JsonNumber(report, "disks"), 1) << report;
  EXPECT_GE(JsonNumber(report, "decoded"), 120) << report;
  EXPECT_EQ(DvrFiles(recordDir).size(), 1u);
}

// A recording that cannot be written ends the run with 6 and says so once: the names the
// recording may take in the next seconds lead to /dev/full, which refuses every write as a full
// disk does.
TEST_F(CliE2eTest, ARecordingThatCannotBeWrittenEndsTheRunWithSix) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const fs::path recordDir = folder_ / "rec";
  fs::create_directory(recordDir);
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 1; t <= now + 10; ++t) {
    std::tm local{};
    char name[32] = {};
    ASSERT_NE(localtime_r(&t, &local), nullptr);
    ASSERT_GT(std::strftime(name, sizeof name, "%Y%m%d_%H%M%S.dvr", &local), 0u);
    fs::create_symlink("/dev/full", recordDir / name);
  }
  DvrSimProcess sim({"--channels", "4"});
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  CliProcess live(CliLiveArgs(sim, {"--seconds", "60", "--record", recordDir.string(), "--json"}),
                  folder_);
  EXPECT_EQ(live.Wait(), 6) << live.Err();
  EXPECT_EQ(live.Err(), "Can not write file! Recording stopped.\n");
  EXPECT_TRUE(JsonCheck::IsOneObject(live.Out())) << live.Out();
  EXPECT_EQ(JsonNumber(live.Out(), "channels"), 4) << live.Out();
}

// Whether a channel exists is known only after the logon: one beyond the unit's channels is
// wrong usage, and the session is still closed as at every end.
TEST_F(CliE2eTest, OneChannelBeyondTheUnitIsWrongUsageAfterTheLogon) {
  DvrSimProcess sim({"--channels", "4"});
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  CliProcess live(CliLiveArgs(sim, {"--one-channel", "5", "--seconds", "60"}), folder_);
  EXPECT_EQ(live.Wait(), 1) << live.Err();
  EXPECT_EQ(live.Err(), "--one-channel 5: the DVR has 4 channels.\n");
  ASSERT_TRUE(sim.WaitForRequest([](const Bytes& r) { return r.size() > 4 && r[4] == 25; }, 5000));
}

TEST_F(CliE2eTest, WrongUsageExitsWithOneAndNeverTakesAPasswordArgument) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"record"},
      {"live"},
      {"live", "--host", "127.0.0.1", "--password", "secret"},
      {"live", "--host", "127.0.0.1", "--cmd-port", "70000"},
      {"live", "--host", "127.0.0.1", "--user", "root"},
      {"live", "--host", "127.0.0.1", "--one-channel", "17"},
      {"live", "--host", "127.0.0.1", "--frames", "0"},
      {"live", "--host", "127.0.0.1", "--seconds", "-1"},
      {"live", "--host", "127.0.0.1", "--json=no"},
      {"live", "--host", "127.0.0.1", "--standard", "secam"},
      {"live", "--host", "127.0.0.1", "--bogus"},
      {"live", "--host", "127.0.0.1", "--record", ""},
      {"info", "--bogus", "a.dvr"},
      {"live", "--host", "127.0.0.1", "--password-file", (folder_ / "missing").string()},
      {"live", "--host", "127.0.0.1", "--password-file", "/dev/zero"},
      // The recording folder is made one level deep only.
      {"live", "--host", "127.0.0.1", "--record", (folder_ / "missing" / "rec").string()},
      {"info"},
      {"info", "a.dvr", "b.dvr"},
      {"info", (folder_ / "missing.dvr").string()},
  };
  for (const auto& args : cases) {
    CliProcess run(args, folder_);
    std::string line;
    for (const std::string& a : args) line += a + " ";
    EXPECT_EQ(run.Wait(), 1) << line;
    EXPECT_FALSE(run.Err().empty()) << line;
  }
  // The password refusal says why.
  {
    CliProcess run({"live", "--host", "127.0.0.1", "--password", "secret"}, folder_);
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(run.Err().find("passwords are not taken from the command line"), std::string::npos)
        << run.Err();
    EXPECT_EQ(run.Err().find("secret"), std::string::npos) << run.Err();
  }
  // Wrong usage with --json is one object too.
  {
    CliProcess run({"live", "--host", "127.0.0.1", "--bogus", "--json"}, folder_);
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_TRUE(JsonCheck::IsOneObject(run.Out())) << run.Out();
    EXPECT_EQ(run.Out().rfind("{\"error\":{\"exit\":1,\"message\":", 0), 0u) << run.Out();
  }
  // Every verb and the program have a help that states the exit codes, on standard output.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"help"}, {"live", "--help"}, {"info", "--help"}}) {
    CliProcess help(args, folder_);
    EXPECT_EQ(help.Wait(), 0) << args[0];
    const std::string out = help.Out();
    const std::string usage = "Usage: tessaly-cli" + (args.size() > 1 ? " " + args[0] : "");
    EXPECT_NE(out.find(usage), std::string::npos) << out;
    EXPECT_NE(out.find("Exit codes:\n  0  done\n  1  wrong usage"), std::string::npos) << out;
    if (args[0] != "info") {
      EXPECT_NE(out.find("  9  the DVR closed the command connection\n"), std::string::npos) << out;
    }
  }
  CliProcess version({"--version"}, folder_);
  EXPECT_EQ(version.Wait(), 0);
  EXPECT_EQ(version.Out().rfind("tessaly-cli ", 0), 0u) << version.Out();
}

// The live start request after the logon, and the text report: all channels ask for code 5
// with value 255 and flag 1; --one-channel N asks for code 128 with channel N - 1 in byte 13, and
// only that channel streams.
TEST_F(CliE2eTest, LiveStartRequestFollowsTheChannelChoiceAndTheReportNamesWhatCame) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int code;
    Bytes args;  // request bytes 12..15
    std::vector<int> channels;
  };
  const Case cases[] = {
      {"all channels", {}, 5, {0xFF, 0x00, 0xFF, 0x01}, {1, 2, 3, 4}},
      {"channel 3", {"--one-channel", "3"}, 128, {0x00, 0x02, 0x00, 0x01}, {3}},
  };
  for (const Case& c : cases) {
    DvrSimProcess sim({"--channels", "4", "--disks", "2", "--fps", "30", "--single-fps", "60"});
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    std::vector<std::string> args = CliLiveArgs(sim, {"--frames", "40"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliProcess live(args, folder_);
    ASSERT_EQ(live.Wait(), 0) << c.name << ": " << live.Err();

    const auto requests = sim.Requests();
    const auto start = std::find_if(requests.begin(), requests.end(), [](const Bytes& r) {
      return r.size() == 16 && r[2] == 1 && (r[4] == 5 || r[4] == 128);
    });
    ASSERT_NE(start, requests.end()) << c.name;
    EXPECT_EQ((*start)[4], c.code) << c.name;
    EXPECT_EQ(Bytes(start->begin() + 12, start->end()), c.args) << c.name;

    const std::string out = live.Out();
    EXPECT_EQ(out.rfind("DVR channels: 4\nDVR disks: 2\n", 0), 0u) << c.name << ":\n" << out;
    for (int ch = 1; ch <= 4; ++ch) {
      const bool expected = std::count(c.channels.begin(), c.channels.end(), ch) != 0;
      const std::string row = "\n     0" + std::to_string(ch) + "  ";
      EXPECT_EQ(out.find(row) != std::string::npos, expected)
          << c.name << " channel " << ch << ":\n"
          << out;
    }
    // Every row ends with the size of the decoded picture as a pane shows it: a 720 x 240 NTSC
    // field after the decoder's crop.
    EXPECT_NE(out.find("  700x220\n"), std::string::npos) << c.name << ":\n" << out;
  }
}

// The text of `info` for recordings the simulator writes: whole, with garbage in front and the
// last record cut short, and empty.
TEST_F(CliE2eTest, InfoDescribesARecording) {
  struct Case {
    const char* name;
    std::vector<std::string> writeArgs;  // after write-dvr FILE; none: an empty file
    std::string report;                  // after the "File: " and "Bytes: " lines
  };
  const Case cases[] = {
      {"whole",
       // Twelve records 1/10 s apart: the last one is in the next day.
       {"--records", "12", "--channels", "1", "--clock", "2026-12-24 23:59:59"},
       "Records: 12\n  Channel 01: 12\nFirst time: 2026/12/24 23:59:59\n"
       "Last time: 2026/12/25 00:00:00\nBytes before first marker: 0\nBytes skipped: 0\n"
       "Last record cut short: no\n"},
      {"garbage first, last record cut",
       {"--records", "10", "--channels", "4", "--garbage", "7", "--truncate"},
       "Records: 10\n  Channel 01: 3\n  Channel 02: 3\n  Channel 03: 2\n"
       "  Channel 04: 2\nFirst time: 2008/05/27 10:15:00\nLast time: 2008/05/27 10:15:00\n"
       "Bytes before first marker: 7\nBytes skipped: 7\nLast record cut short: yes\n"},
      {"empty",
       {},
       "Records: 0\nFirst time: \nLast time: \nBytes before first marker: 0\n"
       "Bytes skipped: 0\nLast record cut short: no\n"},
  };
  for (const Case& c : cases) {
    const fs::path file = folder_ / "rec.dvr";
    if (c.writeArgs.empty()) {
      std::ofstream{file, std::ios::trunc};
    } else {
      std::vector<std::string> args = {"write-dvr", file.string()};
      args.insert(args.end(), c.writeArgs.begin(), c.writeArgs.end());
      ASSERT_EQ(DvrSimProcess::RunTool(args), 0) << c.name;
    }
    CliProcess info({"info", file.string()}, folder_);
    ASSERT_EQ(info.Wait(), 0) << c.name << ": " << info.Err();
    EXPECT_EQ(info.Out(), "File: " + file.string() +
                              "\nBytes: " + std::to_string(fs::file_size(file)) + "\n" + c.report)
        << c.name;
  }
}

// `info --json` stays valid JSON for any file name: quotes, backslashes and control characters
// are escaped, UTF-8 passes as it is and a byte of another encoding becomes U+FFFD (in UTF-8).
TEST_F(CliE2eTest, InfoJsonEscapesTheFileName) {
  const std::string name = std::string("q\"b\\c \xC3\xA9\x01 \xE9.dvr");
  const fs::path file = folder_ / name;
  ASSERT_EQ(DvrSimProcess::RunTool({"write-dvr", file.string(), "--records", "3"}), 0);
  CliProcess info({"info", file.string(), "--json"}, folder_);
  ASSERT_EQ(info.Wait(), 0) << info.Err();
  const std::string summary = info.Out();
  EXPECT_TRUE(JsonCheck::IsOneObject(summary)) << summary;
  const std::string expected =
      "\"file\":\"" + folder_.string() + "/q\\\"b\\\\c \xC3\xA9\\u0001 \xEF\xBF\xBD.dvr\"";
  EXPECT_NE(summary.find(expected), std::string::npos) << summary;
  EXPECT_EQ(JsonNumber(summary, "records"), 3) << summary;
}

// The export verb through the command line: the evidence copy of one channel, and the channel
// a recording lacks, each with its exit code and one JSON object.
TEST_F(CliE2eTest, ExportWritesOneChannelOrSaysItHasNoRecords) {
  const fs::path file = folder_ / "rec.dvr";
  ASSERT_EQ(
      DvrSimProcess::RunTool({"write-dvr", file.string(), "--records", "40", "--channels", "4"}),
      0);
  const fs::path out = folder_ / "ch2.mkv";
  CliProcess done({"export", file.string(), "--channel", "2", "--format", "mkv-mjpeg", "--out",
                   out.string(), "--json"},
                  folder_);
  ASSERT_EQ(done.Wait(), 0) << done.Err();
  EXPECT_TRUE(JsonCheck::IsOneObject(done.Out())) << done.Out();
  EXPECT_EQ(JsonNumber(done.Out(), "records"), 10) << done.Out();
  EXPECT_TRUE(fs::is_regular_file(out));

  CliProcess none({"export", file.string(), "--channel", "9", "--format", "mkv-mjpeg", "--out",
                   (folder_ / "ch9.mkv").string(), "--json"},
                  folder_);
  EXPECT_EQ(none.Wait(), 11) << none.Err();
  EXPECT_TRUE(JsonCheck::IsOneObject(none.Out())) << none.Out();
  EXPECT_NE(none.Out().find("\"error\":{\"exit\":11"), std::string::npos) << none.Out();
  EXPECT_FALSE(fs::exists(folder_ / "ch9.mkv"));

  CliProcess usage({"export", file.string(), "--format", "mov"}, folder_);
  EXPECT_EQ(usage.Wait(), 1) << usage.Err();
}

// The scan verb on a disk image the simulator wrote: every frame into a .dvr file the info verb
// reads back, the audio into a WAV file, and the manifest with the source's digest; a source
// that is not there and a disk without a recording each with their own exit code.
TEST_F(CliE2eTest, ScanCopiesADiskImageAndSaysWhatIsOnIt) {
  const fs::path image = folder_ / "hdd.img";
  ASSERT_EQ(DvrSimProcess::RunTool(
                {"write-disk", image.string(), "--records", "40", "--audio-every", "10"}),
            0);
  const fs::path rec = folder_ / "rec";
  const fs::path wav = folder_ / "a.wav";
  const fs::path manifest = folder_ / "m.json";
  CliProcess scan({"scan", image.string(), "--record", rec.string(), "--audio", wav.string(),
                   "--manifest", manifest.string(), "--json"},
                  folder_);
  ASSERT_EQ(scan.Wait(), 0) << scan.Err();
  EXPECT_TRUE(JsonCheck::IsOneObject(scan.Out())) << scan.Out();
  EXPECT_EQ(JsonNumber(scan.Out(), "frames"), 40) << scan.Out();
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(rec)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1U);
  CliProcess info({"info", files[0].string(), "--json"}, folder_);
  ASSERT_EQ(info.Wait(), 0) << info.Err();
  EXPECT_EQ(JsonNumber(info.Out(), "records"), 40) << info.Out();
  EXPECT_GT(fs::file_size(wav), 44U);
  const Bytes manifestBytes = ReadFileBytes(manifest);
  EXPECT_NE(std::string(manifestBytes.begin(), manifestBytes.end()).find("\"sha256\":\""),
            std::string::npos);

  // Frames no .dvr record can hold are left out, counted and warned of; the rest is recorded.
  const fs::path longImage = folder_ / "long.img";
  ASSERT_EQ(DvrSimProcess::RunTool({"write-disk", longImage.string(), "--records", "10",
                                    "--long-every", "5"}),
            0);
  CliProcess longScan(
      {"scan", longImage.string(), "--record", (folder_ / "long").string(), "--json"}, folder_);
  ASSERT_EQ(longScan.Wait(), 0) << longScan.Err();
  EXPECT_EQ(JsonNumber(longScan.Out(), "frames"), 10) << longScan.Out();
  EXPECT_EQ(JsonNumber(longScan.Out(), "notRecorded"), 2) << longScan.Out();
  EXPECT_NE(longScan.Err().find("2 frame(s) longer than a .dvr record holds"), std::string::npos)
      << longScan.Err();

  CliProcess missing({"scan", (folder_ / "none.img").string(), "--json"}, folder_);
  EXPECT_EQ(missing.Wait(), 15) << missing.Err();
  EXPECT_TRUE(JsonCheck::IsOneObject(missing.Out())) << missing.Out();

  const fs::path blank = folder_ / "blank.img";
  { std::ofstream(blank, std::ios::binary).put('\0'); }
  fs::resize_file(blank, std::uintmax_t{40} << 20);
  CliProcess empty({"scan", blank.string()}, folder_);
  EXPECT_EQ(empty.Wait(), 16) << empty.Err();

  CliProcess devices({"devices", "--json"}, folder_);
  EXPECT_EQ(devices.Wait(), 0) << devices.Err();
  EXPECT_TRUE(JsonCheck::IsOneObject(devices.Out())) << devices.Out();
}

// The lists verb on a 16-channel unit (entries with the count) and on a 4-channel unit (pages
// of 50): every entry, in order; an empty list has its own exit code.
TEST_F(CliE2eTest, ListsPrintsEveryEntryOrSaysThereAreNone) {
  for (const char* channels : {"16", "4"}) {
    SCOPED_TRACE(channels);
    DvrSimProcess sim({"--channels", channels, "--set", "records=master 120"});
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    const std::string cmd = std::to_string(sim.CmdPort());
    const std::string av = std::to_string(sim.AvPort());
    CliProcess lists({"lists", "--host", "127.0.0.1", "--cmd-port", cmd, "--av-port", av, "--json"},
                     folder_);
    ASSERT_EQ(lists.Wait(), 0) << lists.Err();
    const std::string out = lists.Out();
    EXPECT_TRUE(JsonCheck::IsOneObject(out)) << out;
    EXPECT_NE(out.find("{\"index\":119,"), std::string::npos) << out;
    EXPECT_EQ(out.find("{\"index\":120,"), std::string::npos) << out;
  }
  DvrSimProcess empty({"--set", "records=master 0"});
  ASSERT_TRUE(empty.Started()) << empty.StartError();
  CliProcess none({"lists", "--host", "127.0.0.1", "--cmd-port", std::to_string(empty.CmdPort()),
                   "--av-port", std::to_string(empty.AvPort())},
                  folder_);
  EXPECT_EQ(none.Wait(), 18) << none.Err();
  EXPECT_EQ(none.Err(), "No Record Lists\n");
}

// A stop while `lists` waits for the DVR ends it at once with its own code, not after the
// wait's limit and not as a DVR that did not answer.
TEST_F(CliE2eTest, SigintWhileListsWaitsEndsItWithTwentyFour) {
  tessaly::test_support::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  const std::string port = std::to_string(listener.Port());
  CliProcess lists({"lists", "--host", "127.0.0.1", "--cmd-port", port, "--av-port", port, "--json"},
                   folder_);
  // Connected: the stop handlers are in place (they come before the connect).
  const tessaly::link::UniqueFd command = listener.Accept();
  ASSERT_TRUE(command.Valid());
  lists.Signal(SIGINT);
  EXPECT_EQ(lists.Wait(), 24) << lists.Err();
  EXPECT_EQ(lists.Err(), "Stopped before the list was whole.\n");
  EXPECT_EQ(lists.Out(),
            "{\"error\":{\"exit\":24,\"message\":\"Stopped before the list was whole.\"}}\n");
}

TEST_F(CliE2eTest, SigtermEndsTheSessionAsTheApplicationDoesAndClosesTheRecording) {
  DvrSimProcess sim({"--channels", "4", "--fps", "30"});
  ASSERT_TRUE(sim.Started()) << sim.StartError();
  const fs::path recordDir = folder_ / "rec";
  CliProcess live(CliLiveArgs(sim, {"--record", recordDir.string()}), folder_);
  // Wait for the live start request (code 5) and a few records on disk before stopping.
  ASSERT_TRUE(sim.WaitForRequest([](const Bytes& r) { return r.size() > 4 && r[4] == 5; }, 10000));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    const auto files = DvrFiles(recordDir);
    if (!files.empty() && fs::file_size(files[0]) > 4096) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  live.Signal(SIGTERM);
  ASSERT_EQ(live.Wait(), 0) << live.Err();

  // The last three requests: stop transfer (9), then session end (25) twice, all control kind.
  // The simulator may log the last one a moment after the client has gone.
  const auto sessionEnds = [&sim] {
    const auto all = sim.Requests();
    return std::count_if(all.begin(), all.end(),
                         [](const Bytes& r) { return r.size() > 4 && r[4] == 25; });
  };
  const auto logged = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sessionEnds() < 2 && std::chrono::steady_clock::now() < logged) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto requests = sim.Requests();
  ASSERT_GE(requests.size(), 3u);
  std::vector<int> lastCodes;
  for (std::size_t i = requests.size() - 3; i < requests.size(); ++i) {
    ASSERT_GE(requests[i].size(), 5u);
    EXPECT_EQ(requests[i][2], 1) << i;
    lastCodes.push_back(requests[i][4]);
  }
  EXPECT_EQ(lastCodes, (std::vector<int>{9, 25, 25}));

  const auto files = DvrFiles(recordDir);
  ASSERT_EQ(files.size(), 1u);
  CliProcess info({"info", files[0].string(), "--json"}, folder_);
  ASSERT_EQ(info.Wait(), 0) << info.Err();
  const std::string summary = info.Out();
  EXPECT_GT(JsonNumber(summary, "records"), 0) << summary;
  EXPECT_NE(summary.find("\"lastRecordCut\":false"), std::string::npos) << summary;
  EXPECT_EQ(JsonNumber(summary, "bytesSkipped"), 0) << summary;
}

}  // namespace
}  // namespace tessaly::testing
