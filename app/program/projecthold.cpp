/*
 * Keeps one project marked as open through a lock file named by the SHA-1 of its path key. Hold
 * and HeldElsewhere both go through Key and LockFor, so instances that mean the same project meet
 * at the same lock file. FLock and FHeldPath are set and cleared together.
 */
#include "app/program/projecthold.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

TProjectHold::TProjectHold(const QString &Folder) : FFolder(Folder) {}

TProjectHold::~TProjectHold() = default;

// The same file under another spelling (a relative path, a link) is the same project.
QString TProjectHold::Key(const QString &FileName) {
  if (FileName.isEmpty()) return {};
  const QFileInfo info(FileName);
  const QString canonical = info.canonicalFilePath();
  // The canonical path is empty while the file does not exist, so an unsaved name falls back to
  // its cleaned absolute path.
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::unique_ptr<QLockFile> TProjectHold::LockFor(const QString &Key) const {
  const QByteArray hash = QCryptographicHash::hash(Key.toUtf8(), QCryptographicHash::Sha1).toHex();
  // FFolder is prefixed as it stands, so it must already end with a separator.
  auto lock = std::make_unique<QLockFile>(FFolder + QString::fromLatin1(hash) + QStringLiteral(".lock"));
  // Only a lock whose process has ended is stale, however old it is.
  lock->setStaleLockTime(0);
  return lock;
}

void TProjectHold::Hold(const QString &FileName) {
  const QString key = Key(FileName);
  if (key.isEmpty()) return Release();
  if (key == FHeldPath && FLock && FLock->isLocked()) return;
  Release();
  if (!QDir().mkpath(FFolder)) return;
  std::unique_ptr<QLockFile> lock = LockFor(key);
  // Does not wait. The former hold is already released here, so a failure leaves nothing held.
  if (!lock->tryLock(0)) return;
  FLock = std::move(lock);
  FHeldPath = key;
}

void TProjectHold::Release() {
  FLock.reset();
  FHeldPath.clear();
}

bool TProjectHold::HeldElsewhere(const QString &FileName) const {
  const QString key = Key(FileName);
  if (key.isEmpty() || (key == FHeldPath && FLock)) return false;
  std::unique_ptr<QLockFile> lock = LockFor(key);
  if (lock->tryLock(0)) return false;
  // Only a lock owned by another counts; a missing folder or denied access reads as not held. A
  // lock won by the probe above ends with the local object.
  return lock->error() == QLockFile::LockFailedError;
}

QString TProjectHold::Held() const { return FLock ? FHeldPath : QString(); }
