// One running client per user: a lock file in the user's runtime folder.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace tessaly::shell {

// The lock's name; a second instance that finds it held by a live process stops.
inline constexpr const char* kInstanceName = "Tessaly V3.05";

class InstanceGuard {
 public:
  // `folder` empty: the user's runtime folder (private to the user), else the temporary folder.
  explicit InstanceGuard(const QString& folder = QString());
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // True when this process now holds the lock (kept until the guard is destroyed).  A lock left
  // behind by a process that no longer runs is taken over.
  bool Acquire();
  QString LockPath() const { return path_; }

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace tessaly::shell
