// Flat icon push button of the main window and the dialogs.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <array>

namespace tessaly::shell {

class CIconButton : public QAbstractButton {
  Q_OBJECT

 public:
  // Colour slots: 0/1 background and text while hovered or pressed, 2/3 otherwise.
  enum ColourSlot { kBackgroundActive = 0, kTextActive = 1, kBackgroundIdle = 2, kTextIdle = 3 };

  explicit CIconButton(QWidget* parent = nullptr);

  // `in` is shown while the pointer is over the button or it is pressed, `out` otherwise; a null
  // icon leaves that state without one (then `in` is used throughout).
  void SetIconPair(const QIcon& in, const QIcon& out);
  void SetFlatStyle(bool flat);
  void SetBorderVisible(bool visible);
  // 0 on success, 3 for a slot outside 0..3 (nothing changes).
  int SetStateColour(int slot, QColor colour, bool repaint);
  QColor StateColour(int slot) const;
  void SetTip(const QString& text, bool activate);

  bool Hovered() const { return hovered_; }
  bool Flat() const { return flat_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void SetHovered(bool hovered);

  QIcon in_;
  QIcon out_;
  std::array<QColor, 4> colours_;
  bool hovered_ = false;
  bool flat_ = true;
  bool border_ = false;
};

}  // namespace tessaly::shell
