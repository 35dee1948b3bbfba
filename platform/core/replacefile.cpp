/*
 * Writes a file under a temporary name and renames it over the target. Open clears leftovers of
 * ended processes, then creates the temporary; the caller writes; Commit syncs and renames.
 * Without a successful Commit the destructor deletes the temporary. The process id in the name is
 * what lets a later process tell a leftover from a file still being written.
 */
#include "platform/core/replacefile.h"

#include "platform/core/filetime.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String Suffix(".saving");

QString Prefix(const QFileInfo &Target) { return QStringLiteral(".") + Target.fileName() + QStringLiteral("."); }

// Signal 0 sends nothing and just tests for the process; EPERM means it exists under another user.
// Zero and negative ids are excluded because kill takes them as process groups.
bool ProcessRuns(long Pid) { return Pid > 0 && (::kill(pid_t(Pid), 0) == 0 || errno == EPERM); }

// The process id of a temporary's name ".<name>.<pid>.saving" with a name of at least one
// character; 0 when the name has another form.
long TemporaryPid(const QString &Name) {
  if (!Name.startsWith(QLatin1Char('.')) || !Name.endsWith(Suffix)) return 0;
  const qsizetype end = Name.size() - Suffix.size();
  const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'), end - 1);
  // For ".a.12.saving" end is 5 and dot is 2, leaving the digits "12". A dot before index 2 would
  // mean an empty name, and 18 digits at most fit a 64-bit integer.
  if (dot < 2 || dot + 1 >= end || end - dot - 1 > 18) return 0;
  for (qsizetype i = dot + 1; i < end; ++i)
    if (Name.at(i).unicode() < '0' || Name.at(i).unicode() > '9') return 0;
  return Name.mid(dot + 1, end - dot - 1).toLong();
}

} // namespace

// Made absolute so that a later change of working directory does not redirect the file.
TReplacingFile::TReplacingFile(const QString &Target) : FTarget(QFileInfo(Target).absoluteFilePath()) {
  FTemporary = TemporaryFor(FTarget);
}

TReplacingFile::~TReplacingFile() {
  if (FCommitted) return;
  FFile.close();
  QFile::remove(FTemporary);
}

// Same folder as the target, because rename cannot cross file systems. The name depends on target
// and process alone, so two objects for one target in one process share it.
QString TReplacingFile::TemporaryFor(const QString &Target) {
  const QFileInfo target(Target);
  return target.absolutePath() + QStringLiteral("/") + Prefix(target) + QString::number(long(::getpid())) + Suffix;
}

void TReplacingFile::RemoveStaleTemporaries(const QString &Target) {
  const QFileInfo target(Target);
  const QString prefix = Prefix(target);
  const QString folder = target.absolutePath();
  for (const TFolderFile &f : ListFolderFiles(folder, [&](const QString &Name) {
         // The length test keeps out ".a.saving", where prefix and suffix share a dot and no id
         // lies between.
         return Name.startsWith(prefix) && Name.endsWith(Suffix) && Name.size() > prefix.size() + Suffix.size();
       })) {
    bool ok = false;
    const long pid = f.Name.mid(prefix.size(), f.Name.size() - prefix.size() - Suffix.size()).toLong(&ok);
    // For target "a", the file ".a.b.12.saving" leaves "b.12", which is not a number, so the
    // temporary of "a.b" is spared. This process's own temporary may be in use and stays.
    if (ok && pid != long(::getpid()) && !ProcessRuns(pid)) QFile::remove(folder + QStringLiteral("/") + f.Name);
  }
}

int TReplacingFile::RemoveStaleTemporariesIn(const QString &Folder) {
  const QString folder = QDir(Folder).absolutePath();
  int removed = 0;
  for (const TFolderFile &f : ListFolderFiles(folder, [](const QString &Name) { return TemporaryPid(Name) > 0; })) {
    const long pid = TemporaryPid(f.Name);
    if (pid != long(::getpid()) && !ProcessRuns(pid) && QFile::remove(folder + QStringLiteral("/") + f.Name)) ++removed;
  }
  return removed;
}

bool TReplacingFile::Open() {
  const QFileInfo target(FTarget);
  // A rename needs write access to the folder, not to the old file, so a read-only target has to
  // be refused here.
  if (target.exists() && (!target.isFile() || !target.isWritable())) return false;
  RemoveStaleTemporaries(FTarget);
  const QByteArray name = QFile::encodeName(FTemporary);
  // 0666: the umask then gives a new file the permissions of any other file the user saves.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat old;
  // Set explicitly, since the umask has already reduced the mode given to open.
  if (target.exists() && ::stat(QFile::encodeName(FTarget).constData(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  // On success FFile owns the descriptor and closes it; on failure it is closed here.
  if (!FFile.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    QFile::remove(FTemporary);
    return false;
  }
  return true;
}

bool TReplacingFile::Commit() {
  bool ok = true;
  if (FFile.isOpen()) {
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    ok = FFile.flush() && FFile.error() == QFileDevice::NoError && ::fsync(FFile.handle()) == 0;
    FFile.close();
  } else {
    // A file closed earlier is opened again just to sync it; a read-only descriptor is enough for
    // fsync.
    const int fd = ::open(QFile::encodeName(FTemporary).constData(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  if (!ok || std::rename(QFile::encodeName(FTemporary).constData(), QFile::encodeName(FTarget).constData()) != 0) {
    QFile::remove(FTemporary);
    return false;
  }
  // Tells the destructor that the temporary name is no longer its to delete.
  FCommitted = true;
  return true;
}
