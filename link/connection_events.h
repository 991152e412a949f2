// What the connection core tells the program above it, in the link's own terms: the state of
// the connection and why it changed, what the DVR said about itself, and what its replies
// announced.  The window maps each event to its widgets and the system's texts; the command-line
// client maps them to its report and exit codes.
//
// Threads.  Events come from the core's threads (its lifecycle thread, the command reader, the
// AV receive thread).  An implementation must return at once and never call back into the core
// with a wait: the window queues each event onto its GUI thread, the command-line client stores
// it under a lock.  Events of one connection arrive in the order they happened.
#pragma once

#include <cstdint>
#include <string>

#include "link/command_packet.h"

namespace tessaly::link {

// idle -> connecting -> logged on -> streaming -> ending -> idle.  "Connecting" covers the
// command connect, the logon request and the AV connect until the DVR answers the logon.
enum class ConnectionState { kIdle, kConnecting, kLoggedOn, kStreaming, kEnding };

// Why a connection attempt failed or a session ended.
enum class EndReason {
  kNone,             // not ended, or ended by the program (operator, exit, a new attempt)
  kConnectFailed,    // the command connection could not be made
  kNoLogonReply,     // no logon reply within the limit, or the connection failed before one
  kLogonRefused,     // the DVR refused the user or password
  kDvrBackingUp,     // the DVR is backing up and serves no session meanwhile
  kAvFailed,         // the AV connection could not be made
  kClosedByDvr,      // the DVR closed the AV connection
  kSilence,          // the AV connection carried nothing within its limit
  kProbeFailed,      // no video for a period and the DVR no longer accepts connections
  kReconnectGaveUp,  // periodic reconnection stopped after too many failed logons
};

// Who asked for the connection attempt.
enum class Attempt {
  kOperator,   // Connect: the settings were confirmed
  kRelogon,    // the DVR sent a session-close notice
  kReconnect,  // the periodic reconnection
};

struct ConnectionStatus {
  ConnectionState state = ConnectionState::kIdle;
  EndReason reason = EndReason::kNone;   // set when entering kIdle (or kEnding) after a failure
  Attempt attempt = Attempt::kOperator;  // the attempt that made (or tried to make) the session
  // Counts every connection attempt; the session of one attempt has one number throughout.
  std::uint64_t number = 0;
  // The DVR address of that attempt, as the operator typed it.
  std::string address;
  // kIdle only: the operator (or the program) ended it; the window then shows its idle state.
  bool byOperator = false;
};

// What the logon reply says about the unit.
struct DvrUnit {
  int channelCount = 16;  // 1, 4, 8, 9 or 16
  int dvrDisks = 0;       // 0 none, 1 master, 2 slave, 3 both
};

// Where a DVR status byte came from: a status notice, or the answer to a live start.
enum class StatusSource { kNotice, kStartAnswer };

enum class SearchAnswer { kOk, kFail, kStopped };

struct ListArrival {
  ListKind kind = ListKind::kRecord;
  std::uint32_t count = 0;  // entries kept (at most 2000); 0: the DVR has none
  bool chunk = false;       // one 50-entry chunk of a 4-channel unit's list
  // The list's controls may be enabled: no transfer runs, and (record lists) logged on.
  bool controlsReady = false;
};

class ConnectionEvents {
 public:
  virtual ~ConnectionEvents() = default;

  virtual void StateChanged(const ConnectionStatus& status) = 0;
  // After an accepted logon, before StateChanged(kLoggedOn).
  virtual void UnitLearned(const DvrUnit& unit) = 0;
  // The DVR records (status 1, the Rec Start answer) or does not (status 9, Rec Stop).
  virtual void DvrRecording(bool recording) = 0;
  // The PTZ controls may be shown: the DVR answered a live start while live, for an
  // administrator, and is not in PTZ control mode.
  virtual void PtzAllowed(bool allowed) = 0;
  // `transferOn` changed through a reply (start or stop answer).
  virtual void TransferChanged(bool on) = 0;
  // A live start was sent; for all channels (code 5) the panes are blanked for the new stream.
  virtual void LiveStartSent(bool allChannels) = 0;
  // Every status byte (1 recording, 2 backup, 3 and 4 PTZ control mode, 9 not recording).
  virtual void StatusNotice(std::uint8_t status, StatusSource source) = 0;
  virtual void ListArrived(const ListArrival& arrival) = 0;
  virtual void SearchAnswered(SearchAnswer answer) = 0;
  // The DVR says the list entry asked for is inactive.
  virtual void ListEntryInactive() = 0;
  // The AV connection could not even be prepared (no socket, an address that does not resolve):
  // the session goes on without video.
  virtual void VideoUnavailable() = 0;
  // The command reader ended with its last read result: 0 the DVR closed the connection, -1 a
  // read error or time-out after logon.  The session stays open (the AV side or the connection
  // check ends it).
  virtual void CommandChannelEnded(int result) = 0;
};

// Events that nobody listens to; a user overrides what it acts on.
class IgnoredConnectionEvents : public ConnectionEvents {
 public:
  void StateChanged(const ConnectionStatus&) override {}
  void UnitLearned(const DvrUnit&) override {}
  void DvrRecording(bool) override {}
  void PtzAllowed(bool) override {}
  void TransferChanged(bool) override {}
  void LiveStartSent(bool) override {}
  void StatusNotice(std::uint8_t, StatusSource) override {}
  void ListArrived(const ListArrival&) override {}
  void SearchAnswered(SearchAnswer) override {}
  void ListEntryInactive() override {}
  void VideoUnavailable() override {}
  void CommandChannelEnded(int) override {}
};

}  // namespace tessaly::link
