// The command side of a DVR session: the session values, the requests, and the reader loop that
// reads and dispatches every 52-byte reply of one command connection.
//
// Threads.  The connection core (Connection) opens and closes command connections on its
// lifecycle thread and runs ReadReplies on the reader thread of each; SendCommand and StartLive
// may be called from any thread and write on the command connection that is current.  The
// single-word session values are atomics; the lists, the settings and the playback selection
// sit under their own locks.  The reader never ends a session itself: it asks the driver (the
// core), which does it on its own thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "link/av_control.h"
#include "link/command_client.h"
#include "link/command_packet.h"
#include "link/connection_events.h"
#include "link/operator_message.h"
#include "link/session_settings.h"
#include "link/transfer_requests.h"

namespace tessaly::link {

// One command connection, numbered by the attempt that made it.
struct CommandChannel {
  explicit CommandChannel(std::uint64_t n) : number(n) {}
  const std::uint64_t number;
  CommandClient client;
};

// The core, as the command reader sees it.  Every call returns at once.
class SessionDriver {
 public:
  virtual ~SessionDriver() = default;
  // The session of attempt `number` must end (a refused logon, a backup, a failed read before
  // logon, a session-close notice with relogon set).  Dropped when that attempt is gone.
  virtual void RequestEnd(std::uint64_t number, EndReason reason, bool relogon) = 0;
  // The logon of attempt `number` was accepted.
  virtual void LogonAccepted(std::uint64_t number) = 0;
};

// Window state the live start needs, answered at once from any thread (the window keeps a
// snapshot that its GUI thread updates).
struct LiveViewState {
  bool singlePane = false;        // the current layout shows one pane
  int selectedChannel = 0;        // 0-based, the pane the operator picked last
  int selectedPictureLayout = 0;  // picture layout code of that pane's last frame
  bool ptzControlsShown = false;  // the 8 PTZ and 16 preset buttons are visible
};
using LiveViewSource = std::function<LiveViewState()>;

class Session {
 public:
  // After this many logon attempts whose first read failed, periodic reconnection gives up.
  static constexpr int kMaxConnectFailures = 5;

  Session(ConnectionEvents& events, AvControl& av, SessionDriver& driver);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void SetReceiveTiming(const ReceiveTiming& timing) { receiveTiming_ = timing; }
  void SetLiveViewSource(LiveViewSource source) { liveView_ = std::move(source); }

  // Lifecycle thread only.
  // The settings of the next attempts (the operator's Connect); the old password is wiped.
  void Configure(const SessionSettings& settings);
  SessionSettings Settings() const;
  // Prepares a channel's client (ports, timing) before its connect.
  void Prepare(CommandChannel& channel) const;
  // The connected channel becomes current: the session is open.  `relogon` keeps `viewMode`.
  void Open(CommandChannel& channel, bool relogon);
  // Closes the session: `loggedOn` and the list counts go to 0, the current channel is let go
  // (no request is written on it any more).  False when it was closed already.
  bool MarkClosed();

  // The reader thread of `channel`: reads until the session closes or the connection ends and
  // returns the last read result (52 after a normal stop, 0 the DVR closed, -1 error/time-out).
  int ReadReplies(CommandChannel& channel);

  // Any thread.  Builds one request and writes it whole on the current channel.  0 without
  // sending when no session is open or the request is suppressed; otherwise what the write
  // returns.  A stop (code 9) turns `transferOn` off and a playback request turns it on as it
  // goes out; the DVR's answers confirm the state only while no newer request has changed it.
  int SendCommand(std::uint32_t kindValue, std::uint32_t groupValue, std::uint32_t codeValue,
                  std::uint32_t value, std::uint32_t flag);
  // Live "Play" (and after remote playback "Play"), once the caller has left the current view:
  // sets `transferOn` and sends code 5 or code 128.  0 when not logged on.
  int StartLive(LiveStartOrigin origin);
  void SetPlaybackSelection(const PlaybackSelection& selection);

  bool SessionClosed() const { return sessionClosed_.load(); }
  bool LoggedOn() const { return loggedOn_.load(); }
  ViewMode GetViewMode() const { return viewMode_.load(); }
  void SetViewMode(ViewMode mode) { viewMode_.store(mode); }
  int PtzChannel() const { return ptzChannel_.load(); }
  void SetPtzChannel(int channel) { ptzChannel_.store(channel); }
  int ChannelCount() const { return channelCount_.load(); }
  void SetChannelCount(int count) { channelCount_.store(count); }
  int DvrDisks() const { return dvrDisks_.load(); }
  int ConnectFailures() const { return connectFailures_.load(); }

  std::uint32_t ListCount(ListKind kind) const;
  bool ListWasReceived(ListKind kind) const;
  void ClearListReceived(ListKind kind);
  // Copies up to capacity bytes of the list buffer; returns the bytes copied.
  std::size_t CopyList(ListKind kind, std::uint8_t* out, std::size_t capacity) const;

 private:
  struct ListStore {
    std::array<std::uint8_t, kListBufferBytes> bytes{};
    std::uint32_t count = 0;
    bool received = false;
  };

  // The transfer change a request asks for: none, a start or a stop.
  enum class TransferChange { kNone, kStart, kStop };
  int Send(std::uint32_t kindValue, std::uint32_t groupValue, std::uint32_t codeValue,
           std::uint32_t value, std::uint32_t flag, TransferChange change);
  // Sets `transferOn` as `change` asks; `sent`: the request is written now (after this).
  void RequestTransfer(TransferChange change, bool sent);
  // The DVR answered a start or a stop: sets `transferOn` as it says (when `applies`) unless a
  // newer request changed it; true when it was set.
  bool AnswerTransfer(TransferRequest answer, bool applies);

  // Replies (session_replies.cpp), on the reader thread of `channel`.
  void HandleControlReply(CommandChannel& channel, const Reply& reply);
  // Status 1, 2 and 9 mean the same in a status notice and in the answer to code 5.
  void ApplyDvrStatus(CommandChannel& channel, std::uint8_t status, StatusSource source);
  // False when the session ends with this reply.
  bool HandleLogonReply(CommandChannel& channel, const Reply& reply);
  void HandleListCount(CommandChannel& channel, ListKind kind, const Reply& reply);
  void HandleListChunk(CommandChannel& channel, ListKind kind, const Reply& reply);
  // Reads exactly bytes into the staging buffer's start; true when all arrived.
  bool ReadStaging(CommandChannel& channel, std::size_t bytes);
  bool Discard(CommandChannel& channel, std::uint64_t bytes);
  void StoreList(ListKind kind, std::size_t offset, std::size_t bytes, bool setCount, bool chunk);

  ConnectionEvents& events_;
  AvControl& av_;
  SessionDriver& driver_;
  ReceiveTiming receiveTiming_;
  LiveViewSource liveView_;

  mutable std::mutex settingsMutex_;
  SessionSettings settings_;  // guarded by settingsMutex_
  PlaybackSelection selection_;

  // The channel requests are written on; guarded by channelMutex_, held for a whole write so
  // that the lifecycle thread never closes a channel under a write.
  std::mutex channelMutex_;
  CommandChannel* channel_ = nullptr;

  // The transfer requests not answered yet, set together with `transferOn`: lock order
  // channelMutex_, then transferMutex_.
  std::mutex transferMutex_;
  TransferRequests transfers_;  // guarded by transferMutex_

  std::atomic<bool> sessionClosed_{true};
  std::atomic<bool> loggedOn_{false};
  std::atomic<std::int32_t> dvrDisks_{-1};
  std::atomic<int> channelCount_{16};
  std::atomic<ViewMode> viewMode_{ViewMode::kLive};
  std::atomic<int> ptzChannel_{0};
  std::atomic<int> connectFailures_{0};

  mutable std::mutex listMutex_;
  std::array<ListStore, 2> lists_;
  // Only the reader touches it; lists arrive here before they are published.
  std::array<std::uint8_t, kListBufferBytes> staging_{};
};

// Texts of the session's outcomes, by string id, for the programs above the core.
namespace messages {
inline constexpr OperatorMessage kConnectSocketFailed{347, "ConnectSocket failed!"};
inline constexpr OperatorMessage kBackupInDvr{348, "Network is closed while backup in DVR."};
inline constexpr OperatorMessage kLogonFailed{349, "Logon failed!"};
inline constexpr OperatorMessage kConnectionFailed{350, "Connection failed!"};
inline constexpr OperatorMessage kPtzControlMode{
    351, "DVR is entering PTZ control mode, please try it later."};
inline constexpr OperatorMessage kAvConnectFailed{
    352, "Can not connect to the VideoSocket daemon. Try it later on!"};
inline constexpr OperatorMessage kNoRecordLists{193, "No Record Lists"};
inline constexpr OperatorMessage kNoEventLists{194, "No Event Lists"};
inline constexpr OperatorMessage kListInactive{
    195, "The list is inactive, please check the list again."};
inline constexpr OperatorMessage kSearchOk{196, "search ok."};
inline constexpr OperatorMessage kSearchFail{197, "search fail."};
}  // namespace messages

// Disk choice texts (string ids 143 and 144).
inline constexpr OperatorMessage kDiskMaster{143, "Master"};
inline constexpr OperatorMessage kDiskSlave{144, "Slave"};

}  // namespace tessaly::link
