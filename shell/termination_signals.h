// SIGINT and SIGTERM (Ctrl+C in the terminal, the session manager, `kill`) take the window's
// normal exit, so that a running recording is closed and the DVR session ends cleanly.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tessaly::shell {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // `onSignal` runs on the GUI thread, once per signal.  One instance per process.
  TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;

  bool Installed() const { return notifier_ != nullptr; }

 private:
  void OnReadable();

  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tessaly::shell
