// SIGINT and SIGTERM as a stop request: while a StopSignalGuard lives, either signal sets a flag
// that the verbs look at between their bounded waits (and that the list and search waits look
// at, so a stop does not wait out their limits).  The previous handlers come back with the
// guard's end.
#pragma once

#include <csignal>

namespace tessaly::cli {

class StopSignalGuard {
 public:
  StopSignalGuard();
  ~StopSignalGuard();
  StopSignalGuard(const StopSignalGuard&) = delete;
  StopSignalGuard& operator=(const StopSignalGuard&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

// True once SIGINT or SIGTERM came while a guard lived.
bool StopRequested();

}  // namespace tessaly::cli
