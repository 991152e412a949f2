// A blocking loopback TCP client with bounded reads, and a simulator run on its own thread, for
// the simulator's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"
#include "tools/dvrsim/simulator.h"

namespace tessaly::dvrsim::testing {

using Bytes = std::vector<std::uint8_t>;

class LoopbackSocket {
 public:
  explicit LoopbackSocket(int port);
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool connected() const { return connected_; }
  bool Send(const Bytes& bytes);
  bool SendText(const std::string& text);
  // Exactly n bytes, or fewer when the peer closed or nothing came for timeoutMs.
  Bytes Read(std::size_t n, int timeoutMs = 5000);
  // One line without its newline; "" on time-out.
  std::string ReadLine(int timeoutMs = 5000);
  // True when the peer closed the connection within timeoutMs (bytes before that are skipped).
  bool WaitClosed(int timeoutMs = 5000);
  // True when no byte arrives within timeoutMs.
  bool Quiet(int timeoutMs);

 private:
  link::UniqueFd fd_;
  bool connected_ = false;
};

// The simulator serving on system-chosen loopback ports on a thread of the test.
class SimulatorThread {
 public:
  explicit SimulatorThread(Scenario scenario, const std::string& logPath = "/dev/null");
  ~SimulatorThread();
  bool ok() const { return ok_; }
  int avPort() const { return simulator_->avPort(); }
  int cmdPort() const { return simulator_->cmdPort(); }
  int controlPort() const { return simulator_->controlPort(); }
  // Sends a control line on a connection of its own and returns the answer.
  std::string Control(const std::string& line);

 private:
  std::unique_ptr<DvrSimulator> simulator_;
  std::thread thread_;
  bool ok_ = false;
};

// Requests as the client writes them.
Bytes LogonRequest(bool admin, const std::string& password);
Bytes ControlRequest(std::uint8_t group, std::uint8_t code, std::uint32_t value, std::uint8_t flag);

// Reads one record from the AV connection: returns header + payload (16 + L bytes), or empty.
Bytes ReadRecord(LoopbackSocket& av, int timeoutMs = 5000);

}  // namespace tessaly::dvrsim::testing
