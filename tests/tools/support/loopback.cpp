#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tessaly::dvrsim::testing {

LoopbackSocket::LoopbackSocket(int port)
    : fd_(test_support::ConnectLoopback(static_cast<std::uint16_t>(port))),
      connected_(fd_.Valid()) {}

LoopbackSocket::~LoopbackSocket() = default;

bool LoopbackSocket::Send(const Bytes& bytes) {
  return ::send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

bool LoopbackSocket::SendText(const std::string& text) {
  return Send(Bytes(text.begin(), text.end()));
}

Bytes LoopbackSocket::Read(std::size_t n, int timeoutMs) {
  Bytes out;
  out.reserve(n);
  std::uint8_t chunk[65536];
  while (out.size() < n) {
    pollfd p{fd_.Get(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;
    const ssize_t got = ::recv(fd_.Get(), chunk, std::min(sizeof chunk, n - out.size()), 0);
    if (got <= 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

std::string LoopbackSocket::ReadLine(int timeoutMs) {
  std::string line;
  for (;;) {
    const Bytes byte = Read(1, timeoutMs);
    if (byte.empty()) return {};
    if (byte[0] == '\n') return line;
    line.push_back(static_cast<char>(byte[0]));
  }
}

bool LoopbackSocket::WaitClosed(int timeoutMs) {
  std::uint8_t chunk[65536];
  for (;;) {
    pollfd p{fd_.Get(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    const ssize_t got = ::recv(fd_.Get(), chunk, sizeof chunk, 0);
    if (got <= 0) return true;
  }
}

bool LoopbackSocket::Quiet(int timeoutMs) {
  pollfd p{fd_.Get(), POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) == 0;
}

SimulatorThread::SimulatorThread(Scenario scenario, const std::string& logPath) {
  ServerOptions options;
  options.avPort = 0;
  options.cmdPort = 0;
  options.logPath = logPath;
  simulator_ = std::make_unique<DvrSimulator>(options, std::move(scenario));
  std::string error;
  ok_ = simulator_->Listen(error) == 1;
  if (ok_) thread_ = std::thread([this] { simulator_->Run(); });
}

SimulatorThread::~SimulatorThread() {
  simulator_->Stop();
  if (thread_.joinable()) thread_.join();
}

std::string SimulatorThread::Control(const std::string& line) {
  LoopbackSocket control(controlPort());
  if (!control.SendText(line + "\n")) return {};
  return control.ReadLine();
}

Bytes LogonRequest(bool admin, const std::string& password) {
  Bytes r = {0xAA,
             0xAA,
             2,
             2,
             1,
             0,
             0,
             0,
             1,
             0,
             0,
             0,
             static_cast<std::uint8_t>(admin ? 1 : 0),
             static_cast<std::uint8_t>(password.size()),
             0,
             0};
  for (std::size_t i = 0; i < 8; ++i) {
    r.push_back(i < password.size() ? static_cast<std::uint8_t>(password[i]) : 0);
  }
  return r;
}

Bytes ControlRequest(std::uint8_t group, std::uint8_t code, std::uint32_t value,
                     std::uint8_t flag) {
  return {0xAA,
          0xAA,
          1,
          group,
          code,
          0,
          0,
          0,
          1,
          0,
          0,
          0,
          static_cast<std::uint8_t>(value),
          static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value),
          flag};
}

Bytes ReadRecord(LoopbackSocket& av, int timeoutMs) {
  int run = 0;
  while (run < 16) {
    const Bytes b = av.Read(1, timeoutMs);
    if (b.empty()) return {};
    run = b[0] == 0xFF ? run + 1 : 0;
  }
  Bytes header = av.Read(16, timeoutMs);
  if (header.size() != 16 || header[0] != 0xAA || header[1] != 0xAA) return header;
  const int word = (header[2] << 8) | header[3];
  const int s = word >> 7;
  const int r = word & 0x7F;
  const int length = r == 0 ? s * 512 - 32 : (s * 128 + r) * 4 - 548;
  if (length < 0 || length > 65536) return header;
  const Bytes payload = av.Read(static_cast<std::size_t>(length), timeoutMs);
  header.insert(header.end(), payload.begin(), payload.end());
  return header;
}

}  // namespace tessaly::dvrsim::testing
