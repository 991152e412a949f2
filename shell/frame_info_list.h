// The main window's hidden frame-information list: one line per shown frame, newest on top.
#pragma once

#include <QListWidget>

namespace tessaly::shell {

class FrameInfoList : public QListWidget {
  Q_OBJECT

 public:
  // A list that already holds more than 200 lines loses its last one before the next goes in.
  static constexpr int kLineLimit = 201;

  explicit FrameInfoList(QWidget* parent = nullptr);
  void AddLine(const QString& line);
  // "%s, %02d, %d": time text, channel, payload length (network frames).
  static QString NetworkLine(const QString& timeText, int channel, int length);
  // "ID:%02d, Scale:%d, Size:%d" (file and disk frames).
  static QString FileLine(int channel, int scale, int size);
};

}  // namespace tessaly::shell
