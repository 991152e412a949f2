// The command worker's read loop and the handlers of each reply kind.
#include <algorithm>

#include "link/session.h"

namespace tessaly::link {

namespace {

const std::vector<SessionButton> kTransferButtons{SessionButton::kSetting,
                                                  SessionButton::kLivePlay};

// Surplus list entries are read through this much scratch at a time.
constexpr std::size_t kDiscardSliceBytes = 4096;

std::vector<SessionMessage> DiskChoices(int dvrDisks) {
  std::vector<SessionMessage> disks;
  if ((dvrDisks & 1) != 0) disks.push_back(kDiskMaster);
  if ((dvrDisks & 2) != 0) disks.push_back(kDiskSlave);
  return disks;
}

ListKind ListOf(std::uint8_t groupValue) {
  return groupValue == group::kRecordList ? ListKind::kRecord : ListKind::kEvent;
}

}  // namespace

int Session::ReadReplies(std::uint64_t generation) {
  bool logonReplySeen = false;
  int result = static_cast<int>(kReplyBytes);
  while (!sessionClosed_.load() && !Cancelled(generation)) {
    Reply reply;
    const int n = client_.ReceiveAll(reply.bytes.data(), static_cast<int>(kReplyBytes), &dvrDisks_);
    if (n < 0 && !logonReplySeen) {
      // No logon reply in time, or the connection failed before one: the attempt has failed.
      // A Disconnect that already closed the session is not a failed attempt.
      const bool wasOpen = !sessionClosed_.load();
      Disconnect();
      if (wasOpen) ++connectFailures_;
      return -1;
    }
    // The DVR closed the connection, or it failed after logon: the worker ends and the session
    // stays open until the AV side or the connection check ends it.
    if (n <= 0) return n;
    switch (reply.Kind()) {
      case kind::kControl:
        HandleControlReply(reply);
        break;
      case kind::kLogon:
        logonReplySeen = true;
        if (!HandleLogonReply(reply)) return result;
        break;
      case kind::kSessionClose:
        Relogon();
        return result;
      default:  // kind 3 and unknown kinds: consumed, no effect
        break;
    }
  }
  return result;
}

void Session::HandleControlReply(const Reply& reply) {
  const std::uint8_t groupValue = reply.Group();
  const std::uint8_t codeValue = reply.Code();
  switch (groupValue) {
    case group::kLive:
      if (codeValue == code::kStatusNotice) {
        HandleStatus(reply.Byte(12));
      } else if (codeValue == code::kStartAll + 1) {
        const std::uint8_t status = reply.Byte(12);
        const bool ptzShown = observer_.LiveView().ptzControlsShown;
        if (status == 4 || viewMode_.load() != ViewMode::kLive) {
          observer_.ShowPtzControls(false);
        } else if (!ptzShown) {
          bool admin = false;
          {
            std::lock_guard lock(settingsMutex_);
            admin = settings_.userIsAdmin;
          }
          observer_.ShowPtzControls(admin);
        }
        ApplyDvrStatus(status);
        if (status == 3) observer_.CloseSearchProgress();
        // Status 2 has just ended the session: no transfer runs without one.
        if (!sessionClosed_.load()) av_.SetTransferOn(true);
        observer_.EnableButtons(kTransferButtons, true);
      } else if (codeValue == code::kStopTransfer + 1) {
        av_.SetTransferOn(false);
        observer_.EnableButtons(kTransferButtons, true);
      } else if (codeValue == code::kRecStart + 1) {
        observer_.SetIndicator(SessionIndicator::kDvr, true);
      } else if (codeValue == code::kRecStop + 1) {
        observer_.SetIndicator(SessionIndicator::kDvr, false);
      }
      break;
    case group::kRecordList:
    case group::kEventList:
      if (codeValue == code::kStatusNotice) {
        HandleListCount(ListOf(groupValue), reply);
      } else if (codeValue == code::kListChunk) {
        HandleListChunk(ListOf(groupValue), reply);
      }
      break;
    case group::kListPlayback:
      if (codeValue == code::kStatusNotice && reply.Byte(12) == 1) {
        observer_.ShowMessage(messages::kListInactive);
      }
      break;
    case group::kTimeSearch:
      observer_.CloseSearchProgress();
      if (codeValue == code::kStatusNotice) {
        if (reply.Byte(12) == 0) {
          observer_.ShowMessage(messages::kSearchOk);
        } else {
          observer_.StopRemotePlayback();
          observer_.ShowMessage(messages::kSearchFail);
        }
      }
      break;
    default:
      break;
  }
}

void Session::HandleStatus(std::uint8_t status) {
  if (status == 4 && observer_.LiveView().ptzControlsShown) {
    observer_.ShowPtzControls(false);
    observer_.ShowMessage(messages::kPtzControlMode);
  }
  ApplyDvrStatus(status);
  // The DVR went into PTZ control mode during remote playback.
  if (status == 3 && viewMode_.load() == ViewMode::kPlayBack) {
    observer_.StopRemotePlayback();
    observer_.ClosePlayBackDialog();
    observer_.CloseSearchProgress();
    observer_.ShowMessage(messages::kPtzControlMode);
    observer_.ClearPanes();
  }
}

void Session::ApplyDvrStatus(std::uint8_t status) {
  switch (status) {
    case 1:  // recording
      observer_.SetIndicator(SessionIndicator::kDvr, true);
      break;
    case 2:  // backing up: the DVR serves no session meanwhile
      Disconnect();
      observer_.CloseSearchProgress();
      observer_.ShowMessage(messages::kBackupInDvr);
      break;
    case 9:  // not recording
      observer_.SetIndicator(SessionIndicator::kDvr, false);
      break;
    default:
      break;
  }
}

bool Session::HandleLogonReply(const Reply& reply) {
  if (!IsLogonReply(reply)) return true;
  const LogonReply logon = ParseLogonReply(reply);
  if (logon.outcome == LogonOutcome::kBackup) {
    Disconnect();
    observer_.ShowMessage(messages::kBackupInDvr);
    return false;
  }
  observer_.EnableButtons(kLogonButtons, true);
  if (logon.outcome == LogonOutcome::kRefused) {
    Disconnect();
    observer_.EnableButtons(kLogonButtons, true);
    observer_.ShowMessage(messages::kLogonFailed);
    return false;
  }

  std::string address;
  std::string productTitle;
  bool connectionCheck = false;
  {
    std::lock_guard lock(settingsMutex_);
    address = settings_.address;
    productTitle = settings_.productTitle;
    connectionCheck = settings_.connectionCheck;
  }
  SendCommand(kind::kControl, group::kLive,
              IsPrivateAddress(address) ? code::kPrivateAddress : code::kPublicAddress, 1, 0);

  dvrDisks_ = logon.dvrDisks;
  observer_.SetDiskChoices(DiskChoices(logon.dvrDisks));
  channelCount_ = logon.channelCount;
  observer_.LayOutPanes(logon.channelCount);

  observer_.SetWindowTitle(productTitle + " - " + address);
  observer_.SetConnectToggle(ConnectToggle::kConnected);
  observer_.EnableButtons(kLogonButtons, true);
  observer_.HideOtherViewGroups();

  loggedOn_ = true;
  ptzChannel_ = 0;
  observer_.ShowNoPtzChannel();
  if (connectionCheck) observer_.StartConnectionCheck(kConnectionCheckPeriodMs);
  if (videoSeenReset_) videoSeenReset_();

  StartLive(LiveStartOrigin::kLivePlay);
  return true;
}

bool Session::ReadStaging(std::size_t bytes) {
  if (bytes == 0) return true;
  return client_.ReceiveAll(staging_.data(), static_cast<int>(bytes), &dvrDisks_) ==
         static_cast<int>(bytes);
}

bool Session::Discard(std::uint64_t bytes) {
  // The entries follow on the command connection; reading them keeps the next reply in step.
  std::array<std::uint8_t, kDiscardSliceBytes> scratch{};
  while (bytes > 0) {
    const auto slice = static_cast<int>(std::min<std::uint64_t>(bytes, scratch.size()));
    if (client_.ReceiveAll(scratch.data(), slice, &dvrDisks_) != slice) return false;
    bytes -= static_cast<std::uint64_t>(slice);
  }
  return true;
}

void Session::StoreList(ListKind kind, std::size_t offset, std::size_t bytes, bool setCount) {
  {
    std::lock_guard lock(listMutex_);
    ListStore& store = lists_[static_cast<std::size_t>(kind)];
    std::copy_n(staging_.begin(), bytes, store.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    if (setCount) store.count = static_cast<std::uint32_t>(bytes / kListEntryBytes);
    store.received = true;
  }
  observer_.ListReceived(kind);
}

void Session::HandleListCount(ListKind kind, const Reply& reply) {
  const std::uint32_t count = reply.Count();
  {
    std::lock_guard lock(listMutex_);
    ListStore& store = lists_[static_cast<std::size_t>(kind)];
    // The buffer holds 2000 entries; a larger announced count is never kept.
    store.count = std::min<std::uint32_t>(count, kMaxListEntries);
    store.bytes.fill(0);
  }
  // A 4-channel DVR sends the entries as chunk replies.
  if (channelCount_.load() == 4) return;
  if (count == 0) {
    observer_.ShowMessage(kind == ListKind::kRecord ? messages::kNoRecordLists
                                                    : messages::kNoEventLists);
    return;
  }
  const ListReadPlan plan = PlanListCount(count);
  if (ReadStaging(plan.storeBytes) && Discard(plan.discardBytes)) {
    StoreList(kind, 0, plan.storeBytes, true);
  }
  if (!av_.TransferOn() && (kind == ListKind::kEvent || loggedOn_.load())) {
    observer_.EnableListControls(kind);
  }
}

void Session::HandleListChunk(ListKind kind, const Reply& reply) {
  const ListReadPlan plan = PlanListChunk(reply.Byte(12), reply.Byte(13));
  if (channelCount_.load() != 4) {
    // Only 4-channel DVRs send chunks; the entries of a stray one are dropped, not misread as
    // the next reply.
    Discard(plan.storeBytes + plan.discardBytes);
    return;
  }
  if (ReadStaging(plan.storeBytes) && Discard(plan.discardBytes)) {
    StoreList(kind, plan.offset, plan.storeBytes, false);
  }
}

}  // namespace tessaly::link
