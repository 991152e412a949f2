// "Save to AVI File...": the export's base file name and the channels to export.  Owned by the
// main window and reused for every start, so the name is kept between starts.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QLabel;

namespace tessaly::shell {

inline constexpr int kAviDialogChannels = 16;

class CSaveAviDlg final : public QDialog {
  Q_OBJECT

 public:
  // Returns the full path the operator chose, or an empty string.  Replaced in tests.
  using Browser = std::function<QString(QWidget* parent, const QString& initial)>;

  explicit CSaveAviDlg(QWidget* parent = nullptr);

  // Prepares the dialog for a start with `channelCount` channels: texts from the string table,
  // boxes 0..channelCount-1 checked and enabled, the others cleared and disabled.
  void Prepare(int channelCount);
  // Prepare, then the modal loop.  1 for OK, 0 for Cancel.
  int Exec(int channelCount);

  QString FileName() const;
  void SetFileName(const QString& name);
  std::array<bool, kAviDialogChannels> Chosen() const { return chosen_; }
  void SetBrowser(Browser browser) { browser_ = std::move(browser); }

  // The buttons, for the window and for tests.
  void SelectAll();
  void UnselectAll();
  void Browse();
  QCheckBox* ChannelBox(int channel) const { return boxes_[static_cast<std::size_t>(channel)]; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void Refresh();
  void UpdateOk();

  QLabel* label_ = nullptr;
  QLineEdit* fileName_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* selectAll_ = nullptr;
  QPushButton* unselectAll_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::array<QCheckBox*, kAviDialogChannels> boxes_{};
  std::array<bool, kAviDialogChannels> chosen_{};
  int channelCount_ = kAviDialogChannels;
  Browser browser_;
};

// The export's base name from what the operator typed or browsed: surrounding blanks and one
// trailing ".avi" (any case) go, since the export adds "_CH-nn-seq.avi" itself.
QString AviBaseFileName(const QString& typed);

}  // namespace tessaly::shell
