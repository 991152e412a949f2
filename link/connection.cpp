#include "link/connection.h"

#include <utility>

#include "link/connection_check.h"

namespace tessaly::link {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Connection::Connection(ConnectionEvents& events, RecordSink& sink)
    : events_(events),
      av_(*this, sink),
      session_(events, av_, *this),
      probePort_(kProbePort),
      thread_(&Connection::Run, this) {}

Connection::~Connection() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
    Step quit;
    quit.kind = StepKind::kQuit;
    steps_.push_back(std::move(quit));
  }
  changed_.notify_all();
  thread_.join();
}

void Connection::SetTiming(const SessionTiming& timing) {
  timing_ = timing;
  if (!timing_.sleep) {
    timing_.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  }
  session_.SetReceiveTiming(timing_.receive);
}

bool Connection::Connect(const SessionSettings& settings) {
  Step step;
  step.kind = StepKind::kConnect;
  step.attempt = Attempt::kOperator;
  step.settings = settings;
  std::lock_guard lock(mutex_);
  if (quitting_) return false;
  steps_.push_back(std::move(step));
  changed_.notify_all();
  return true;
}

void Connection::Disconnect() {
  Queue(StepKind::kDisconnect);
}

void Connection::ReconnectNow() {
  Queue(StepKind::kReconnect);
}

void Connection::CheckNow() {
  Queue(StepKind::kCheck);
}

void Connection::Shutdown() {
  Queue(StepKind::kShutdown);
}

bool Connection::WaitUntilIdle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] {
    return steps_.empty() && !busy_ && state_.load() == ConnectionState::kIdle;
  });
}

bool Connection::WaitUntilStepsDone(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return steps_.empty() && !busy_; });
}

void Connection::Queue(StepKind kind) {
  Step step;
  step.kind = kind;
  Queue(std::move(step));
}

void Connection::Queue(Step step) {
  {
    std::lock_guard lock(mutex_);
    if (quitting_) return;
    steps_.push_back(std::move(step));
  }
  changed_.notify_all();
}

void Connection::StreamEnded(bool peerClosed) {
  // The receive thread asks for the end of the attempt that started it.  Its session may be in
  // its teardown already (which joins this thread): then the request is stale and dropped.
  Step step;
  step.kind = StepKind::kEnd;
  step.number = avAttempt_.load();
  step.reason = peerClosed ? EndReason::kClosedByDvr : EndReason::kSilence;
  Queue(std::move(step));
}

void Connection::RequestEnd(std::uint64_t number, EndReason reason, bool relogon) {
  Step step;
  step.kind = StepKind::kEnd;
  step.number = number;
  step.reason = reason;
  step.relogon = relogon;
  Queue(std::move(step));
}

void Connection::LogonAccepted(std::uint64_t number) {
  if (number != current_.load()) return;
  ConnectionState expected = ConnectionState::kConnecting;
  if (!state_.compare_exchange_strong(expected, ConnectionState::kLoggedOn)) return;
  av_.ClearVideoSeen();
  Publish(ConnectionState::kLoggedOn, EndReason::kNone, false);
  // The check's period starts with the logon; the lifecycle thread sets the deadline.
  {
    std::lock_guard lock(mutex_);
    armCheck_ = number;
  }
  changed_.notify_all();
}

void Connection::FirstRecord() {
  ConnectionState expected = ConnectionState::kLoggedOn;
  if (state_.compare_exchange_strong(expected, ConnectionState::kStreaming)) {
    Publish(ConnectionState::kStreaming, EndReason::kNone, false);
  }
}

bool Connection::StepPending() const {
  std::lock_guard lock(mutex_);
  return PendingLocked();
}

bool Connection::PendingLocked() const {
  if (quitting_) return true;
  // A request to end an attempt that is already gone changes nothing and waits for nothing.
  const std::uint64_t current = current_.load();
  for (const Step& step : steps_) {
    if (step.kind != StepKind::kEnd || (step.number != 0 && step.number == current)) return true;
  }
  return false;
}

bool Connection::Pause(int ms) {
  std::unique_lock lock(mutex_);
  const bool cut = changed_.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0),
                                     [this] { return PendingLocked(); });
  return !cut;
}

bool Connection::TakeStep(Step* step) {
  std::unique_lock lock(mutex_);
  busy_ = false;
  changed_.notify_all();
  for (;;) {
    if (armCheck_ != 0) {
      if (armCheck_ == current_.load() && checkEnabled_) {
        checkDue_ = Clock::now() + std::chrono::milliseconds(timing_.checkPeriodMs);
      }
      armCheck_ = 0;
    }
    if (!steps_.empty()) {
      *step = std::move(steps_.front());
      steps_.pop_front();
      busy_ = true;
      return true;
    }
    // A due timer is a step of its own.
    const auto now = Clock::now();
    if (reconnectDue_ && now >= *reconnectDue_) {
      reconnectDue_.reset();
      *step = Step{};
      step->kind = StepKind::kReconnect;
      busy_ = true;
      return true;
    }
    if (checkDue_ && now >= *checkDue_) {
      checkDue_.reset();
      *step = Step{};
      step->kind = StepKind::kCheck;
      busy_ = true;
      return true;
    }
    std::optional<Clock::time_point> next = reconnectDue_;
    if (checkDue_ && (!next || *checkDue_ < *next)) next = checkDue_;
    if (next) {
      changed_.wait_until(lock, *next);
    } else {
      changed_.wait(lock);
    }
  }
}

void Connection::Run() {
  Step step;
  while (TakeStep(&step)) {
    switch (step.kind) {
      case StepKind::kConnect:
        // The operator's own settings replace those of a pending reconnection.
        reconnectDue_.reset();
        EndSession(EndReason::kNone, true);
        if (step.settings) {
          session_.Configure(*step.settings);
          ConnectStep(Attempt::kOperator, *step.settings);
        }
        break;
      case StepKind::kDisconnect:
        EndSession(EndReason::kNone, true);
        break;
      case StepKind::kEnd:
        EndStep(step);
        break;
      case StepKind::kReconnect:
        ReconnectStep();
        break;
      case StepKind::kCheck:
        CheckStep();
        break;
      case StepKind::kShutdown:
        ShutdownStep();
        break;
      case StepKind::kQuit:
        reconnectDue_.reset();
        checkDue_.reset();
        Teardown(EndReason::kNone);
        {
          std::lock_guard lock(mutex_);
          busy_ = false;
        }
        changed_.notify_all();
        return;
    }
  }
}

void Connection::At(LifecyclePoint point) {
  if (!hook_) return;
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    number = attempts_;
  }
  hook_(point, number);
}

void Connection::Publish(ConnectionState state, EndReason reason, bool byOperator) {
  ConnectionStatus status;
  {
    std::lock_guard lock(mutex_);
    status.attempt = attempt_;
    status.number = attempts_;
    status.address = address_;
  }
  status.state = state;
  status.reason = reason;
  status.byOperator = byOperator;
  events_.StateChanged(status);
  changed_.notify_all();
}

void Connection::EndSession(EndReason reason, bool byOperator) {
  if (Teardown(reason)) Publish(ConnectionState::kIdle, reason, byOperator);
}

void Connection::ConnectStep(Attempt attempt, const SessionSettings& settings) {
  {
    std::lock_guard lock(mutex_);
    ++attempts_;
    attempt_ = attempt;
    address_ = settings.address;
    checkEnabled_ = settings.connectionCheck;
  }
  state_ = ConnectionState::kConnecting;
  Publish(ConnectionState::kConnecting, EndReason::kNone, false);

  auto channel = std::make_unique<Channel>(attempts_);
  session_.Prepare(channel->command);
  const int connected = channel->command.client.Connect(
      settings.address.c_str(), PortSelector::kCommand, [this] { return StepPending(); });
  if (connected != 1) {
    state_ = ConnectionState::kIdle;
    Publish(ConnectionState::kIdle, StepPending() ? EndReason::kNone : EndReason::kConnectFailed,
            false);
    return;
  }
  At(LifecyclePoint::kCommandConnected);

  channel_ = std::move(channel);
  current_ = attempts_;
  // Off before the reader starts: a fast DVR's logon reply starts the live transfer on the
  // reader's thread, and must not be undone here afterwards.
  av_.SetTransferOn(false);
  session_.Open(channel_->command, attempt == Attempt::kRelogon);
  Channel* self = channel_.get();
  channel_->reader = std::thread([this, self] { session_.ReadReplies(self->command); });
  session_.SendCommand(kind::kLogon, group::kLogon, code::kLogon, 0, 0);
  At(LifecyclePoint::kLogonSent);

  avAttempt_ = attempts_;
  const AvControl::StartResult avStarted =
      av_.Start(settings.address, settings.avPort, [this] { return StepPending(); });
  if (avStarted == AvControl::StartResult::kConnectFailed && !StepPending()) {
    EndSession(EndReason::kAvFailed, false);
    return;
  }
  if (avStarted == AvControl::StartResult::kNotPrepared) events_.VideoUnavailable();
  if (attempt != Attempt::kRelogon && settings.reconnectPeriodMs > 0) {
    reconnectDue_ = Clock::now() + std::chrono::milliseconds(settings.reconnectPeriodMs);
  }
}

bool Connection::Teardown(EndReason reason) {
  checkDue_.reset();
  if (!channel_) {
    // Nothing open; an attempt that failed before its command connection has published kIdle.
    return false;
  }
  state_ = ConnectionState::kEnding;
  session_.MarkClosed();
  current_ = 0;
  Publish(ConnectionState::kEnding, reason, false);
  At(LifecyclePoint::kTeardownBegun);

  av_.SetTransferOn(false);
  av_.Stop();
  At(LifecyclePoint::kAvStopped);

  // The reader's read ends with the shutdown; only then is the socket released, and it is this
  // attempt's own socket.
  channel_->command.client.Shutdown();
  if (channel_->reader.joinable()) channel_->reader.join();
  channel_->command.client.Close();
  channel_.reset();
  At(LifecyclePoint::kCommandClosed);

  state_ = ConnectionState::kIdle;
  return true;
}

void Connection::EndStep(const Step& step) {
  if (step.number == 0 || step.number != current_.load()) return;  // an attempt already gone
  if (!step.relogon) {
    EndSession(step.reason, false);
    return;
  }
  // A session-close notice: end, pause, and log on again with the same settings.  A step
  // queued meanwhile (the operator, the exit) comes first and cancels the re-logon.
  Teardown(EndReason::kNone);
  if (!Pause(timing_.relogonPauseMs)) {
    Publish(ConnectionState::kIdle, EndReason::kNone, false);
    return;
  }
  ConnectStep(Attempt::kRelogon, session_.Settings());
}

void Connection::ReconnectStep() {
  // The operator disconnect first, as if the toggle had been pressed.
  EndSession(EndReason::kNone, true);
  if (session_.ConnectFailures() >= Session::kMaxConnectFailures) {
    {
      std::lock_guard lock(mutex_);
      attempt_ = Attempt::kReconnect;
    }
    Publish(ConnectionState::kIdle, EndReason::kReconnectGaveUp, false);
    return;
  }
  // An operator Connect during the pause takes over.
  if (!Pause(timing_.reconnectPauseMs)) return;
  ConnectStep(Attempt::kReconnect, session_.Settings());
}

void Connection::CheckStep() {
  if (!session_.LoggedOn() || !channel_) return;
  const std::uint64_t number = current_.load();
  const auto rearm = [this] {
    checkDue_ = Clock::now() + std::chrono::milliseconds(timing_.checkPeriodMs);
  };
  if (av_.VideoSeen()) {
    av_.ClearVideoSeen();
    rearm();
    return;
  }
  const bool reachable = ProbeTwice(session_.Settings().address, probePort_,
                                    std::chrono::milliseconds(timing_.probeConnectLimitMs),
                                    [this] { return StepPending(); });
  av_.ClearVideoSeen();
  if (number != current_.load()) return;
  if (reachable) {
    rearm();
    return;
  }
  // A step queued during the probe (the operator) may have cut it short: it decides instead.
  if (StepPending()) {
    rearm();
    return;
  }
  EndSession(EndReason::kProbeFailed, false);
}

void Connection::ShutdownStep() {
  reconnectDue_.reset();
  if (session_.SessionClosed()) {
    EndSession(EndReason::kNone, true);
    return;
  }
  av_.SetTransferOn(false);
  session_.SendCommand(kind::kControl, group::kLive, code::kStopTransfer, 1, 0);
  timing_.sleep(timing_.shutdownStepMs);
  session_.SendCommand(kind::kControl, group::kLive, code::kSessionEnd, 1, 0);
  timing_.sleep(timing_.shutdownStepMs);
  session_.SendCommand(kind::kControl, group::kLive, code::kSessionEnd, 1, 0);
  timing_.sleep(timing_.shutdownSettleMs);
  EndSession(EndReason::kNone, true);
}

}  // namespace tessaly::link
