#include "tools/dvrsim/simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <sstream>
#include <utility>
#include <vector>

#include "tools/dvrsim/command_codec.h"
#include "tools/dvrsim/frame_format.h"
#include "tools/dvrsim/test_picture.h"

namespace tessaly::dvrsim {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Whole records are queued while less than this is waiting for the AV peer; beyond it new
// records are dropped, so a slow client gets fewer pictures, never old ones.
constexpr std::size_t kAvQueueLimitBytes = 512 * 1024;
constexpr std::size_t kReadChunkBytes = 64 * 1024;
// A command peer that lets this much pile up (it asks for lists and never reads) is dropped.
constexpr std::size_t kCmdQueueLimitBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxControlPeers = 16;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { Reset(); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct Peer {
  Fd fd;
  Bytes out;
  std::size_t sent = 0;
  Bytes in;  // control lines
  Clock::time_point lastProgress{};
  bool silent = false;

  std::size_t Pending() const { return out.size() - sent; }
  void Queue(const std::uint8_t* data, std::size_t size, Clock::time_point now) {
    if (Pending() == 0) lastProgress = now;
    out.insert(out.end(), data, data + size);
  }
};

int MakeListener(const std::string& address, int port, std::string& error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    error = "not an IPv4 address: " + address;
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    error =
        "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

int BoundPort(int fd) {
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return 0;
  return ntohs(addr.sin_port);
}

ClockFields EntryTime(const ListEntry& e, std::size_t offset) {
  return {2000 + e[offset], e[offset + 1], e[offset + 2],
          e[offset + 3],    e[offset + 4], e[offset + 5]};
}

enum class Transfer { kOff, kAll, kOne };

enum class AvFault { kGarbage, kRaw, kBadMagic, kExtraFf, kOversize, kShort, kStall };

struct PendingFault {
  AvFault fault;
  int bytes;
  Bytes raw;  // kRaw: sent as they are before the record
};

// Hex bytes from words such as "AA" or "aa55ff"; false on anything else.
bool ParseHexWords(const std::vector<std::string>& words, std::size_t from, Bytes& out) {
  for (std::size_t w = from; w < words.size(); ++w) {
    const std::string& word = words[w];
    if (word.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < word.size(); i += 2) {
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(word.data() + i, word.data() + i + 2, value, 16);
      if (ec != std::errc() || end != word.data() + i + 2) return false;
      out.push_back(static_cast<std::uint8_t>(value));
    }
  }
  return true;
}

struct ChannelState {
  Clock::time_point nextDue{};
  int sweep = 0;
  bool oddField = false;
};

struct SearchTimer {
  Clock::time_point due{};
  std::uint8_t result = 0;
  ClockFields target;
};

}  // namespace

class DvrSimulator::Impl {
 public:
  Impl(ServerOptions options, Scenario scenario)
      : options_(std::move(options)),
        scenario_(std::move(scenario)),
        pictures_(scenario_.quality) {}

  ~Impl() {
    if (log_ != nullptr && log_ != stderr) std::fclose(log_);
    for (const int fd : wakePipe_) {
      if (fd >= 0) ::close(fd);
    }
  }

  int Listen(std::string& error) {
    if (::pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
      error = "pipe failed";
      return 0;
    }
    if (options_.logPath.empty()) {
      log_ = stderr;
    } else {
      log_ = std::fopen(options_.logPath.c_str(), "a");
      if (log_ == nullptr) {
        error = "cannot open the log file";
        return 0;
      }
    }
    avListener_ = Fd(MakeListener(options_.address, options_.avPort, error));
    if (!avListener_) return 0;
    cmdListener_ = Fd(MakeListener(options_.address, options_.cmdPort, error));
    if (!cmdListener_) return 0;
    controlListener_ = Fd(MakeListener("127.0.0.1", options_.controlPort, error));
    if (!controlListener_) return 0;
    avPort_ = BoundPort(avListener_.get());
    cmdPort_ = BoundPort(cmdListener_.get());
    controlPort_ = BoundPort(controlListener_.get());
    if (scenario_.clockStart) {
      clockOffset_ = LocalTimeOf(*scenario_.clockStart) - std::time(nullptr);
    }
    streamOffset_ = clockOffset_;
    return 1;
  }

  int avPort() const { return avPort_; }
  int cmdPort() const { return cmdPort_; }
  int controlPort() const { return controlPort_; }

  void Stop() {
    stopRequested_.store(true);
    const std::uint8_t byte = 1;
    if (wakePipe_[1] >= 0) {
      [[maybe_unused]] const auto n = ::write(wakePipe_[1], &byte, 1);
    }
  }

  void Run() {
    std::vector<pollfd> fds;
    while (!stopRequested_.load()) {
      fds.clear();
      fds.push_back({wakePipe_[0], POLLIN, 0});
      const std::size_t listenAt = fds.size();
      fds.push_back({avListener_.get(), static_cast<short>(avListener_ ? POLLIN : 0), 0});
      fds.push_back({cmdListener_.get(), POLLIN, 0});
      fds.push_back({controlListener_.get(), POLLIN, 0});
      const std::size_t peersAt = fds.size();
      fds.push_back(PollOf(cmd_));
      fds.push_back(PollOf(av_));
      const std::size_t controlsAt = fds.size();
      for (const Peer& c : controls_) fds.push_back(PollOf(c));

      const int ready = ::poll(fds.data(), fds.size(), TimeoutMs());
      if (ready < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        std::uint8_t drain[64];
        while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
        }
      }
      if (stopRequested_.load()) break;
      const Clock::time_point now = Clock::now();
      if (fds[listenAt].revents & POLLIN) AcceptAv(now);
      if (fds[listenAt + 1].revents & POLLIN) AcceptCmd(now);
      if (fds[listenAt + 2].revents & POLLIN) AcceptControl();
      if (fds[peersAt].revents) ServeCmd(fds[peersAt].revents, now);
      if (fds[peersAt + 1].revents) ServeAv(fds[peersAt + 1].revents, now);
      for (std::size_t i = 0; i < controls_.size() && controlsAt + i < fds.size(); ++i) {
        if (fds[controlsAt + i].revents)
          ServeControl(controls_[i], fds[controlsAt + i].revents, now);
      }
      std::erase_if(controls_, [](const Peer& p) { return !p.fd; });
      RunSearchTimers(Clock::now());
      StreamDueRecords(Clock::now());
      DropStalledPeers(Clock::now());
    }
  }

 private:
  static pollfd PollOf(const Peer& p) {
    short events = 0;
    if (p.fd) events = static_cast<short>(POLLIN | (p.Pending() > 0 ? POLLOUT : 0));
    return {p.fd ? p.fd.get() : -1, events, 0};
  }

  int TimeoutMs() const {
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(200);
    if (transfer_ != Transfer::kOff && av_.fd && !av_.silent) {
      for (int c = 0; c < 16; ++c) {
        if (ChannelStreams(c))
          next = std::min(next, channels_[static_cast<std::size_t>(c)].nextDue);
      }
    }
    for (const SearchTimer& t : searches_) next = std::min(next, t.due);
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now());
    if (wait.count() <= 0) return 0;
    return static_cast<int>((wait.count() + 999) / 1000);
  }

  // ---- connections ----

  static int AcceptOne(int listener) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
  }

  void AcceptAv(Clock::time_point now) {
    const int fd = AcceptOne(avListener_.get());
    if (fd < 0) return;
    // One AV connection at a time: a new one replaces the old.
    av_ = Peer{};
    av_.fd = Fd(fd);
    av_.lastProgress = now;
    ++avConnections_;
    RestartSchedule(now);
  }

  void AcceptCmd(Clock::time_point now) {
    const int fd = AcceptOne(cmdListener_.get());
    if (fd < 0) return;
    cmd_ = Peer{};
    cmd_.fd = Fd(fd);
    cmd_.lastProgress = now;
    reader_ = RequestReader{};
    transfer_ = Transfer::kOff;
    searches_.clear();
    ++sessions_;
  }

  void AcceptControl() {
    const int fd = AcceptOne(controlListener_.get());
    if (fd < 0) return;
    Peer p;
    p.fd = Fd(fd);
    if (controls_.size() >= kMaxControlPeers) return;  // closed again by its Fd
    controls_.push_back(std::move(p));
  }

  // Reads what is there; returns false when the peer closed or failed.
  static bool ReadSome(Peer& p, Bytes& into) {
    std::uint8_t chunk[kReadChunkBytes];
    for (;;) {
      const ssize_t n = ::recv(p.fd.get(), chunk, sizeof chunk, 0);
      if (n > 0) {
        into.insert(into.end(), chunk, chunk + n);
        if (static_cast<std::size_t>(n) < sizeof chunk) return true;
        continue;
      }
      if (n == 0) return false;
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
  }

  static bool Flush(Peer& p, Clock::time_point now) {
    while (p.Pending() > 0) {
      const ssize_t n = ::send(p.fd.get(), p.out.data() + p.sent, p.Pending(), MSG_NOSIGNAL);
      if (n > 0) {
        p.sent += static_cast<std::size_t>(n);
        p.lastProgress = now;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
      return false;
    }
    if (p.sent == p.out.size()) {
      p.out.clear();
      p.sent = 0;
    } else if (p.sent > kAvQueueLimitBytes) {
      p.out.erase(p.out.begin(), p.out.begin() + static_cast<std::ptrdiff_t>(p.sent));
      p.sent = 0;
    }
    return true;
  }

  void CloseCmd() {
    cmd_ = Peer{};
    transfer_ = Transfer::kOff;
    searches_.clear();
  }

  void ServeCmd(short revents, Clock::time_point now) {
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      Bytes data;
      const bool open = ReadSome(cmd_, data);
      reader_.Feed(data);
      Request request;
      Bytes junk;
      for (int got; (got = reader_.Next(request, junk)) != 0;) {
        if (got == 2) {
          LogLine("junk", junk, false);
        } else {
          HandleRequest(request, now);
        }
        if (!cmd_.fd) return;
      }
      if (!open) {
        CloseCmd();
        return;
      }
    }
    if (cmd_.fd && !Flush(cmd_, now)) CloseCmd();
  }

  void ServeAv(short revents, Clock::time_point now) {
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      Bytes ignored;  // the client sends nothing on the AV connection
      if (!ReadSome(av_, ignored)) {
        av_ = Peer{};
        return;
      }
    }
    if (av_.fd && !Flush(av_, now)) av_ = Peer{};
  }

  void ServeControl(Peer& p, short revents, Clock::time_point now) {
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      const bool open = ReadSome(p, p.in);
      for (auto nl = std::find(p.in.begin(), p.in.end(), '\n'); nl != p.in.end();
           nl = std::find(p.in.begin(), p.in.end(), '\n')) {
        std::string line(p.in.begin(), nl);
        p.in.erase(p.in.begin(), nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string answer = Control(line, now) + "\n";
        p.Queue(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size(), now);
      }
      if (p.in.size() > 4096) p.in.clear();  // no line is this long
      if (!open) {
        Flush(p, now);
        p.fd.Reset();
        return;
      }
    }
    if (p.fd && !Flush(p, now)) p.fd.Reset();
  }

  void DropStalledPeers(Clock::time_point now) {
    const auto limit = std::chrono::milliseconds(scenario_.sendTimeoutMs);
    if (av_.fd && av_.Pending() > 0 && now - av_.lastProgress > limit) {
      std::fprintf(stderr, "tessaly-dvrsim: AV peer took no bytes for %d ms, closed\n",
                   scenario_.sendTimeoutMs);
      av_ = Peer{};
    }
    if (cmd_.fd && cmd_.Pending() > 0 && now - cmd_.lastProgress > limit) {
      std::fprintf(stderr, "tessaly-dvrsim: command peer took no bytes for %d ms, closed\n",
                   scenario_.sendTimeoutMs);
      CloseCmd();
    }
  }

  // ---- command side ----

  void LogLine(const char* what, std::span<const std::uint8_t> bytes, bool mask) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    std::fprintf(log_, "%s.%03dZ %s %s\n", stamp, static_cast<int>(ms), what,
                 FormatRequestHex(bytes, mask).c_str());
    std::fflush(log_);
  }

  void SendReply(const Reply& reply, Clock::time_point now) {
    SendBytes(std::span<const std::uint8_t>(reply), now);
  }

  void SendBytes(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    if (!cmd_.fd || cmd_.silent) return;
    if (cmd_.Pending() + bytes.size() > kCmdQueueLimitBytes) {
      std::fprintf(stderr, "tessaly-dvrsim: command peer does not read its replies, closed\n");
      CloseCmd();
      return;
    }
    cmd_.Queue(bytes.data(), bytes.size(), now);
  }

  void HandleRequest(const Request& r, Clock::time_point now) {
    const bool logon = r.kind() == kKindLogon;
    LogLine("cmd", r.bytes, logon);
    ++requests_;
    if (logon) {
      if (r.group() == kGroupLogon && r.code() == 1) Logon(r, now);
      return;
    }
    if (r.kind() != kKindControl) return;
    switch (r.group()) {
      case kGroupLive:
        Live(r, now);
        break;
      case kGroupRecordList:
      case kGroupEventList:
        if (r.code() == 1) SendList(r, now);
        break;
      case kGroupListPlayback:
        if (r.code() == 1) PlayFromList(r, now);
        break;
      case kGroupTimeSearch:
        TimeSearch(r, now);
        break;
      default:
        break;
    }
  }

  void Logon(const Request& r, Clock::time_point now) {
    const bool admin = r.at(12) == 1;
    const std::size_t length = r.at(13);
    bool accepted = !(scenario_.adminOnly && !admin);
    const auto& expected = admin ? scenario_.adminPassword : scenario_.userPassword;
    if (expected) {
      const std::string given(
          r.bytes.begin() + 16,
          r.bytes.begin() + 16 + static_cast<std::ptrdiff_t>(std::min<std::size_t>(length, 8)));
      // Compare every byte so the answer time does not tell how much of it matched.
      unsigned diff = length > 8 || given.size() != expected->size() ? 1u : 0u;
      for (std::size_t i = 0; i < std::min(given.size(), expected->size()); ++i) {
        diff |= static_cast<unsigned>(given[i] ^ (*expected)[i]);
      }
      accepted = accepted && diff == 0;
    }
    LogonAnswer answer;
    answer.result = static_cast<std::uint8_t>(accepted ? scenario_.logonResult : 9);
    answer.disks = static_cast<std::uint8_t>(scenario_.disks);
    answer.channelByte = static_cast<std::uint8_t>(
        scenario_.channelByte >= 0 ? scenario_.channelByte : scenario_.channels);
    answer.backingUp = scenario_.backingUp;
    transfer_ = Transfer::kOff;
    if (accepted && !scenario_.backingUp && answer.result != 9) ++logons_;
    SendReply(MakeLogonReply(answer), now);
  }

  void StartTransfer(Transfer how, int channel, std::time_t offset, Clock::time_point now) {
    transfer_ = how;
    oneChannel_ = channel;
    streamOffset_ = offset;
    RestartSchedule(now);
  }

  // Remote playback: the recording plays from `from` at normal speed.
  void StartPlayback(std::time_t from, Clock::time_point now) {
    playback_ = true;
    playedAt_ = from;
    anchor_ = std::time(nullptr);
    remoteSpeed_ = 5;
    StartTransfer(Transfer::kAll, 0, clockOffset_, now);
  }

  // Seconds of recording per second at a remote speed: 5 normal, above it faster, below it
  // backwards, faster the lower it goes.
  static int PlayRate(int speed) {
    static constexpr std::array<int, 10> kRates = {-16, -8, -4, -2, -1, 1, 2, 4, 8, 16};
    return kRates[static_cast<std::size_t>(std::clamp(speed, 0, 9))];
  }

  std::time_t PlayedNow() const {
    if (transfer_ == Transfer::kOff) return playedAt_;
    return playedAt_ + (std::time(nullptr) - anchor_) * PlayRate(remoteSpeed_);
  }

  // The played time stays where it is; from now on it moves at the current speed.
  void Reanchor() {
    playedAt_ = PlayedNow();
    anchor_ = std::time(nullptr);
  }

  void Live(const Request& r, Clock::time_point now) {
    const std::uint8_t code = r.code();
    switch (code) {
      case 5: {
        // Value 15 follows remote playback "Play": the recording goes on where it stopped.
        if (playback_ && r.at(12) == 15) {
          anchor_ = std::time(nullptr);
          StartTransfer(Transfer::kAll, 0, clockOffset_, now);
        } else {
          playback_ = false;
          StartTransfer(Transfer::kAll, 0, clockOffset_, now);
        }
        const int status =
            scenario_.startStatus >= 0 ? scenario_.startStatus : (recording_ ? 1 : 9);
        const std::uint8_t byte = static_cast<std::uint8_t>(status);
        SendReply(MakeReply(kKindControl, kGroupLive, 6, std::span(&byte, 1)), now);
        return;
      }
      case 9:
        if (playback_) Reanchor();
        transfer_ = Transfer::kOff;
        SendReply(MakeReply(kKindControl, kGroupLive, 10), now);
        return;
      case 128:
        if (playback_) anchor_ = std::time(nullptr);
        // Byte 12 = 0 picks the channel in byte 13; otherwise all channels.
        if (r.at(12) == 0) {
          StartTransfer(Transfer::kOne, r.at(13) & 0x0F, clockOffset_, now);
        } else {
          StartTransfer(Transfer::kAll, 0, clockOffset_, now);
        }
        SendReply(MakeReply(kKindControl, kGroupLive, 130), now);
        return;
      case 13:  // the Live page: live pictures from now on
        playback_ = false;
        break;
      case 77:
        if (playback_) Reanchor();
        remoteSpeed_ = std::clamp<int>(r.at(12), 0, 9);
        break;
      case 17:
        recording_ = true;
        break;
      case 21:
        recording_ = false;
        break;
      default:
        break;
    }
    // Everything else (13, 25, 29, 37, 41, PTZ and presets, 77) is taken and answered with
    // code + 1; the client acts on none of these answers.
    if (code % 2 == 1) SendReply(MakeReply(kKindControl, kGroupLive, code + 1), now);
  }

  const std::vector<ListEntry>* ListOf(int disk, bool records) const {
    static const std::vector<ListEntry> kEmpty;
    if (disk < 0 || disk > 1 || (scenario_.disks & (1 << disk)) == 0) return &kEmpty;
    const DiskLists& lists = scenario_.lists[static_cast<std::size_t>(disk)];
    return records ? &lists.records : &lists.events;
  }

  void SendList(const Request& r, Clock::time_point now) {
    const bool records = r.group() == kGroupRecordList;
    const auto* list = ListOf(r.at(12), records);
    SendBytes(MakeListAnswer(r.group(), *list, scenario_.channels == 4), now);
  }

  void PlayFromList(const Request& r, Clock::time_point now) {
    const bool records = r.at(12) == 1;
    const auto* list = ListOf(r.at(13), records);
    const std::uint32_t index = r.u32(16);
    bool valid = index < list->size();
    if (valid) {
      const ListEntry& e = (*list)[index];
      valid = std::equal(e.begin() + 12, e.end(), r.bytes.begin() + 20);
    }
    const int result = scenario_.listResult >= 0 ? scenario_.listResult : (valid ? 0 : 1);
    const std::uint8_t byte = static_cast<std::uint8_t>(result);
    SendReply(MakeReply(kKindControl, kGroupListPlayback, 2, std::span(&byte, 1)), now);
    if (result == 0 && valid) {
      StartPlayback(LocalTimeOf(EntryTime((*list)[index], records ? 0 : 6)), now);
    }
  }

  void TimeSearch(const Request& r, Clock::time_point now) {
    if (r.code() == 5) {
      searches_.clear();
      const std::uint8_t byte = 0;
      SendReply(MakeReply(kKindControl, kGroupTimeSearch, 6, std::span(&byte, 1)), now);
      return;
    }
    if (r.code() != 1) return;
    SearchTimer timer;
    timer.target = {2000 + r.at(12), r.at(13), r.at(14), r.at(15), r.at(16), 0};
    bool found = false;
    const auto* list = ListOf(r.at(18), true);
    const auto key = [](const ClockFields& t) {
      return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
    };
    for (const ListEntry& e : *list) {
      if (key(EntryTime(e, 0)) <= key(timer.target) && key(timer.target) <= key(EntryTime(e, 6))) {
        found = true;
      }
    }
    bool ok = found || list->empty();
    if (scenario_.searchResult == SearchOutcome::kOk) ok = true;
    if (scenario_.searchResult == SearchOutcome::kFail) ok = false;
    timer.result = ok ? 0 : 1;
    timer.due = now + std::chrono::milliseconds(scenario_.searchDelayMs);
    searches_.push_back(timer);
  }

  void RunSearchTimers(Clock::time_point now) {
    while (!searches_.empty() && searches_.front().due <= now) {
      const SearchTimer t = searches_.front();
      searches_.pop_front();
      SendReply(MakeReply(kKindControl, kGroupTimeSearch, 2, std::span(&t.result, 1)), now);
      if (t.result == 0) StartPlayback(LocalTimeOf(t.target), now);
    }
    if (cmd_.fd && !Flush(cmd_, now)) CloseCmd();
  }

  // ---- AV side ----

  int Partner(int channel) const {
    if (scenario_.pictureMode != 3) return -1;
    return channel + 1 < scenario_.channels ? channel + 1 : -1;
  }

  bool ChannelStreams(int channel) const {
    if (channel >= scenario_.channels) return false;
    if (transfer_ == Transfer::kOne) {
      const int wanted = scenario_.pictureMode == 3 ? (oneChannel_ & ~1) : oneChannel_;
      return channel == wanted;
    }
    if (transfer_ != Transfer::kAll) return false;
    return scenario_.pictureMode != 3 || channel % 2 == 0;
  }

  double RateOf(int channel) const {
    if (transfer_ == Transfer::kOne) return scenario_.singleFps;
    const double own = scenario_.channelFps[static_cast<std::size_t>(channel)];
    return own > 0 ? own : scenario_.fps;
  }

  void RestartSchedule(Clock::time_point now) {
    // Spread the channels over one frame interval rather than sending them in a burst.
    for (int c = 0; c < 16; ++c) {
      const double rate = RateOf(c);
      const double interval = rate > 0 ? 1.0 / rate : 1.0;
      channels_[static_cast<std::size_t>(c)].nextDue =
          now + std::chrono::microseconds(static_cast<long long>(interval * 1e6 * c / 16));
    }
    tokens_ = 1;
    lastRefill_ = now;
  }

  ClockFields StreamTime() const {
    return LocalFieldsOf(playback_ ? PlayedNow() : std::time(nullptr) + streamOffset_);
  }

  void StreamDueRecords(Clock::time_point now) {
    if (transfer_ == Transfer::kOff || !av_.fd || av_.silent) return;
    if (scenario_.totalFps > 0) {
      const double elapsed = std::chrono::duration<double>(now - lastRefill_).count();
      tokens_ =
          std::min(std::max(1.0, scenario_.totalFps / 10), tokens_ + elapsed * scenario_.totalFps);
    }
    lastRefill_ = now;
    const ClockFields time = StreamTime();
    for (int c = 0; c < 16 && av_.fd && !av_.silent; ++c) {
      ChannelState& state = channels_[static_cast<std::size_t>(c)];
      const double rate = RateOf(c);
      if (!ChannelStreams(c) || rate <= 0 || state.nextDue > now) continue;
      const auto interval = std::chrono::microseconds(static_cast<long long>(1e6 / rate));
      state.nextDue += interval;
      // After a pause (silence, a busy peer) start afresh instead of catching up in a burst.
      if (state.nextDue < now) state.nextDue = now + interval;
      if (scenario_.totalFps > 0) {
        if (tokens_ < 1) {
          ++dropped_;
          continue;
        }
        tokens_ -= 1;
      }
      if (av_.Pending() > kAvQueueLimitBytes) {
        ++dropped_;
        continue;
      }
      SendRecord(c, state, time, now);
    }
    if (av_.fd && !Flush(av_, now)) av_ = Peer{};
  }

  void SendRecord(int channel, ChannelState& state, const ClockFields& time,
                  Clock::time_point now) {
    PictureParams params;
    params.channel = channel;
    params.partner = Partner(channel);
    params.resolutionCode = scenario_.resolutionCode;
    params.standard = scenario_.standard;
    params.sweepPosition = state.sweep;
    state.sweep = (state.sweep + 1) % kSweepPositions;
    jpeg_.clear();
    if (!pictures_.Compose(params, TestPictureSource::ClockText(time), jpeg_)) return;

    HeaderFields header;
    header.time = time;
    header.channel = channel;
    header.resolutionCode = scenario_.resolutionCode;
    header.pictureMode = scenario_.pictureMode;
    const int flags = scenario_.eventFlags[static_cast<std::size_t>(channel)];
    header.eventA = flags & 1;
    header.eventB = flags & 2;
    header.eventC = flags & 4;
    switch (scenario_.parity) {
      case Parity::kEven:
        header.oddField = false;
        break;
      case Parity::kOdd:
        header.oddField = true;
        break;
      case Parity::kAlternate:
        header.oddField = state.oddField;
        state.oddField = !state.oddField;
        break;
    }

    record_.clear();
    std::optional<PendingFault> fault;
    if (!faults_.empty()) {
      fault = faults_.front();
      faults_.pop_front();
    }
    if (fault && fault->fault == AvFault::kGarbage) {
      // Garbage that cannot be taken for a marker: no 0xFF at all.
      for (int i = 0; i < fault->bytes; ++i) {
        garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
        record_.push_back(static_cast<std::uint8_t>((garbageSeed_ >> 16) % 0xFF));
      }
    }
    if (fault && fault->fault == AvFault::kRaw) {
      record_.insert(record_.end(), fault->raw.begin(), fault->raw.end());
    }
    if (fault && fault->fault == AvFault::kExtraFf) record_.push_back(kSyncByte);
    const std::size_t start = record_.size();
    const int length = AppendRecord(record_, header, jpeg_);
    if (length < 0) return;
    const std::size_t headerAt = start + kSyncBytes;
    std::size_t keep = record_.size();
    if (fault) {
      switch (fault->fault) {
        case AvFault::kBadMagic:
          record_[headerAt] = 0xAB;
          break;
        case AvFault::kOversize:
          // 0x4100 encodes 66,528 bytes, above the receiver's limit.
          record_[headerAt + 2] = 0x41;
          record_[headerAt + 3] = 0x00;
          break;
        case AvFault::kShort:
        case AvFault::kStall:
          keep = headerAt + kHeaderBytes + static_cast<std::size_t>(length) / 2;
          break;
        default:
          break;
      }
    }
    av_.Queue(record_.data(), keep, now);
    ++records_;
    if (fault && fault->fault == AvFault::kStall) av_.silent = true;
  }

  // ---- control ----

  std::string Stats() const {
    std::ostringstream s;
    s << "OK sessions=" << sessions_ << " logons=" << logons_
      << " av-connections=" << avConnections_ << " records=" << records_ << " dropped=" << dropped_
      << " requests=" << requests_ << " transfer=";
    if (transfer_ == Transfer::kOff) s << "off";
    if (transfer_ == Transfer::kAll) s << "all";
    if (transfer_ == Transfer::kOne) s << "ch:" << oneChannel_;
    s << " cmd=" << (cmd_.fd ? "up" : "down") << " av=" << (av_.fd ? "up" : "down")
      << " recording=" << (recording_ ? 1 : 0);
    return s.str();
  }

  std::string Control(const std::string& line, Clock::time_point now) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return "ERR empty line";
    const std::string& verb = w[0];
    auto arg = [&w](std::size_t i) { return i < w.size() ? w[i] : std::string(); };
    if (verb == "stats") return Stats();
    if (verb == "quit") {
      stopRequested_.store(true);
      return "OK";
    }
    if (verb == "notice") {
      if (!cmd_.fd) return "ERR no command connection";
      const std::string what = arg(1);
      int n = 0;
      if (what == "status" && (n = std::atoi(arg(2).c_str())) > 0) {
        const std::uint8_t byte = static_cast<std::uint8_t>(n);
        SendReply(MakeReply(kKindControl, kGroupLive, 2, std::span(&byte, 1)), now);
      } else if (what == "close") {
        SendReply(MakeReply(kKindClose, 0, 0), now);
      } else if (what == "kind3") {
        SendReply(MakeReply(kKindIgnored, kGroupLive, 6), now);
      } else if (what == "kind" && (n = std::atoi(arg(2).c_str())) > 0 && n < 256) {
        SendReply(MakeReply(static_cast<std::uint8_t>(n), kGroupLive, 2), now);
      } else if (what == "reply" && w.size() >= 5 && w.size() <= 9) {
        // Any 52-byte reply: kind, group, code and up to four bytes from offset 12.
        std::array<std::uint8_t, 7> b{};
        for (std::size_t i = 2; i < w.size(); ++i) {
          b[i - 2] = static_cast<std::uint8_t>(std::strtoul(w[i].c_str(), nullptr, 0));
        }
        SendReply(MakeReply(b[0], b[1], b[2], std::span(b).subspan(3)), now);
      } else {
        return "ERR notice status N | close | kind3 | kind K | reply KIND GROUP CODE [B12..B15]";
      }
      if (!Flush(cmd_, now)) CloseCmd();
      return "OK";
    }
    if (verb == "fault") {
      const std::string what = arg(1);
      PendingFault f{AvFault::kGarbage, 0, {}};
      if (what == "garbage") {
        f.bytes = std::clamp(std::atoi(arg(2).c_str()), 1, 65536);
      } else if (what == "raw") {
        f.fault = AvFault::kRaw;
        if (!ParseHexWords(w, 2, f.raw) || f.raw.empty() || f.raw.size() > 65536) {
          return "ERR fault raw HEX...";
        }
      } else if (what == "bad-magic") {
        f.fault = AvFault::kBadMagic;
      } else if (what == "extra-ff") {
        f.fault = AvFault::kExtraFf;
      } else if (what == "oversize") {
        f.fault = AvFault::kOversize;
      } else if (what == "short") {
        f.fault = AvFault::kShort;
      } else if (what == "stall") {
        f.fault = AvFault::kStall;
      } else {
        return "ERR fault garbage N | raw HEX... | bad-magic | extra-ff | oversize | short | stall";
      }
      faults_.push_back(f);
      return "OK";
    }
    if (verb == "close" || verb == "silent" || verb == "resume") {
      const std::string which = arg(1);
      if (which != "av" && which != "cmd") return "ERR " + verb + " av|cmd";
      Peer& p = which == "av" ? av_ : cmd_;
      if (verb == "close") {
        if (which == "av") {
          av_ = Peer{};
        } else {
          CloseCmd();
        }
      } else {
        p.silent = verb == "silent";
        if (!p.silent && which == "av") RestartSchedule(now);
      }
      return "OK";
    }
    if (verb == "refuse") {
      const std::string which = arg(1);
      const std::string how = arg(2);
      if (which != "av" || (how != "on" && how != "off")) return "ERR refuse av on|off";
      if (how == "on") {
        // Not listening at all: a connect is refused by the system, as by a DVR whose video
        // daemon is down.
        avListener_.Reset();
        av_ = Peer{};
      } else if (!avListener_) {
        std::string error;
        avListener_ = Fd(MakeListener(options_.address, avPort_, error));
        if (!avListener_) return "ERR " + error;
      }
      return "OK";
    }
    if (verb == "set") {
      if (w.size() < 2) return "ERR set KEY VALUE";
      if (w[1] == "password-file") return "ERR the password file is read at start only";
      const auto valueAt = line.find(w[1]) + w[1].size();
      std::string error;
      if (!ApplySetting(scenario_, w[1], line.substr(valueAt), error)) return "ERR " + error;
      if (w[1] == "clock" && scenario_.clockStart) {
        clockOffset_ = LocalTimeOf(*scenario_.clockStart) - std::time(nullptr);
        streamOffset_ = clockOffset_;
      }
      // The kept pictures were encoded at the old quality.
      if (w[1] == "quality") pictures_ = TestPictureSource(scenario_.quality);
      RestartSchedule(now);
      return "OK";
    }
    return "ERR unknown control line (see --help)";
  }

  ServerOptions options_;
  Scenario scenario_;
  TestPictureSource pictures_;
  std::FILE* log_ = nullptr;
  int wakePipe_[2] = {-1, -1};
  std::atomic<bool> stopRequested_{false};

  Fd avListener_, cmdListener_, controlListener_;
  int avPort_ = 0, cmdPort_ = 0, controlPort_ = 0;
  Peer cmd_, av_;
  std::vector<Peer> controls_;
  RequestReader reader_;

  Transfer transfer_ = Transfer::kOff;
  int oneChannel_ = 0;
  bool recording_ = false;
  std::time_t clockOffset_ = 0;   // the DVR's clock minus the local clock
  std::time_t streamOffset_ = 0;  // the same for the pictures streamed
  // Remote playback: the played time `playedAt_` at wall time `anchor_`, moving at the rate of
  // `remoteSpeed_` while the transfer runs.
  bool playback_ = false;
  std::time_t playedAt_ = 0;
  std::time_t anchor_ = 0;
  int remoteSpeed_ = 5;
  std::array<ChannelState, 16> channels_{};
  double tokens_ = 1;
  Clock::time_point lastRefill_{};
  std::deque<PendingFault> faults_;
  std::deque<SearchTimer> searches_;
  std::uint32_t garbageSeed_ = 12345;
  Bytes jpeg_, record_;

  unsigned long long sessions_ = 0, logons_ = 0, avConnections_ = 0, records_ = 0, dropped_ = 0,
                     requests_ = 0;
};

DvrSimulator::DvrSimulator(ServerOptions options, Scenario scenario)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(scenario))) {}
DvrSimulator::~DvrSimulator() = default;
int DvrSimulator::Listen(std::string& error) {
  return impl_->Listen(error);
}
int DvrSimulator::avPort() const {
  return impl_->avPort();
}
int DvrSimulator::cmdPort() const {
  return impl_->cmdPort();
}
int DvrSimulator::controlPort() const {
  return impl_->controlPort();
}
void DvrSimulator::Run() {
  impl_->Run();
}
void DvrSimulator::Stop() {
  impl_->Stop();
}

const char* const kControlHelp =
    R"(Control lines (loopback control port; each is answered "OK ..." or "ERR ..."):
  stats                    OK sessions= logons= av-connections= records= dropped= requests=
                           transfer=off|all|ch:N cmd=up|down av=up|down recording=0|1
  notice status N          status notice: kind 1, group 1, code 2, byte 12 = N (1, 2, 3, 4, 9)
  notice close             session-close notice (kind 9)
  notice kind3             a kind 3 reply (to be ignored)
  notice kind K            a reply of kind K (unknown kinds)
  notice reply K G C [B12 [B13 [B14 [B15]]]]   any reply: kind, group, code, bytes 12..15
                           (numbers decimal or 0x hex), e.g. "notice reply 1 5 2 1"
  fault garbage N          N bytes of garbage (no 0xFF) before the next record
  fault bad-magic          the next record's header begins AB AA
  fault raw HEX...         these bytes (e.g. "ff ff aa55") before the next record
  fault extra-ff           seventeen 0xFF bytes before the next header
  fault oversize           the next header's length word is 0x4100 (66,528 bytes)
  fault short              the next record is cut after half its payload; the next follows at once
  fault stall              the next record stops after half its payload and the AV side goes silent
  close av|cmd             close that connection now
  silent av|cmd            keep the connection open but send nothing (no pictures / no replies)
  resume av|cmd            end the silence
  refuse av on|off         stop listening on the AV port (connections are refused; the open one
                           is closed) or listen again
  set KEY VALUE            change a scenario setting (see below)
  quit                     stop the simulator
Faults are queued and apply to the next records in order.
)";

}  // namespace tessaly::dvrsim
