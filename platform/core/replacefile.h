#pragma once
// A file written beside its target and renamed over it once complete and synced, as QSaveFile
// does, under a name the next writer or reader of the target recognises: ".<name>.<pid>.saving".
// A process killed while writing leaves its temporary behind; RemoveStaleTemporaries deletes
// those of processes that no longer run. A new file gets the permissions of a normal save (0666
// less the umask); a replaced file keeps those of the old one.

#include <QFile>
#include <QString>

class TReplacingFile {
public:
  explicit TReplacingFile(const QString &Target);
  // Removes the temporary file unless it was committed.
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile &) = delete;
  TReplacingFile &operator=(const TReplacingFile &) = delete;

  // Creates the temporary file and opens it for writing; false when it cannot be made, or when
  // the target exists and is not a writable file.
  bool Open();
  QFile &File() { return FFile; }
  const QString &TemporaryName() const { return FTemporary; }
  // Flushes, syncs, closes and renames the temporary file over the target. False on any error;
  // the temporary file is then removed and the target stays as it was. The file may have been
  // closed already (written through its name by another library).
  bool Commit();

  // The temporary name that this process uses for Target.
  static QString TemporaryFor(const QString &Target);
  // Deletes the temporaries of Target left by processes that no longer run.
  static void RemoveStaleTemporaries(const QString &Target);
  // Deletes every temporary in Folder (".<name>.<pid>.saving", pid all digits) left by a process
  // that no longer runs, whatever its target; other files stay. The number deleted.
  static int RemoveStaleTemporariesIn(const QString &Folder);

private:
  QString FTarget, FTemporary;
  QFile FFile;
  bool FCommitted = false;
};
