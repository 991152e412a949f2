// The main window's hidden frame-information list: one line per shown frame, newest on top.
//
// The lines live in a fixed ring of preformatted slots: a source thread copies its line into the
// next slot under a short lock, with no allocation and no conversion, and the oldest line goes
// once the ring is full.  The widget turns the lines into items only while it is shown (a hidden
// list costs nothing per frame) and rebuilds them from the ring when it is shown again.
#pragma once

#include <QListWidget>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tessaly::shell {

class FrameInfoList : public QListWidget {
  Q_OBJECT

 public:
  // A list that already holds more than 200 lines loses its last one before the next goes in.
  static constexpr int kLineLimit = 201;
  // Longer lines are cut (a network line is at most 31 + 2 + 2 + 5 characters).
  static constexpr std::size_t kLineBytes = 64;

  explicit FrameInfoList(QWidget* parent = nullptr);

  // Any thread: a new line at the top.
  void AddLine(const char* line);
  void AddLine(const QString& line);
  // Any thread: FileLine's text at the top, formatted on the caller's stack (no allocation).
  void AddFileLine(int channel, int scale, int size);
  // GUI thread: no lines.
  void Clear();

  // Any thread: the lines held, and line `index` counted from the newest (0); empty beyond them.
  int LineCount() const;
  QString Line(int index) const;
  // Any thread: lines added since the last Clear.
  std::uint64_t LinesAdded() const;

  // "%s, %02d, %d": time text, channel, payload length (network frames).
  static QString NetworkLine(const QString& timeText, int channel, int length);
  // "ID:%02d, Scale:%d, Size:%d" (file and disk frames).
  static QString FileLine(int channel, int scale, int size);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  using Slot = std::array<char, kLineBytes>;
  void ShowNewLines();  // GUI thread, while shown

  mutable std::mutex mutex_;
  std::array<Slot, kLineLimit> slots_{};  // under mutex_
  std::size_t newest_ = 0;                // slot of the newest line, under mutex_
  int count_ = 0;                         // under mutex_
  std::uint64_t added_ = 0;               // lines ever added, under mutex_
  bool showQueued_ = false;               // under mutex_
  std::uint64_t shownUpTo_ = 0;           // GUI thread: added_ when the items were last brought up
  std::atomic<bool> shown_{false};
};

}  // namespace tessaly::shell
