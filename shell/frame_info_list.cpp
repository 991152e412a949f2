#include "shell/frame_info_list.h"

namespace tessaly::shell {

FrameInfoList::FrameInfoList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("frameInfoList"));
  setUniformItemSizes(true);
  hide();
}

void FrameInfoList::AddLine(const QString& line) {
  if (count() >= kLineLimit) delete takeItem(count() - 1);
  insertItem(0, line);
}

QString FrameInfoList::NetworkLine(const QString& timeText, int channel, int length) {
  return QStringLiteral("%1, %2, %3")
      .arg(timeText)
      .arg(channel, 2, 10, QLatin1Char('0'))
      .arg(length);
}

QString FrameInfoList::FileLine(int channel, int scale, int size) {
  return QStringLiteral("ID:%1, Scale:%2, Size:%3")
      .arg(channel, 2, 10, QLatin1Char('0'))
      .arg(scale)
      .arg(size);
}

}  // namespace tessaly::shell
