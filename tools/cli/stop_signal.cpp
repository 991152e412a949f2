#include "stop_signal.h"

#include <atomic>

namespace tessaly::cli {
namespace {

std::atomic<bool> stopSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int) {
  stopSignal.store(true);
}

}  // namespace

StopSignalGuard::StopSignalGuard() {
  stopSignal.store(false);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
}

StopSignalGuard::~StopSignalGuard() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool StopRequested() {
  return stopSignal.load();
}

}  // namespace tessaly::cli
