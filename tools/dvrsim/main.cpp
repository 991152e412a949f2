// tessaly-dvrsim: a simulated DVR for tests, demos and trying the client without a DVR.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dvrsim/media_writer.h"
#include "tools/dvrsim/scenario.h"
#include "tools/dvrsim/simulator.h"

namespace {

using namespace tessaly::dvrsim;

const char* const kUsage = R"(Usage:
  tessaly-dvrsim [OPTIONS]                 serve as a DVR
  tessaly-dvrsim write-dvr FILE [FILE OPTIONS]     write a .dvr recording
  tessaly-dvrsim write-disk FILE [FILE OPTIONS]    write a DVR hard-disk image
  tessaly-dvrsim write-cdrom FILE [FILE OPTIONS]   write a DVR backup CD-ROM image

Serving options:
  --address A          address to listen on (default 127.0.0.1; a wildcard only when given)
  --port-base B        AV port B and command port B + 1; 0 lets the system choose both
  --av-port P          AV port (default 5000)
  --cmd-port P         command port (default 5001)
  --control-port P     loopback control port (default: chosen by the system)
  --ports-file FILE    once listening, write "AVPORT CMDPORT CONTROLPORT" to FILE (atomically)
  --log FILE           request log: one line per request received, "TIME cmd HEX BYTES"
                       (bytes that start no request: "TIME junk HEX"); default standard error.
                       The password bytes of logon requests are shown as "**".
  --password-file FILE the password accepted (default: any).  One line: the password of every
                       user; or lines "admin PASSWORD" and "user PASSWORD" (the logon only says
                       whether the user is the administrator).  At most 8 characters.
  --scenario FILE      scenario file: "key = value" lines, '#' comments (keys below)
  --channels N, --channel-byte N, --disks N, --fps R, --total-fps R, --single-fps R
                       the scenario keys of the same names
  --set KEY=VALUE      any scenario key; may be repeated; applied after --scenario
  --help               this text
  --version            print the version and exit

File options (write-dvr, write-disk, write-cdrom):
  --records N          records (frames) to write (default 100)
  --channels N         channels the records cycle through (default 4)
  --resolution 0..3    picture width 720, 640, 368, 320 (default 0)
  --standard ntsc|pal  picture height 240 or 288 (default ntsc)
  --clock "YYYY-MM-DD HH:MM:SS"   time of the first record (default 2008-05-27 10:15:00);
                       records are 1/10 s apart, channel after channel
  --garbage N          write-dvr, write-cdrom: N bytes of garbage before the first marker
  --truncate           write-dvr: cut the last record short (half its payload)
  --audio-every N      write-disk: a block of 8 audio sectors (a 1 kHz tone) after every N
                       frames (default 10; 0: no audio)
  --gap N              write-disk: N untagged sectors after every frame (default 0)
  --first-lba N        write-disk: sector of the first frame (default 70656, where the
                       recording area begins; nothing is written before it)
  --long-every N       write-disk: every Nth frame carries 70,000 payload bytes, more than a
                       .dvr record holds (default 0: none)

)";

DvrSimulator* g_simulator = nullptr;

void OnSignal(int /*signal*/) {
  if (g_simulator != nullptr) g_simulator->Stop();
}

int WritePortsFile(const std::string& path, int av, int cmd, int control) {
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::trunc);
    out << av << ' ' << cmd << ' ' << control << '\n';
    if (!out.flush()) return 0;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0 ? 1 : 0;
}

bool ParsePort(const char* text, int& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tessaly-dvrsim: %s\n", message.c_str());
  return 2;
}

int Serve(int argc, char** argv) {
  ServerOptions options;
  Scenario scenario;
  std::string portsFile;
  std::vector<std::pair<std::string, std::string>> settings;
  std::string scenarioFile;
  std::string passwordFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kScenarioHelp, stdout);
      std::fputs("\n", stdout);
      std::fputs(kControlHelp, stdout);
      return 0;
    } else if (arg == "--version") {
      std::fputs("tessaly-dvrsim " TESSALY_VERSION "\n", stdout);
      return 0;
    } else if (arg == "--address" && value(v)) {
      options.address = v;
    } else if (arg == "--port-base" && value(v)) {
      int base = 0;
      if (!ParsePort(v.c_str(), base) || base == 65535) return Fail("bad --port-base");
      options.avPort = base;
      options.cmdPort = base == 0 ? 0 : base + 1;
    } else if (arg == "--av-port" && value(v)) {
      if (!ParsePort(v.c_str(), options.avPort)) return Fail("bad --av-port");
    } else if (arg == "--cmd-port" && value(v)) {
      if (!ParsePort(v.c_str(), options.cmdPort)) return Fail("bad --cmd-port");
    } else if (arg == "--control-port" && value(v)) {
      if (!ParsePort(v.c_str(), options.controlPort)) return Fail("bad --control-port");
    } else if (arg == "--ports-file" && value(v)) {
      portsFile = v;
    } else if (arg == "--log" && value(v)) {
      options.logPath = v;
    } else if (arg == "--password-file" && value(v)) {
      passwordFile = v;
    } else if (arg == "--scenario" && value(v)) {
      scenarioFile = v;
    } else if ((arg == "--channels" || arg == "--channel-byte" || arg == "--disks" ||
                arg == "--fps" || arg == "--total-fps" || arg == "--single-fps") &&
               value(v)) {
      settings.emplace_back(arg.substr(2), v);
    } else if (arg == "--set" && value(v)) {
      const auto eq = v.find('=');
      if (eq == std::string::npos) return Fail("--set takes KEY=VALUE");
      settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else {
      return Fail("unknown or incomplete option '" + arg + "' (see --help)");
    }
  }
  std::string error;
  if (!scenarioFile.empty()) {
    std::ifstream in(scenarioFile);
    if (!in) return Fail("cannot read the scenario file");
    std::stringstream text;
    text << in.rdbuf();
    if (!ApplyScenarioText(scenario, text.str(), error)) return Fail("scenario: " + error);
  }
  for (const auto& [key, value] : settings) {
    if (key == "password-file") return Fail("use --password-file");
    if (!ApplySetting(scenario, key, value, error)) return Fail(error);
  }
  if (!passwordFile.empty() && !LoadPasswordFile(scenario, passwordFile, error)) {
    return Fail(error);
  }
  if (!scenario.listsGiven) ApplyDefaultLists(scenario);

  DvrSimulator simulator(options, scenario);
  if (!simulator.Listen(error)) return Fail(error);
  g_simulator = &simulator;
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  if (!portsFile.empty() && !WritePortsFile(portsFile, simulator.avPort(), simulator.cmdPort(),
                                            simulator.controlPort())) {
    return Fail("cannot write the ports file");
  }
  std::fprintf(stderr, "tessaly-dvrsim: %s AV port %d, command port %d, control port %d\n",
               options.address.c_str(), simulator.avPort(), simulator.cmdPort(),
               simulator.controlPort());
  simulator.Run();
  g_simulator = nullptr;
  return 0;
}

int WriteMedia(const std::string& what, int argc, char** argv) {
  if (argc < 3) return Fail(what + " needs a file name (see --help)");
  MediaOptions options;
  const std::string path = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](int low, int high, int& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < low || value > high) return false;
      out = static_cast<int>(value);
      return true;
    };
    if (arg == "--records") {
      if (!number(0, 1000000, options.records)) return Fail("bad --records");
    } else if (arg == "--channels") {
      if (!number(1, 16, options.channels)) return Fail("bad --channels");
    } else if (arg == "--resolution") {
      if (!number(0, 3, options.resolutionCode)) return Fail("bad --resolution");
    } else if (arg == "--standard" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v != "ntsc" && v != "pal") return Fail("bad --standard");
      options.standard = v == "pal" ? VideoStandard::kPal : VideoStandard::kNtsc;
    } else if (arg == "--clock" && i + 1 < argc) {
      const auto clock = ParseClock(argv[++i]);
      if (!clock) return Fail("bad --clock");
      options.start = *clock;
    } else if (arg == "--garbage") {
      if (!number(0, 1 << 20, options.garbageBytes)) return Fail("bad --garbage");
    } else if (arg == "--truncate") {
      options.truncateLast = true;
    } else if (arg == "--audio-every") {
      if (!number(0, 100000, options.audioEvery)) return Fail("bad --audio-every");
    } else if (arg == "--first-lba") {
      int first = 0;
      if (!number(1, 100000000, first)) return Fail("bad --first-lba");
      options.firstLba = static_cast<std::uint32_t>(first);
    } else if (arg == "--long-every") {
      if (!number(0, 100000, options.longEvery)) return Fail("bad --long-every");
    } else if (arg == "--gap") {
      if (!number(0, 1000, options.gapSectors)) return Fail("bad --gap");
    } else {
      return Fail("unknown or incomplete option '" + arg + "' (see --help)");
    }
  }
  std::string error;
  MediaSummary summary;
  int ok = 0;
  if (what == "write-dvr") ok = WriteDvrFile(path, options, summary, error);
  if (what == "write-disk") ok = WriteDiskImage(path, options, summary, error);
  if (what == "write-cdrom") ok = WriteCdromImage(path, options, summary, error);
  if (!ok) return Fail(error);
  std::printf("%s: %d records, %d audio blocks, %llu bytes\n", path.c_str(), summary.records,
              summary.audioBlocks, static_cast<unsigned long long>(summary.bytes));
  if (summary.longRecords > 0) {
    std::printf("%s: %d of the records longer than a .dvr record holds\n", path.c_str(),
                summary.longRecords);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    const std::string first = argv[1];
    if (first == "write-dvr" || first == "write-disk" || first == "write-cdrom") {
      return WriteMedia(first, argc, argv);
    }
  }
  return Serve(argc, argv);
}
