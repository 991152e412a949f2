#include "shell/instance_guard.h"

#include <QDir>
#include <QStandardPaths>

namespace tessaly::shell {

InstanceGuard::InstanceGuard(const QString& folder) {
  QString dir = folder;
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  path_ = QDir(dir).filePath(QStringLiteral("%1.lock").arg(QLatin1String(kInstanceName)));
}

bool InstanceGuard::Acquire() {
  if (lock_ && lock_->isLocked()) return true;
  lock_ = std::make_unique<QLockFile>(path_);
  // A running instance never refreshes the file, so it must never count as stale by age; a lock
  // whose owner died is still taken over (QLockFile checks the owner's process id).
  lock_->setStaleLockTime(0);
  return lock_->tryLock(0);
}

}  // namespace tessaly::shell
