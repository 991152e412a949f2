#include "link/session.h"

#include <algorithm>
#include <utility>

namespace tessaly::link {

namespace {

// The DVR address goes to name resolution in a fixed 40-byte field.
constexpr std::size_t kMaxAddressBytes = 39;

void WipeString(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

}  // namespace

Session::Session(ConnectionEvents& events, AvControl& av, SessionDriver& driver)
    : events_(events), av_(av), driver_(driver) {}

Session::~Session() {
  std::lock_guard lock(settingsMutex_);
  WipeString(settings_.password);
}

void Session::Configure(const SessionSettings& settings) {
  std::lock_guard lock(settingsMutex_);
  WipeString(settings_.password);
  settings_ = settings;
  if (settings_.address.size() > kMaxAddressBytes) settings_.address.resize(kMaxAddressBytes);
}

SessionSettings Session::Settings() const {
  std::lock_guard lock(settingsMutex_);
  return settings_;
}

void Session::Prepare(CommandChannel& channel) const {
  std::lock_guard lock(settingsMutex_);
  channel.client.SetPorts(settings_.cmdPort, settings_.avPort);
  channel.client.SetReceiveTiming(receiveTiming_);
}

void Session::Open(CommandChannel& channel, bool relogon) {
  if (!relogon) viewMode_ = ViewMode::kLive;
  dvrDisks_ = -1;
  {
    std::lock_guard lock(channelMutex_);
    channel_ = &channel;
  }
  sessionClosed_ = false;
  std::lock_guard lock(transferMutex_);
  transfers_.Clear();
}

bool Session::MarkClosed() {
  loggedOn_ = false;
  {
    std::lock_guard lock(listMutex_);
    for (ListStore& store : lists_) store.count = 0;
  }
  const bool wasOpen = !sessionClosed_.exchange(true);
  // Waits for a write in progress (bounded by the write limit); none starts on it afterwards.
  std::lock_guard lock(channelMutex_);
  channel_ = nullptr;
  return wasOpen;
}

int Session::SendCommand(std::uint32_t kindValue, std::uint32_t groupValue, std::uint32_t codeValue,
                         std::uint32_t value, std::uint32_t flag) {
  TransferChange change = TransferChange::kNone;
  if (kindValue == kind::kControl && groupValue == group::kListPlayback) {
    change = TransferChange::kStart;
  } else if (kindValue == kind::kControl && groupValue == group::kLive &&
             codeValue == code::kStopTransfer) {
    change = TransferChange::kStop;
  }
  return Send(kindValue, groupValue, codeValue, value, flag, change);
}

int Session::Send(std::uint32_t kindValue, std::uint32_t groupValue, std::uint32_t codeValue,
                  std::uint32_t value, std::uint32_t flag, TransferChange change) {
  // The live start sets the state it asks for even when nothing goes out; a playback request
  // and a stop only when they are written.
  const bool live = change == TransferChange::kStart && groupValue == group::kLive;
  if (kindValue == kind::kControl &&
      TransferSelectionSuppressed(viewMode_.load(), groupValue, codeValue)) {
    if (live) RequestTransfer(change, false);
    return 0;
  }
  std::lock_guard channelLock(channelMutex_);
  if (channel_ == nullptr || !channel_->client.IsOpen()) {
    if (live) RequestTransfer(change, false);
    return 0;
  }
  // Noted while the channel is held, so that requests are noted in the order they are written.
  RequestTransfer(change, true);
  CommandPacket packet;
  {
    std::lock_guard lock(settingsMutex_);
    const LogonCredentials credentials{settings_.userIsAdmin, settings_.password};
    packet = BuildRequest(kindValue, groupValue, codeValue, value, flag, credentials, selection_);
  }
  const int result = channel_->client.Write(packet.bytes.data(), static_cast<int>(packet.length));
  WipePacket(packet);
  return result;
}

void Session::RequestTransfer(TransferChange change, bool sent) {
  if (change == TransferChange::kNone) return;
  const bool start = change == TransferChange::kStart;
  std::lock_guard lock(transferMutex_);
  if (sent) transfers_.Sent(start ? TransferRequest::kStart : TransferRequest::kStop);
  av_.SetTransferOn(start);
}

bool Session::AnswerTransfer(TransferRequest answer, bool applies) {
  std::lock_guard lock(transferMutex_);
  if (!transfers_.Answered(answer) || !applies) return false;
  av_.SetTransferOn(answer == TransferRequest::kStart);
  return true;
}

int Session::StartLive(LiveStartOrigin origin) {
  if (!loggedOn_.load()) return 0;
  const LiveViewState view = liveView_ ? liveView_() : LiveViewState{};
  LiveStartInput input;
  input.singlePane = view.singlePane;
  input.selectedChannel = view.selectedChannel;
  input.selectedPictureLayout = view.selectedPictureLayout;
  input.channelCount = channelCount_.load();
  input.origin = origin;
  {
    std::lock_guard lock(settingsMutex_);
    input.oneChannelTransfer = settings_.oneChannelTransfer;
  }
  const LiveStartChoice choice = ChooseLiveStart(input);
  events_.LiveStartSent(choice.blankPanes);
  return Send(kind::kControl, choice.request.group, choice.request.code, choice.request.value,
              choice.request.flag, TransferChange::kStart);
}

void Session::SetPlaybackSelection(const PlaybackSelection& selection) {
  std::lock_guard lock(settingsMutex_);
  selection_ = selection;
}

std::uint32_t Session::ListCount(ListKind kind) const {
  std::lock_guard lock(listMutex_);
  return lists_[static_cast<std::size_t>(kind)].count;
}

bool Session::ListWasReceived(ListKind kind) const {
  std::lock_guard lock(listMutex_);
  return lists_[static_cast<std::size_t>(kind)].received;
}

void Session::ClearListReceived(ListKind kind) {
  std::lock_guard lock(listMutex_);
  lists_[static_cast<std::size_t>(kind)].received = false;
}

std::size_t Session::CopyList(ListKind kind, std::uint8_t* out, std::size_t capacity) const {
  std::lock_guard lock(listMutex_);
  const ListStore& store = lists_[static_cast<std::size_t>(kind)];
  const std::size_t bytes = std::min(capacity, store.bytes.size());
  std::copy_n(store.bytes.begin(), bytes, out);
  return bytes;
}

}  // namespace tessaly::link
