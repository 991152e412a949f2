// Message boxes asked for by any thread, shown on the GUI thread one at a time: modal, OK only.
#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>

namespace tessaly::shell {

class MessageRelay : public QObject {
  Q_OBJECT

 public:
  // Shows one text and returns when the operator has closed it.  Replaced in tests.
  using Presenter = std::function<void(const QString& text)>;

  explicit MessageRelay(QWidget* owner, QObject* parent = nullptr);
  void SetPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

  // From any thread; returns at once.  Each post shows exactly one box.
  void Post(const QString& text);
  int Shown() const { return shown_; }
  // The program is ending: messages not shown yet are dropped, later ones too.
  void Close();

 private:
  void Enqueue(const QString& text);
  void ShowNext();

  QWidget* owner_;
  Presenter presenter_;
  std::deque<QString> pending_;  // GUI thread only
  bool showing_ = false;
  bool closed_ = false;
  int shown_ = 0;
};

}  // namespace tessaly::shell
