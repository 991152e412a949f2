#include "link/av_session.h"

namespace tessaly::link {

AvSession::AvSession(AvHost& host, RecordSink& sink) : host_(host), sink_(sink) {}

AvSession::~AvSession() {
  Stop();
  std::vector<std::unique_ptr<Receive>> retired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    retired.swap(retired_);
  }
  // One bound for all of them: every read and pacing wait has been woken by the stop, so only a
  // thread inside a long call out is still running when it passes.
  const auto deadline = std::chrono::steady_clock::now() + destroyWait_;
  for (auto& receive : retired) {
    std::unique_lock<std::mutex> lock(receive->mutex);
    if (receive->ended.wait_until(lock, deadline, [&] { return receive->finished; })) {
      lock.unlock();
      if (receive->thread.joinable()) receive->thread.join();
      continue;
    }
    receive->client->Receiver().Abandon();
    receive->thread.detach();
    receive->abandoned = true;
    lock.unlock();
    static_cast<void>(receive.release());  // the thread deletes it as it ends
  }
}

void AvSession::Run(Receive* receive) {
  while (receive->client->ReceiveOnce() != 0) {
  }
  bool abandoned = false;
  {
    std::lock_guard<std::mutex> lock(receive->mutex);
    receive->finished = true;
    abandoned = receive->abandoned;
    // Notified under the lock: once `finished` is seen the owner may join and free the Receive.
    if (!abandoned) receive->ended.notify_all();
  }
  if (abandoned) delete receive;
}

void AvSession::ReapEnded() {
  std::vector<std::unique_ptr<Receive>> retired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    retired.swap(retired_);
  }
  std::vector<std::unique_ptr<Receive>> running;
  for (auto& receive : retired) {
    bool finished = false;
    {
      std::lock_guard<std::mutex> lock(receive->mutex);
      finished = receive->finished;
    }
    if (!finished) {
      running.push_back(std::move(receive));
      continue;
    }
    // An ended thread has made its last touch of the client; the join only collects it.
    if (receive->thread.joinable()) receive->thread.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& receive : running) retired_.push_back(std::move(receive));
}

AvControl::StartResult AvSession::Start(const std::string& host, std::uint16_t avPort) {
  Stop();
  ReapEnded();

  auto receive = std::make_unique<Receive>();
  receive->client = std::make_unique<AvStreamClient>(sink_, host_);
  AvStreamClient& client = *receive->client;
  client.SetNoProgressLimit(noProgressLimit_);
  client.SetConnectLimit(connectLimit_);
  client.Receiver().SetObserver(observer_);
  client.Receiver().SetRecordTap(tap_);
  client.Receiver().SetVideoSeenFlag(&videoSeen_);

  if (host.empty() || client.Create(avPort, SocketType::kStream, host.c_str()) != 1) {
    return StartResult::kNotPrepared;
  }
  if (!client.ConnectStored()) return StartResult::kConnectFailed;

  std::lock_guard<std::mutex> lock(mutex_);
  Receive* running = receive.get();
  current_ = std::move(receive);
  // Under the lock, so that a Stop from the new thread sees its own thread id.
  running->thread = std::thread(&AvSession::Run, running);
  return StartResult::kStarted;
}

void AvSession::Stop() {
  std::unique_ptr<Receive> receive;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    receive = std::move(current_);
  }
  transferOn_.store(false);
  if (!receive) return;

  receive->client->RequestStop();
  bool finished = !receive->thread.joinable();
  if (!finished && receive->thread.get_id() != std::this_thread::get_id()) {
    std::unique_lock<std::mutex> lock(receive->mutex);
    finished = receive->ended.wait_for(lock, stopWait_, [&] { return receive->finished; });
  }
  if (!finished) {
    // Stopped from the receive thread itself (it returns from ReceiveOnce without touching the
    // client again), or a thread still busy: the client lives on until that thread is joined.
    std::lock_guard<std::mutex> lock(mutex_);
    retired_.push_back(std::move(receive));
    return;
  }
  if (receive->thread.joinable()) receive->thread.join();
  // The client closes its socket as it goes, after its thread has ended.
}

bool AvSession::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!current_) return false;
  std::lock_guard<std::mutex> receiveLock(current_->mutex);
  return !current_->finished;
}

}  // namespace tessaly::link
