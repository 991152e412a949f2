// What the simulated DVR is: its channels, disks, lists, logon rules, timings and frame rates.
// Set from the command line, from a scenario file of "key = value" lines ('#' starts a comment)
// and, while running, by "set key value" lines on the control port.  Every key is described in
// kScenarioHelp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/dvrsim/frame_format.h"

namespace tessaly::dvrsim {

using ListEntry = std::array<std::uint8_t, 16>;

struct DiskLists {
  std::vector<ListEntry> records;
  std::vector<ListEntry> events;
};

enum class Parity { kEven, kOdd, kAlternate };
enum class SearchOutcome { kAuto, kOk, kFail };

struct Scenario {
  // Logon reply.
  int channels = 16;                         // 1, 4, 8, 9 or 16: pictures streamed and list framing
  int channelByte = -1;                      // byte 14 of the logon reply; -1 sends `channels`
  int disks = 3;                             // byte 13: 0 none, 1 master, 2 slave, 3 both
  int logonResult = 1;                       // byte 12 of an accepted logon
  bool backingUp = false;                    // byte 15 = 2
  bool adminOnly = false;                    // refuse logons without the administrator flag
  std::optional<std::string> adminPassword;  // from the password file; unset: any password
  std::optional<std::string> userPassword;
  int startStatus = -1;  // status byte of the answer to code 5; -1: 1 recording, 9 not

  // Pictures and rates.
  int resolutionCode = 0;
  VideoStandard standard = VideoStandard::kNtsc;
  int pictureMode = 0;  // 0 one picture per record, 3 two channels side by side
  Parity parity = Parity::kEven;
  std::array<int, 16> eventFlags{};     // per channel: bit 0 A, bit 1 B, bit 2 C
  double fps = 10;                      // per channel, all-channel transfer
  std::array<double, 16> channelFps{};  // per channel override (0: use fps)
  double singleFps = 30;                // the one channel chosen with code 128
  double totalFps = 0;                  // cap over all channels, 0 none
  int quality = 60;                     // JPEG quality of the test pictures

  // Timings.
  int searchDelayMs = 1000;
  SearchOutcome searchResult = SearchOutcome::kAuto;
  int listResult = -1;                    // forced result of list playback; -1 checks the entry
  int sendTimeoutMs = 10000;              // a peer that takes no bytes for this long is dropped
  std::optional<ClockFields> clockStart;  // the DVR's clock at start (else the local time)

  std::array<DiskLists, 2> lists;  // master, slave
  bool listsGiven = false;         // a list key was applied (clear-lists included)
};

// The lists a unit has when the scenario names none: a day of hourly records and some events
// on each disk, ending at the unit's clock.
void ApplyDefaultLists(Scenario& scenario);

// Applies one "key = value" (or "key value") setting.  Returns 1, or 0 with `error` set.
int ApplySetting(Scenario& scenario, const std::string& key, const std::string& value,
                 std::string& error);

// Applies every line of a scenario text; `error` names the line that failed.
int ApplyScenarioText(Scenario& scenario, const std::string& text, std::string& error);

// Reads a password file: a single line sets the one password for every user; lines
// "admin PASSWORD" and "user PASSWORD" set them apart.  At most 8 characters each.
int LoadPasswordFile(Scenario& scenario, const std::string& path, std::string& error);

// Parses "YYYY-MM-DD HH:MM:SS" (or with T between date and time).
std::optional<ClockFields> ParseClock(const std::string& text);

extern const char* const kScenarioHelp;

}  // namespace tessaly::dvrsim
