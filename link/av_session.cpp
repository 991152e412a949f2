#include "link/av_session.h"

namespace tessaly::link {

AvSession::AvSession(AvHost& host, RecordSink& sink) : host_(host), sink_(sink) {}

AvSession::~AvSession() {
  Stop();
}

AvControl::StartResult AvSession::Start(const std::string& host, std::uint16_t avPort,
                                        const std::function<bool()>& cancelled) {
  // The transfer flag is the session's: a logon reply may already have turned it on.
  StopReceiving();
  auto client = std::make_unique<AvStreamClient>(sink_, host_);
  client->SetNoProgressLimit(noProgressLimit_);
  client->SetConnectLimit(connectLimit_);
  client->Receiver().SetObserver(observer_);
  client->Receiver().SetRecordTap(tap_);
  client->Receiver().SetVideoSeenFlag(&videoSeen_);

  if (host.empty() || client->Create(avPort, SocketType::kStream, host.c_str()) != 1) {
    return StartResult::kNotPrepared;
  }
  if (!client->ConnectStored(cancelled)) return StartResult::kConnectFailed;

  client_ = std::move(client);
  running_ = true;
  AvStreamClient* self = client_.get();
  thread_ = std::thread([this, self] {
    while (self->ReceiveOnce() != 0) {
    }
    running_ = false;
  });
  return StartResult::kStarted;
}

void AvSession::Stop() {
  transferOn_.store(false);
  StopReceiving();
}

void AvSession::StopReceiving() {
  if (!client_) return;
  // Wakes a blocked read and a pacing wait; the loop ends at its next step.
  client_->RequestStop();
  if (thread_.joinable()) thread_.join();
  // The socket is closed with the client, after its thread has ended.
  client_.reset();
}

}  // namespace tessaly::link
