// The simulated DVR: listens on the AV, command and control ports and runs both sides of a
// session on one thread with non-blocking sockets, so that a slow or dead client can never
// wedge it: records that do not fit the send queue are dropped, and a peer that takes no bytes
// for the send time-out is disconnected.
//
// Control lines (one per line on the control port, each answered "OK ..." or "ERR ...") are
// listed in kControlHelp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/dvrsim/scenario.h"

namespace tessaly::dvrsim {

struct ServerOptions {
  std::string address = "127.0.0.1";
  int avPort = 5000;    // 0: chosen by the system
  int cmdPort = 5001;   // 0: chosen by the system
  int controlPort = 0;  // loopback only; 0: chosen by the system
  std::string logPath;  // request log; empty: standard error
};

class DvrSimulator {
 public:
  DvrSimulator(ServerOptions options, Scenario scenario);
  ~DvrSimulator();
  DvrSimulator(const DvrSimulator&) = delete;
  DvrSimulator& operator=(const DvrSimulator&) = delete;

  // Opens the log and the three listening sockets.  1 on success, else 0 with `error` set.
  int Listen(std::string& error);
  int avPort() const;
  int cmdPort() const;
  int controlPort() const;

  // Serves until Stop() (or the control line "quit").
  void Run();
  // Safe from any thread and from a signal handler.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

extern const char* const kControlHelp;

}  // namespace tessaly::dvrsim
