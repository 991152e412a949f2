#include "shell/frame_info_list.h"

#include <QMetaObject>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tessaly::shell {

FrameInfoList::FrameInfoList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("frameInfoList"));
  setUniformItemSizes(true);
  hide();
}

void FrameInfoList::AddLine(const char* line) {
  if (line == nullptr) return;
  bool queue = false;
  {
    std::lock_guard lock(mutex_);
    newest_ = (newest_ + 1) % slots_.size();
    Slot& slot = slots_[newest_];
    const std::size_t length = std::min(std::strlen(line), kLineBytes - 1);
    std::memcpy(slot.data(), line, length);
    slot[length] = '\0';
    count_ = std::min(count_ + 1, kLineLimit);
    ++added_;
    if (shown_.load(std::memory_order_acquire) && !showQueued_) {
      showQueued_ = true;
      queue = true;
    }
  }
  if (queue) QMetaObject::invokeMethod(this, &FrameInfoList::ShowNewLines, Qt::QueuedConnection);
}

void FrameInfoList::AddLine(const QString& line) {
  AddLine(line.toUtf8().constData());
}

namespace {

// "ID:%02d, Scale:%d, Size:%d" into `out`.
void FormatFileLine(std::array<char, FrameInfoList::kLineBytes>& out, int channel, int scale,
                    int size) {
  std::snprintf(out.data(), out.size(), "ID:%02d, Scale:%d, Size:%d", channel, scale, size);
}

}  // namespace

void FrameInfoList::AddFileLine(int channel, int scale, int size) {
  std::array<char, kLineBytes> line{};
  FormatFileLine(line, channel, scale, size);
  AddLine(line.data());
}

void FrameInfoList::Clear() {
  {
    std::lock_guard lock(mutex_);
    count_ = 0;
    added_ = 0;
  }
  shownUpTo_ = 0;
  clear();
}

int FrameInfoList::LineCount() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::uint64_t FrameInfoList::LinesAdded() const {
  std::lock_guard lock(mutex_);
  return added_;
}

QString FrameInfoList::Line(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= count_) return {};
  const std::size_t at =
      (newest_ + slots_.size() - static_cast<std::size_t>(index)) % slots_.size();
  return QString::fromUtf8(slots_[at].data());
}

void FrameInfoList::ShowNewLines() {
  std::array<Slot, kLineLimit> fresh;
  int freshCount = 0;
  {
    std::lock_guard lock(mutex_);
    showQueued_ = false;
    // Lines that went out of the ring meanwhile are not shown.
    const std::uint64_t missed = added_ - std::min(added_, shownUpTo_);
    freshCount =
        static_cast<int>(std::min<std::uint64_t>(missed, static_cast<std::uint64_t>(count_)));
    for (int i = 0; i < freshCount; ++i) {
      // Oldest first, so that each goes in at the top.
      const std::size_t at =
          (newest_ + slots_.size() - static_cast<std::size_t>(freshCount - 1 - i)) % slots_.size();
      fresh[static_cast<std::size_t>(i)] = slots_[at];
    }
    shownUpTo_ = added_;
  }
  for (int i = 0; i < freshCount; ++i) {
    if (count() >= kLineLimit) delete takeItem(count() - 1);
    insertItem(0, QString::fromUtf8(fresh[static_cast<std::size_t>(i)].data()));
  }
}

void FrameInfoList::showEvent(QShowEvent* event) {
  // Shown again: the items are rebuilt from what the ring holds now.
  clear();
  {
    std::lock_guard lock(mutex_);
    shownUpTo_ = added_ - static_cast<std::uint64_t>(count_);
  }
  shown_.store(true, std::memory_order_release);
  ShowNewLines();
  QListWidget::showEvent(event);
}

void FrameInfoList::hideEvent(QHideEvent* event) {
  shown_.store(false, std::memory_order_release);
  QListWidget::hideEvent(event);
}

QString FrameInfoList::NetworkLine(const QString& timeText, int channel, int length) {
  return QStringLiteral("%1, %2, %3")
      .arg(timeText)
      .arg(channel, 2, 10, QLatin1Char('0'))
      .arg(length);
}

QString FrameInfoList::FileLine(int channel, int scale, int size) {
  std::array<char, kLineBytes> line{};
  FormatFileLine(line, channel, scale, size);
  return QString::fromLatin1(line.data());
}

}  // namespace tessaly::shell
