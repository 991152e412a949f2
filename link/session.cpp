#include "link/session.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace tessaly::link {

namespace {

// The DVR address goes to name resolution in a fixed 40-byte field.
constexpr std::size_t kMaxAddressBytes = 39;
// A reconnection waiting for an old worker looks at its own cancellation this often; the end of
// a worker wakes it at once.
constexpr int kReapSliceMs = 50;

void WipeString(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

}  // namespace

const std::vector<SessionButton> Session::kLogonButtons{
    SessionButton::kSaveAvi, SessionButton::kSaveStream, SessionButton::kLivePlay,
    SessionButton::kLivePause};

Session::Session(SessionObserver& observer, AvControl& av) : observer_(observer), av_(av) {
  timing_.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  client_.SetReceiveTiming(timing_.receive);
}

Session::~Session() {
  {
    std::lock_guard lock(lifecycleMutex_);
    destroying_ = true;
    ++generation_;
  }
  lifecycleChanged_.notify_all();
  client_.Shutdown();
  // Every worker ends promptly now: reads see the shutdown, connects and pauses the new
  // generation.  Nothing below is freed while one of them could still touch it.
  std::list<Worker> all;
  {
    std::lock_guard lock(workersMutex_);
    all.swap(workers_);
  }
  for (Worker& worker : all) {
    if (worker.thread.joinable()) worker.thread.join();
  }
  client_.Close();
  std::lock_guard lock(settingsMutex_);
  WipeString(settings_.password);
}

void Session::SetTiming(SessionTiming timing) {
  if (!timing.sleep) timing.sleep = timing_.sleep;
  timing_ = std::move(timing);
  client_.SetReceiveTiming(timing_.receive);
}

void Session::SetVideoSeenReset(std::function<void()> reset) {
  videoSeenReset_ = std::move(reset);
}

int Session::Connect(const SessionSettings& settings) {
  if (!sessionClosed_.load()) return 0;
  {
    // The operator's own settings win over a reconnection to the old ones; its worker ends at
    // once from the pause, or within a connect slice.
    std::lock_guard lock(lifecycleMutex_);
    if (reconnectGeneration_ == generation_.load()) ++generation_;
  }
  lifecycleChanged_.notify_all();
  if (!ReapWorkers(timing_.workerReapLimitMs)) return 0;
  {
    std::lock_guard lock(settingsMutex_);
    WipeString(settings_.password);
    settings_ = settings;
    if (settings_.address.size() > kMaxAddressBytes) settings_.address.resize(kMaxAddressBytes);
    client_.SetPorts(settings_.cmdPort, settings_.avPort);
  }
  return StartWorker(Attempt::kConnect, generation_.load()) ? 1 : 0;
}

bool Session::StartWorker(Attempt attempt, std::uint64_t generation) {
  std::lock_guard lock(workersMutex_);
  {
    std::lock_guard life(lifecycleMutex_);
    if (destroying_) return false;
  }
  Worker& worker = workers_.emplace_back();
  Worker* self = &worker;
  try {
    worker.thread = std::thread([this, self, attempt, generation] {
      // An exception must not escape the thread (that ends the process): the worker ends as
      // after a failed read, and the session is left to the AV side or the connection check.
      try {
        RunWorker(attempt, generation);
      } catch (...) {
        try {
          observer_.WorkerEnded(kWorkerFault);
        } catch (...) {
        }
      }
      {
        std::lock_guard ended(workersMutex_);
        self->finished = true;
      }
      workerEnded_.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread could be made: the attempt does not start.
    workers_.pop_back();
    return false;
  }
  return true;
}

bool Session::OnWorkerThread() const {
  const auto self = std::this_thread::get_id();
  std::lock_guard lock(workersMutex_);
  return std::any_of(workers_.begin(), workers_.end(),
                     [&](const Worker& worker) { return worker.thread.get_id() == self; });
}

bool Session::ReapWorkers(int waitMs) {
  const auto self = std::this_thread::get_id();
  std::list<Worker> ended;
  bool othersRunning = false;
  {
    std::unique_lock lock(workersMutex_);
    const auto anyOtherRunning = [&] {
      return std::any_of(workers_.begin(), workers_.end(), [&](const Worker& worker) {
        return !worker.finished && worker.thread.get_id() != self;
      });
    };
    if (waitMs > 0) {
      workerEnded_.wait_for(lock, std::chrono::milliseconds(waitMs),
                            [&] { return !anyOtherRunning(); });
    }
    for (auto it = workers_.begin(); it != workers_.end();) {
      const auto next = std::next(it);
      if (it->finished && it->thread.get_id() != self) ended.splice(ended.end(), workers_, it);
      it = next;
    }
    othersRunning = anyOtherRunning();
  }
  for (Worker& worker : ended) worker.thread.join();
  return !othersRunning;
}

std::size_t Session::RunningWorkers() const {
  std::lock_guard lock(workersMutex_);
  return static_cast<std::size_t>(std::count_if(
      workers_.begin(), workers_.end(), [](const Worker& worker) { return !worker.finished; }));
}

bool Session::Cancelled(std::uint64_t generation) const {
  return generation_.load() != generation;
}

bool Session::PauseUnlessCancelled(int ms, std::uint64_t generation) {
  std::unique_lock lock(lifecycleMutex_);
  lifecycleChanged_.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                             [&] { return destroying_ || Cancelled(generation); });
  return !destroying_ && !Cancelled(generation);
}

void Session::RunWorker(Attempt attempt, std::uint64_t generation) {
  if (attempt == Attempt::kReconnect) {
    if (!PauseUnlessCancelled(timing_.reconnectPauseMs, generation)) return;
    // The workers of the session just torn down end within their own bounds (an AV connect in
    // progress is the longest); the command connection is not reopened under one of them.
    while (!ReapWorkers(kReapSliceMs) || Cancelled(generation)) {
      if (!PauseUnlessCancelled(0, generation)) return;
    }
    if (viewMode_.load() == ViewMode::kFilePlay) observer_.CloseFilePlay();
    observer_.RefreshTooltips();
    observer_.ClearPanes();
  }

  std::string address;
  std::uint16_t avPort = 0;
  int reconnectPeriodMs = 0;
  {
    std::lock_guard lock(settingsMutex_);
    address = settings_.address;
    avPort = settings_.avPort;
    reconnectPeriodMs = settings_.reconnectPeriodMs;
  }
  dvrDisks_ = -1;
  const int connected = client_.Connect(address.c_str(), PortSelector::kCommand,
                                        [this, generation] { return Cancelled(generation); });
  if (connected != 1) {
    // A re-logon that cannot connect leaves the session closed without a message.
    if (attempt != Attempt::kRelogon && !Cancelled(generation)) {
      observer_.ShowMessage(messages::kConnectSocketFailed);
    }
    return;
  }
  {
    std::lock_guard lock(lifecycleMutex_);
    if (destroying_ || Cancelled(generation)) {
      client_.Close();
      return;
    }
    if (attempt != Attempt::kRelogon) viewMode_ = ViewMode::kLive;
    dvrDisks_ = -1;
    sessionClosed_ = false;
  }

  SendCommand(kind::kLogon, group::kLogon, code::kLogon, 0, 0);
  av_.SetTransferOn(false);
  if (attempt == Attempt::kReconnect) {
    observer_.ResetSplitStarts();
  } else {
    observer_.ClearPanes();
    observer_.ClearPaneSelection();
  }
  observer_.ClearFrameList();

  const AvControl::StartResult avStarted = av_.Start(address, avPort);
  if (Cancelled(generation)) {
    // A Disconnect ran while the AV side was starting; it stopped nothing that runs now.
    av_.Stop();
  } else if (avStarted == AvControl::StartResult::kConnectFailed) {
    observer_.ShowMessage(messages::kAvConnectFailed);
    Disconnect();
  }
  if (attempt != Attempt::kRelogon && reconnectPeriodMs > 0) {
    observer_.StartReconnectTimer(reconnectPeriodMs);
  }

  const int result = ReadReplies(generation);
  observer_.WorkerEnded(result);
}

void Session::Disconnect() {
  std::uint64_t generation = 0;
  EndSession(&generation);
}

bool Session::EndSession(std::uint64_t* generation) {
  loggedOn_ = false;
  {
    std::lock_guard lock(listMutex_);
    for (ListStore& store : lists_) store.count = 0;
  }
  {
    std::lock_guard lock(lifecycleMutex_);
    // Also cancels an attempt that has not opened the session yet.
    *generation = ++generation_;
    if (sessionClosed_.exchange(true)) {
      lifecycleChanged_.notify_all();
      return false;
    }
  }
  lifecycleChanged_.notify_all();
  // Wakes the worker's read; the socket is released once no other thread can read it.
  client_.Shutdown();

  std::string productTitle;
  {
    std::lock_guard lock(settingsMutex_);
    productTitle = settings_.productTitle;
  }
  observer_.SetWindowTitle(productTitle);
  observer_.ShowPtzControls(false);

  av_.SetTransferOn(false);
  av_.Stop();

  const bool onWorker = OnWorkerThread();
  const bool othersEnded = ReapWorkers(timing_.workerJoinLimitMs);
  if (onWorker || othersEnded) client_.Close();

  observer_.SetConnectToggle(ConnectToggle::kIdle);
  return true;
}

void Session::OperatorDisconnect() {
  Disconnect();
  ShowIdleWindow();
}

void Session::ShowIdleWindow() {
  observer_.EnableButtons(kLogonButtons, true);
  observer_.SetIndicator(SessionIndicator::kDvr, false);
  observer_.SetIndicator(SessionIndicator::kAvi, false);
  observer_.SetIndicator(SessionIndicator::kLocal, false);
  observer_.ResetPaneTitles(channelCount_.load());
  observer_.ClearPanes();
  observer_.ShowPtzControls(false);
  observer_.HideOtherViewGroups();
  observer_.ClearFrameList();
}

void Session::Relogon() {
  // A session that another thread has closed meanwhile (the operator, the AV side) is not built
  // again; a Disconnect during the pause cancels the attempt.
  std::uint64_t generation = 0;
  if (!EndSession(&generation)) return;
  if (!PauseUnlessCancelled(timing_.relogonPauseMs, generation)) return;
  observer_.RefreshTooltips();
  observer_.ClearPanes();
  dvrDisks_ = -1;
  StartWorker(Attempt::kRelogon, generation);
}

void Session::ReconnectTick() {
  observer_.StopReconnectTimer();
  OperatorDisconnect();
  if (connectFailures_.load() >= kMaxConnectFailures) {
    observer_.ShowMessage(messages::kConnectionFailed);
    return;
  }
  // The pause, and the wait for the workers of the session just ended, run on the new worker,
  // so the GUI thread waits through neither.
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(lifecycleMutex_);
    generation = generation_.load();
    reconnectGeneration_ = generation;
  }
  StartWorker(Attempt::kReconnect, generation);
}

void Session::Shutdown() {
  av_.SetTransferOn(false);
  SendCommand(kind::kControl, group::kLive, code::kStopTransfer, 1, 0);
  timing_.sleep(timing_.shutdownStepMs);
  SendCommand(kind::kControl, group::kLive, code::kSessionEnd, 1, 0);
  timing_.sleep(timing_.shutdownStepMs);
  SendCommand(kind::kControl, group::kLive, code::kSessionEnd, 1, 0);
  timing_.sleep(timing_.shutdownSettleMs);
  Disconnect();
}

int Session::SendCommand(std::uint32_t kindValue, std::uint32_t groupValue, std::uint32_t codeValue,
                         std::uint32_t value, std::uint32_t flag) {
  if (!client_.IsOpen()) return 0;
  if (kindValue == kind::kControl &&
      TransferSelectionSuppressed(viewMode_.load(), groupValue, codeValue)) {
    return 0;
  }
  if (kindValue == kind::kControl && groupValue == group::kListPlayback) av_.SetTransferOn(true);
  CommandPacket packet;
  {
    std::lock_guard lock(settingsMutex_);
    const LogonCredentials credentials{settings_.userIsAdmin, settings_.password};
    packet = BuildRequest(kindValue, groupValue, codeValue, value, flag, credentials, selection_);
  }
  const int result = client_.Write(packet.bytes.data(), static_cast<int>(packet.length));
  WipePacket(packet);
  return result;
}

int Session::StartLive(LiveStartOrigin origin) {
  if (!loggedOn_.load()) return 0;
  av_.SetTransferOn(true);
  const LiveViewState view = observer_.LiveView();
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
  if (choice.blankPanes) observer_.ClearPanes();
  return SendCommand(kind::kControl, choice.request.group, choice.request.code,
                     choice.request.value, choice.request.flag);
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
