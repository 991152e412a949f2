#include "shell/pane_repaint.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace tessaly::shell {

PaneRepaint::PaneRepaint() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!wake_.Valid()) return;  // panes then fall back to one queued update per batch
  notifier_ = std::make_unique<QSocketNotifier>(wake_.Get(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { Serve(); });
}

PaneRepaint::~PaneRepaint() {
  for (VideoPane* pane : panes_) {
    if (pane != nullptr) pane->SetRepaintHub(nullptr);
  }
  notifier_.reset();
}

void PaneRepaint::Attach(const std::array<VideoPane*, video::kPaneCount>& panes) {
  panes_ = panes;
  if (!notifier_) return;
  for (VideoPane* pane : panes_) {
    if (pane != nullptr) pane->SetRepaintHub(this);
  }
}

void PaneRepaint::RepaintPane(int pane) {
  if (pane < 0 || pane >= video::kPaneCount) return;
  if (VideoPane* p = panes_[static_cast<std::size_t>(pane)]) p->RequestRepaint();
}

void PaneRepaint::Wake() {
  if (woken_.exchange(true, std::memory_order_acq_rel)) return;
  const std::uint64_t one = 1;
  // Cannot fail short of a counter at its limit, which a pending wakeup already stands for.
  [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
}

void PaneRepaint::Serve() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(wake_.Get(), &count, sizeof count);
  // Down before the flags are taken: a request raised after this point wakes again, one raised
  // before is seen below.
  woken_.store(false, std::memory_order_release);
  for (VideoPane* pane : panes_) {
    if (pane != nullptr && pane->TakeRepaintRequest()) pane->update();
  }
}

}  // namespace tessaly::shell
