// What the session needs from the configuration; the shell fills it from the active settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "link/command_client.h"

namespace tessaly::link {

struct SessionSettings {
  // The DVR address as the operator typed it (key `ip`): a dotted IPv4 address or a host name.
  // At most 39 bytes are used.
  std::string address;
  std::uint16_t cmdPort = 5001;
  std::uint16_t avPort = 5000;
  // Only whether the user id is exactly "admin" travels to the DVR.
  bool userIsAdmin = false;
  // Held in memory for the logon requests of this session only; never logged or stored.
  std::string password;
  bool oneChannelTransfer = false;  // `OneCh`
  bool connectionCheck = false;     // `ConnCheck`: timer 4 after each logon
  int reconnectPeriodMs = 0;        // timer 5 (`ConnectTime` minutes); 0: no periodic reconnection
  // The product title of the active language (string 157).
  std::string productTitle = "Tessaly Console";
};

// Every wait the session makes; tests shorten them.
struct SessionTiming {
  ReceiveTiming receive;
  int relogonPauseMs = 300;     // after a session-close notice, before connecting again
  int reconnectPauseMs = 6000;  // periodic reconnection: between disconnect and connect
  int shutdownStepMs = 500;     // between the stop and session-end requests at shutdown
  int shutdownSettleMs = 100;   // before the final Disconnect at shutdown
  // The connection check's period while logged on, and each probe attempt's connect limit.
  int checkPeriodMs = 30000;
  int probeConnectLimitMs = 10000;
  // The shutdown sequence's waits (real sleeps unless a test records them).
  std::function<void(int ms)> sleep = [](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
};

}  // namespace tessaly::link
