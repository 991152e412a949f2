// The command reader's loop and the handlers of each reply kind.
#include <algorithm>

#include "link/session.h"

namespace tessaly::link {

namespace {

// Surplus list entries are read through this much scratch at a time.
constexpr std::size_t kDiscardSliceBytes = 4096;

ListKind ListOf(std::uint8_t groupValue) {
  return groupValue == group::kRecordList ? ListKind::kRecord : ListKind::kEvent;
}

}  // namespace

int Session::ReadReplies(CommandChannel& channel) {
  bool logonReplySeen = false;
  int result = static_cast<int>(kReplyBytes);
  // The channel stops being current when the lifecycle thread closes the session; its socket is
  // shut down at the same time, which ends a read in progress.
  const auto current = [&] {
    std::lock_guard lock(channelMutex_);
    return channel_ == &channel;
  };
  while (!sessionClosed_.load() && current()) {
    Reply reply;
    const int n =
        channel.client.ReceiveAll(reply.bytes.data(), static_cast<int>(kReplyBytes), &dvrDisks_);
    if (n < 0 && !logonReplySeen) {
      // No logon reply in time, or the connection failed before one: the attempt has failed.
      // A session already closed by someone else is not a failed attempt.
      if (!sessionClosed_.load() && current()) {
        ++connectFailures_;
        driver_.RequestEnd(channel.number, EndReason::kNoLogonReply, false);
      }
      return -1;
    }
    // The DVR closed the connection, or it failed after logon: the reader ends and the session
    // stays open until the AV side or the connection check ends it.
    if (n <= 0) {
      if (!sessionClosed_.load() && current()) events_.CommandChannelEnded(n);
      return n;
    }
    switch (reply.Kind()) {
      case kind::kControl:
        HandleControlReply(channel, reply);
        break;
      case kind::kLogon:
        logonReplySeen = true;
        if (!HandleLogonReply(channel, reply)) return result;
        break;
      case kind::kSessionClose:
        driver_.RequestEnd(channel.number, EndReason::kNone, true);
        return result;
      default:  // kind 3 and unknown kinds: consumed, no effect
        break;
    }
  }
  return result;
}

void Session::HandleControlReply(CommandChannel& channel, const Reply& reply) {
  const std::uint8_t groupValue = reply.Group();
  const std::uint8_t codeValue = reply.Code();
  switch (groupValue) {
    case group::kLive:
      if (codeValue == code::kStatusNotice) {
        ApplyDvrStatus(channel, reply.Byte(12), StatusSource::kNotice);
      } else if (codeValue == code::kStartAll + 1) {
        const std::uint8_t status = reply.Byte(12);
        bool admin = false;
        {
          std::lock_guard lock(settingsMutex_);
          admin = settings_.userIsAdmin;
        }
        events_.PtzAllowed(status != 4 && viewMode_.load() == ViewMode::kLive && admin);
        ApplyDvrStatus(channel, status, StatusSource::kStartAnswer);
        // Status 2 ends the session: no transfer runs without one.
        if (AnswerTransfer(TransferRequest::kStart, status != 2 && !sessionClosed_.load())) {
          events_.TransferChanged(true);
        }
      } else if (codeValue == code::kStopTransfer + 1) {
        if (AnswerTransfer(TransferRequest::kStop, true)) events_.TransferChanged(false);
      } else if (codeValue == code::kRecStart + 1) {
        events_.DvrRecording(true);
      } else if (codeValue == code::kRecStop + 1) {
        events_.DvrRecording(false);
      }
      break;
    case group::kRecordList:
    case group::kEventList:
      if (codeValue == code::kStatusNotice) {
        HandleListCount(channel, ListOf(groupValue), reply);
      } else if (codeValue == code::kListChunk) {
        HandleListChunk(channel, ListOf(groupValue), reply);
      }
      break;
    case group::kListPlayback:
      if (codeValue == code::kStatusNotice && reply.Byte(12) == 1) events_.ListEntryInactive();
      break;
    case group::kTimeSearch:
      if (codeValue == code::kStatusNotice) {
        events_.SearchAnswered(reply.Byte(12) == 0 ? SearchAnswer::kOk : SearchAnswer::kFail);
      } else {
        events_.SearchAnswered(SearchAnswer::kStopped);
      }
      break;
    default:
      break;
  }
}

void Session::ApplyDvrStatus(CommandChannel& channel, std::uint8_t status, StatusSource source) {
  switch (status) {
    case 1:  // recording
      events_.DvrRecording(true);
      break;
    case 2:  // backing up: the DVR serves no session meanwhile
      driver_.RequestEnd(channel.number, EndReason::kDvrBackingUp, false);
      break;
    case 9:  // not recording
      events_.DvrRecording(false);
      break;
    default:
      break;
  }
  events_.StatusNotice(status, source);
}

bool Session::HandleLogonReply(CommandChannel& channel, const Reply& reply) {
  if (!IsLogonReply(reply)) return true;
  const LogonReply logon = ParseLogonReply(reply);
  if (logon.outcome == LogonOutcome::kBackup) {
    driver_.RequestEnd(channel.number, EndReason::kDvrBackingUp, false);
    return false;
  }
  if (logon.outcome == LogonOutcome::kRefused) {
    driver_.RequestEnd(channel.number, EndReason::kLogonRefused, false);
    return false;
  }

  std::string address;
  {
    std::lock_guard lock(settingsMutex_);
    address = settings_.address;
  }
  SendCommand(kind::kControl, group::kLive,
              IsPrivateAddress(address) ? code::kPrivateAddress : code::kPublicAddress, 1, 0);

  dvrDisks_ = logon.dvrDisks;
  channelCount_ = logon.channelCount;
  events_.UnitLearned(DvrUnit{logon.channelCount, logon.dvrDisks});
  loggedOn_ = true;
  ptzChannel_ = 0;
  driver_.LogonAccepted(channel.number);

  StartLive(LiveStartOrigin::kLivePlay);
  return true;
}

bool Session::ReadStaging(CommandChannel& channel, std::size_t bytes) {
  if (bytes == 0) return true;
  return channel.client.ReceiveAll(staging_.data(), static_cast<int>(bytes), &dvrDisks_) ==
         static_cast<int>(bytes);
}

bool Session::Discard(CommandChannel& channel, std::uint64_t bytes) {
  // The entries follow on the command connection; reading them keeps the next reply in step.
  std::array<std::uint8_t, kDiscardSliceBytes> scratch{};
  while (bytes > 0) {
    const auto slice = static_cast<int>(std::min<std::uint64_t>(bytes, scratch.size()));
    if (channel.client.ReceiveAll(scratch.data(), slice, &dvrDisks_) != slice) return false;
    bytes -= static_cast<std::uint64_t>(slice);
  }
  return true;
}

void Session::StoreList(ListKind kind, std::size_t offset, std::size_t bytes, bool setCount,
                        bool chunk) {
  std::uint32_t count = 0;
  {
    std::lock_guard lock(listMutex_);
    ListStore& store = lists_[static_cast<std::size_t>(kind)];
    std::copy_n(staging_.begin(), bytes, store.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    if (setCount) store.count = static_cast<std::uint32_t>(bytes / kListEntryBytes);
    store.received = true;
    count = store.count;
  }
  ListArrival arrival;
  arrival.kind = kind;
  arrival.count = count;
  arrival.chunk = chunk;
  arrival.controlsReady = !av_.TransferOn() && (kind == ListKind::kEvent || loggedOn_.load());
  events_.ListArrived(arrival);
}

void Session::HandleListCount(CommandChannel& channel, ListKind kind, const Reply& reply) {
  const std::uint32_t count = reply.Count();
  {
    std::lock_guard lock(listMutex_);
    ListStore& store = lists_[static_cast<std::size_t>(kind)];
    // The buffer holds 2000 entries; a larger announced count is never kept.
    store.count = std::min<std::uint32_t>(count, kMaxListEntries);
    store.bytes.fill(0);
  }
  // An empty list is told at once, also by a 4-channel DVR, which sends no chunk for it.
  if (count == 0) {
    ListArrival arrival;
    arrival.kind = kind;
    events_.ListArrived(arrival);
    return;
  }
  // A 4-channel DVR sends the entries as chunk replies.
  if (channelCount_.load() == 4) return;
  const ListReadPlan plan = PlanListCount(count);
  if (ReadStaging(channel, plan.storeBytes) && Discard(channel, plan.discardBytes)) {
    StoreList(kind, 0, plan.storeBytes, true, false);
  }
}

void Session::HandleListChunk(CommandChannel& channel, ListKind kind, const Reply& reply) {
  const ListReadPlan plan = PlanListChunk(reply.Byte(12), reply.Byte(13));
  if (channelCount_.load() != 4) {
    // Only 4-channel DVRs send chunks; the entries of a stray one are dropped, not misread as
    // the next reply.
    Discard(channel, plan.storeBytes + plan.discardBytes);
    return;
  }
  if (ReadStaging(channel, plan.storeBytes) && Discard(channel, plan.discardBytes)) {
    StoreList(kind, plan.offset, plan.storeBytes, false, true);
  }
}

}  // namespace tessaly::link
