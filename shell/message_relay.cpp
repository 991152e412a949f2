#include "shell/message_relay.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include "shell/ui_text.h"

namespace tessaly::shell {

MessageRelay::MessageRelay(QWidget* owner, QObject* parent) : QObject(parent), owner_(owner) {
  presenter_ = [this](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    owner_);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  };
}

void MessageRelay::Post(const QString& text) {
  QMetaObject::invokeMethod(
      this, [this, text] { Enqueue(text); }, Qt::QueuedConnection);
}

void MessageRelay::Close() {
  closed_ = true;
  pending_.clear();
}

void MessageRelay::Enqueue(const QString& text) {
  if (closed_) return;
  pending_.push_back(text);
  // A box that is open runs its own event loop; the next one follows when it closes.
  if (!showing_) ShowNext();
}

void MessageRelay::ShowNext() {
  showing_ = true;
  while (!pending_.empty() && !closed_) {
    const QString text = pending_.front();
    pending_.pop_front();
    ++shown_;
    presenter_(text);
  }
  showing_ = false;
}

}  // namespace tessaly::shell
