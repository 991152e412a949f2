#include "tools/dvrsim/scenario.h"

#include <charconv>
#include <ctime>
#include <fstream>
#include <sstream>

namespace tessaly::dvrsim {
namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Decimal, or hexadecimal with 0x; the whole text must be the number.
bool ParseWhole(const std::string& s, long long low, long long high, long long& out) {
  int base = 10;
  std::size_t skip = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    skip = 2;
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(s.data() + skip, s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size() || value < low || value > high) return false;
  out = value;
  return true;
}

bool ParseInt(const std::string& s, long long low, long long high, int& out) {
  long long value = 0;
  if (!ParseWhole(s, low, high, value)) return false;
  out = static_cast<int>(value);
  return true;
}

bool ParseU32(const std::string& s, std::uint32_t& out) {
  long long value = 0;
  if (!ParseWhole(s, 0, 0xFFFFFFFFLL, value)) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool ParseRate(const std::string& s, double& out) {
  std::istringstream in(s);
  double value = 0;
  if (!(in >> value) || value < 0 || value > 1000) return false;
  in >> std::ws;
  if (!in.eof()) return false;
  out = value;
  return true;
}

bool ParseBool(const std::string& s, bool& out) {
  if (s == "yes" || s == "on" || s == "1" || s == "true") {
    out = true;
  } else if (s == "no" || s == "off" || s == "0" || s == "false") {
    out = false;
  } else {
    return false;
  }
  return true;
}

bool ParseDisk(const std::string& s, int& out) {
  if (s == "master") {
    out = 0;
  } else if (s == "slave") {
    out = 1;
  } else {
    return false;
  }
  return true;
}

void PutTime(ListEntry& entry, std::size_t offset, const ClockFields& t) {
  entry[offset] = static_cast<std::uint8_t>(t.year - 2000);
  entry[offset + 1] = static_cast<std::uint8_t>(t.month);
  entry[offset + 2] = static_cast<std::uint8_t>(t.day);
  entry[offset + 3] = static_cast<std::uint8_t>(t.hour);
  entry[offset + 4] = static_cast<std::uint8_t>(t.minute);
  entry[offset + 5] = static_cast<std::uint8_t>(t.second);
}

// LBAs are most significant byte first.
void PutLba(ListEntry& entry, std::uint32_t lba) {
  entry[12] = static_cast<std::uint8_t>(lba >> 24);
  entry[13] = static_cast<std::uint8_t>(lba >> 16);
  entry[14] = static_cast<std::uint8_t>(lba >> 8);
  entry[15] = static_cast<std::uint8_t>(lba);
}

constexpr std::uint32_t kFirstRecordingLba = 70656;

void GenerateRecords(const Scenario& s, std::vector<ListEntry>& out, int count) {
  const ClockFields base = s.clockStart.value_or(LocalFieldsOf(std::time(nullptr)));
  out.clear();
  for (int i = 0; i < count; ++i) {
    ListEntry e{};
    const ClockFields start = AddSeconds(base, -3600LL * (count - i));
    PutTime(e, 0, start);
    PutTime(e, 6, AddSeconds(start, 3599));
    PutLba(e, kFirstRecordingLba + static_cast<std::uint32_t>(i) * 200000u);
    out.push_back(e);
  }
}

void GenerateEvents(const Scenario& s, std::vector<ListEntry>& out, int count) {
  const ClockFields base = s.clockStart.value_or(LocalFieldsOf(std::time(nullptr)));
  out.clear();
  for (int i = 0; i < count; ++i) {
    ListEntry e{};
    e[0] = static_cast<std::uint8_t>(i % 5);
    // A 4-channel unit stores a channel mask, the others a 0-based channel number.
    e[1] = s.channels == 4 ? static_cast<std::uint8_t>(1 << (i % 4))
                           : static_cast<std::uint8_t>(i % std::max(1, s.channels));
    PutTime(e, 6, AddSeconds(base, -600LL * (count - i)));
    PutLba(e, kFirstRecordingLba + static_cast<std::uint32_t>(i) * 5000u);
    out.push_back(e);
  }
}

}  // namespace

std::optional<ClockFields> ParseClock(const std::string& text) {
  ClockFields t;
  char sep1 = 0, sep2 = 0, mid = 0, sep3 = 0, sep4 = 0;
  std::istringstream in(text);
  in >> t.year >> sep1 >> t.month >> sep2 >> t.day;
  if (!in) return std::nullopt;
  in >> std::noskipws >> mid;
  if (mid != 'T' && mid != ' ') return std::nullopt;
  in >> std::skipws >> t.hour >> sep3 >> t.minute >> sep4 >> t.second;
  if (!in || sep1 != '-' || sep2 != '-' || sep3 != ':' || sep4 != ':') return std::nullopt;
  if (t.year < 2000 || t.year > 2127 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
      t.hour > 23 || t.minute > 59 || t.second > 59 || t.hour < 0 || t.minute < 0 || t.second < 0) {
    return std::nullopt;
  }
  return t;
}

int ApplySetting(Scenario& s, const std::string& rawKey, const std::string& rawValue,
                 std::string& error) {
  const std::string key = Trim(rawKey);
  const std::string value = Trim(rawValue);
  const auto words = Words(value);
  bool ok = true;
  if (key == "channels") {
    int n = 0;
    ok = ParseInt(value, 1, 16, n) && (n == 1 || n == 4 || n == 8 || n == 9 || n == 16);
    if (ok) s.channels = n;
  } else if (key == "channel-byte") {
    ok = ParseInt(value, 0, 255, s.channelByte);
  } else if (key == "disks") {
    ok = ParseInt(value, 0, 3, s.disks);
  } else if (key == "logon-result") {
    ok = ParseInt(value, 0, 255, s.logonResult);
  } else if (key == "backup") {
    ok = ParseBool(value, s.backingUp);
  } else if (key == "admin-only") {
    ok = ParseBool(value, s.adminOnly);
  } else if (key == "password-file") {
    return LoadPasswordFile(s, value, error);
  } else if (key == "start-status") {
    ok = ParseInt(value, -1, 255, s.startStatus);
  } else if (key == "resolution") {
    ok = ParseInt(value, 0, 3, s.resolutionCode);
  } else if (key == "standard") {
    ok = value == "ntsc" || value == "pal";
    if (ok) s.standard = value == "pal" ? VideoStandard::kPal : VideoStandard::kNtsc;
  } else if (key == "picture-mode") {
    int mode = 0;
    ok = ParseInt(value, 0, 3, mode) && mode != 2;
    if (ok) s.pictureMode = mode;
  } else if (key == "parity") {
    ok = value == "even" || value == "odd" || value == "alternate";
    if (ok) {
      s.parity = value == "odd"    ? Parity::kOdd
                 : value == "even" ? Parity::kEven
                                   : Parity::kAlternate;
    }
  } else if (key == "event-flags") {
    // "CHANNEL FLAGS": 1-based channel, flags any of A, B, C or '-' for none.
    int channel = 0;
    ok = words.size() == 2 && ParseInt(words[0], 1, 16, channel);
    int flags = 0;
    for (const char c : ok ? words[1] : std::string()) {
      if (c == 'A')
        flags |= 1;
      else if (c == 'B')
        flags |= 2;
      else if (c == 'C')
        flags |= 4;
      else if (c != '-')
        ok = false;
    }
    if (ok) s.eventFlags[static_cast<std::size_t>(channel - 1)] = flags;
  } else if (key == "fps") {
    ok = ParseRate(value, s.fps);
  } else if (key.rfind("fps.", 0) == 0) {
    int channel = 0;
    ok = ParseInt(key.substr(4), 1, 16, channel) &&
         ParseRate(value, s.channelFps[static_cast<std::size_t>(channel - 1)]);
  } else if (key == "single-fps") {
    ok = ParseRate(value, s.singleFps);
  } else if (key == "total-fps") {
    ok = ParseRate(value, s.totalFps);
  } else if (key == "quality") {
    ok = ParseInt(value, 10, 95, s.quality);
  } else if (key == "search-delay-ms") {
    ok = ParseInt(value, 0, 600000, s.searchDelayMs);
  } else if (key == "search-result") {
    ok = value == "auto" || value == "ok" || value == "fail";
    if (ok) {
      s.searchResult = value == "ok"     ? SearchOutcome::kOk
                       : value == "fail" ? SearchOutcome::kFail
                                         : SearchOutcome::kAuto;
    }
  } else if (key == "list-result") {
    ok = ParseInt(value, -1, 255, s.listResult);
  } else if (key == "send-timeout-ms") {
    ok = ParseInt(value, 1, 600000, s.sendTimeoutMs);
  } else if (key == "clock") {
    s.clockStart = ParseClock(value);
    ok = s.clockStart.has_value();
  } else if (key == "records" || key == "events") {
    s.listsGiven = true;
    int disk = 0;
    int count = 0;
    ok = words.size() == 2 && ParseDisk(words[0], disk) && ParseInt(words[1], 0, 12800, count);
    if (ok && key == "records")
      GenerateRecords(s, s.lists[static_cast<std::size_t>(disk)].records, count);
    if (ok && key == "events")
      GenerateEvents(s, s.lists[static_cast<std::size_t>(disk)].events, count);
  } else if (key == "record") {
    s.listsGiven = true;
    // "DISK START-DATE START-TIME END-DATE END-TIME LBA"
    int disk = 0;
    std::uint32_t lba = 0;
    ok = words.size() == 6 && ParseDisk(words[0], disk) && ParseU32(words[5], lba);
    const auto start = ok ? ParseClock(words[1] + " " + words[2]) : std::nullopt;
    const auto end = ok ? ParseClock(words[3] + " " + words[4]) : std::nullopt;
    ok = ok && start && end;
    if (ok) {
      ListEntry e{};
      PutTime(e, 0, *start);
      PutTime(e, 6, *end);
      PutLba(e, lba);
      s.lists[static_cast<std::size_t>(disk)].records.push_back(e);
    }
  } else if (key == "event") {
    s.listsGiven = true;
    // "DISK KIND CHANNEL-BYTE DATE TIME LBA"
    int disk = 0, kind = 0, channel = 0;
    std::uint32_t lba = 0;
    ok = words.size() == 6 && ParseDisk(words[0], disk) && ParseInt(words[1], 0, 255, kind) &&
         ParseInt(words[2], 0, 255, channel) && ParseU32(words[5], lba);
    const auto when = ok ? ParseClock(words[3] + " " + words[4]) : std::nullopt;
    ok = ok && when;
    if (ok) {
      ListEntry e{};
      e[0] = static_cast<std::uint8_t>(kind);
      e[1] = static_cast<std::uint8_t>(channel);
      PutTime(e, 6, *when);
      PutLba(e, lba);
      s.lists[static_cast<std::size_t>(disk)].events.push_back(e);
    }
  } else if (key == "clear-lists") {
    s.lists = {};
    s.listsGiven = true;
  } else {
    error = "unknown setting '" + key + "'";
    return 0;
  }
  if (!ok) {
    error = "bad value for '" + key + "': '" + value + "'";
    return 0;
  }
  return 1;
}

void ApplyDefaultLists(Scenario& s) {
  GenerateRecords(s, s.lists[0].records, 24);
  GenerateEvents(s, s.lists[0].events, 40);
  GenerateRecords(s, s.lists[1].records, 12);
  GenerateEvents(s, s.lists[1].events, 20);
}

int ApplyScenarioText(Scenario& s, const std::string& text, std::string& error) {
  std::istringstream in(text);
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    auto split = line.find('=');
    if (split == std::string::npos) split = line.find_first_of(" \t");
    const std::string key = line.substr(0, split);
    const std::string value = split == std::string::npos ? "" : line.substr(split + 1);
    std::string why;
    if (!ApplySetting(s, key, value, why)) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return 0;
    }
  }
  return 1;
}

int LoadPasswordFile(Scenario& s, const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the password file";
    return 0;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  auto tooLong = [](const std::string& p) { return p.size() > 8; };
  s.adminPassword.reset();
  s.userPassword.reset();
  if (lines.size() == 1 && lines[0].rfind("admin ", 0) != 0 && lines[0].rfind("user ", 0) != 0) {
    if (tooLong(lines[0])) {
      error = "a password has at most 8 characters";
      return 0;
    }
    s.adminPassword = s.userPassword = lines[0];
    return 1;
  }
  for (const auto& line : lines) {
    const auto space = line.find(' ');
    const std::string who = line.substr(0, space);
    const std::string password = space == std::string::npos ? "" : line.substr(space + 1);
    if ((who != "admin" && who != "user") || tooLong(password)) {
      error = "password file lines are 'admin PASSWORD' or 'user PASSWORD' (at most 8 characters)";
      return 0;
    }
    (who == "admin" ? s.adminPassword : s.userPassword) = password;
  }
  return 1;
}

const char* const kScenarioHelp =
    R"(Scenario settings ("key = value" in a scenario file, "set key value" on the control port):
  channels N           channel count of the unit: 1, 4, 8, 9 or 16 (default 16)
  channel-byte N       byte 14 of the logon reply (default: the channel count; 0 means 16)
  disks N              byte 13 of the logon reply: 0 none, 1 master, 2 slave, 3 both (default 3)
  logon-result N       byte 12 of an accepted logon reply (default 1; 9 refuses every logon)
  backup yes|no        the unit is backing up: byte 15 = 2 (default no)
  admin-only yes|no    refuse logons without the administrator flag (default no)
  password-file FILE   see --password-file
  start-status N       status byte of the answer to code 5 (default 1 while recording, else 9)
  resolution 0..3      picture width 720, 640, 368 or 320 (default 0)
  standard ntsc|pal    picture height 240 or 288 (default ntsc)
  picture-mode 0|1|3   3: two channels side by side in one record (default 0)
  parity even|odd|alternate   field parity bit of the records (default even)
  event-flags CH FLAGS event flags A, B, C ('-' none) in the records of channel CH (1-based)
  fps R                records per second per channel while all channels stream (default 10)
  fps.CH R             the same for one channel (1-based)
  single-fps R         records per second of the one channel chosen with code 128 (default 30)
  total-fps R          cap on the records per second of all channels together (0: none)
  quality N            JPEG quality of the test pictures, 10..95 (default 60)
  search-delay-ms N    delay before a time search is answered (default 1000)
  search-result auto|ok|fail  answer of a time search; auto: ok when a record of that disk
                       covers the time or the disk has no record list (default auto)
  list-result N        force the result byte of list playback (default -1: 0 for a valid entry,
                       1 for an index or LBA that is not in the list)
  send-timeout-ms N    drop a connection that takes no bytes for this long (default 10000)
  clock DATE TIME      the unit's clock at start, "2008-05-27 10:15:00" (default: local time)
  records DISK N       N generated record-list entries on master|slave (one hour each)
  events DISK N        N generated event-list entries
  record DISK START-DATE START-TIME END-DATE END-TIME LBA   one record-list entry
  event DISK KIND CHANNEL-BYTE DATE TIME LBA                one event-list entry
  clear-lists          empty all lists
  Without any list key the unit has 24 hourly records and 40 events on the master disk and
  12 records and 20 events on the slave disk, ending at its clock.
)";

}  // namespace tessaly::dvrsim
