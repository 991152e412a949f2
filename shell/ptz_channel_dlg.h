// The Set PTZ Channel dialog: one drop-down list, "no channel" first, then 1 to the DVR's
// channel count.  Constructed once by the PTZ controls and reused.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace tessaly::shell {

class CPtzChannelDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CPtzChannelDlg(QWidget* parent = nullptr);

  // Fills the list for channelCount channels and selects ptzChannel (0: no channel).
  void Load(int channelCount, int ptzChannel);
  // The selected entry's index, which is the PTZ channel it stands for.
  int Chosen() const { return list_->currentIndex(); }
  QComboBox* List() const { return list_; }
  // The texts again, in the language in use.
  void Relabel();

 private:
  QComboBox* list_ = nullptr;
  QLabel* label_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace tessaly::shell
