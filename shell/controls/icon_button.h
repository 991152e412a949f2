// CIconButton: the push button of the main window and the dialogs, drawn by its own code.  Flat
// buttons (every icon button of the program) show a raised one-pixel edge while the pointer is
// over them and a sunken one when pressed, each only when their border is on; other buttons have
// the classic two-pixel raised edge, the default-button frame and a focus rectangle.  An icon
// pair gives the pointer-over/pressed icon and the idle one; a disabled button draws its icon in
// the disabled look and its caption embossed.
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
  // The tooltip, broken into lines of at most kMaxTipWidth pixels.
  void SetTip(const QString& text, bool activate);
  // The default-button frame of a button that is not flat.
  void SetDefault(bool isDefault);
  bool IsDefault() const { return default_; }

  // Tooltips are never wider than this.
  static constexpr int kMaxTipWidth = 400;
  // `text` broken at word boundaries (or anywhere, for a longer word) into lines no wider than
  // `maxWidth` in `font`.
  static QString WrapTip(const QString& text, const QFont& font, int maxWidth = kMaxTipWidth);
  // Colour 0 of an icon button in a dialog: a light paper colour where the operating-system
  // class is 9 or above, else the dialog's button face lifted by 0x1E in each component (the
  // lift stops at white rather than carrying into the next component).
  static QColor DialogHoverColour(int osClass, QColor buttonFace);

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
  bool default_ = false;
};

}  // namespace tessaly::shell
