#pragma once
// TProjectHold: which project this running instance has open, as other instances of the same
// user see it. Each held project is a lock file in a folder of the settings, named by a hash
// of the project's canonical path, so nothing appears beside the user's own files. A lock left
// by a process that has ended is not held.

#include <QString>
#include <memory>

class QLockFile;

class TProjectHold {
public:
  // Folder: where the lock files live (made when first needed).
  explicit TProjectHold(const QString &Folder);
  ~TProjectHold();
  TProjectHold(const TProjectHold &) = delete;
  TProjectHold &operator=(const TProjectHold &) = delete;

  // Holds FileName in place of the project held so far; an empty name only releases. A project
  // that another instance holds, or a lock that cannot be written, is not held.
  void Hold(const QString &FileName);
  void Release();
  // Whether another running instance holds FileName; this instance's own hold does not count.
  bool HeldElsewhere(const QString &FileName) const;
  // The canonical path of the project held, empty when none.
  QString Held() const;

private:
  QString FFolder;
  QString FHeldPath;
  std::unique_ptr<QLockFile> FLock;

  static QString Key(const QString &FileName);
  std::unique_ptr<QLockFile> LockFor(const QString &Key) const;
};
