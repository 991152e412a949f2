// What ffprobe, the tool an examiner checks a file with, says about a written file: one stream's
// fields and every packet's flags and times.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessaly::video::testing {

struct ProbedPacket {
  std::string flags;    // "K_" for a key frame
  std::string ptsTime;  // seconds as ffprobe prints them
};

struct ProbedVideo {
  std::map<std::string, std::string> stream;  // codec_name, codec_tag_string, width, ...
  std::string formatName;
  std::vector<ProbedPacket> packets;
};

inline bool HaveFfprobe() {
  return std::system("ffprobe -version > /dev/null 2>&1") == 0;
}

// Output of a command; nullopt when it does not exit with 0.
inline std::optional<std::string> CommandOutput(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The first video stream of `path`.  The path is quoted for the shell: tests pass their own
// scratch names only.
inline std::optional<ProbedVideo> ProbeVideo(const std::string& path) {
  const std::string quoted = "'" + path + "'";
  const auto streamText = CommandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=codec_name,codec_tag_string,width,height,r_frame_rate,avg_frame_rate,nb_frames:"
      "format=format_name -of default=noprint_wrappers=1 " +
      quoted);
  const auto packetText = CommandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries packet=flags,pts_time -of csv=p=0 " +
      quoted);
  if (!streamText || !packetText) return std::nullopt;
  ProbedVideo probed;
  std::istringstream lines(*streamText);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (key == "format_name") {
      probed.formatName = line.substr(eq + 1);
    } else {
      probed.stream[key] = line.substr(eq + 1);
    }
  }
  std::istringstream packets(*packetText);
  for (std::string line; std::getline(packets, line);) {
    if (line.empty()) continue;
    const auto comma = line.find(',');
    ProbedPacket packet;
    packet.ptsTime = comma == std::string::npos ? std::string() : line.substr(0, comma);
    packet.flags = comma == std::string::npos ? line : line.substr(comma + 1);
    probed.packets.push_back(packet);
  }
  return probed;
}

}  // namespace tessaly::video::testing
