/*
 * Reads last-write times through stat and packs seconds and nanoseconds into one integer, for a
 * single path or while walking a folder.
 */
#include "platform/core/filetime.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Widened before multiplying; 2 s and 5 ns give 2000000005.
int64_t ModifyNsOf(const struct stat &Info) {
  return int64_t(Info.st_mtim.tv_sec) * 1000000000 + int64_t(Info.st_mtim.tv_nsec);
}

} // namespace

int64_t FileModifyTimeNs(const QString &Path) {
  struct stat Info {};
  if (::stat(QFile::encodeName(Path).constData(), &Info) != 0)
    return 0;
  return ModifyNsOf(Info);
}

std::vector<TFolderFile> ListFolderFiles(const QString &Folder, const std::function<bool(const QString &)> &Wanted) {
  std::vector<TFolderFile> Files;
  DIR *Dir = ::opendir(QFile::encodeName(Folder).constData());
  if (!Dir)
    return Files;
  const int Fd = ::dirfd(Dir);
  while (const dirent *Entry = ::readdir(Dir)) {
    const char *Raw = Entry->d_name;
    // The type spares folders a stat; links and entries of unknown type go on to the check below.
    if (Entry->d_type == DT_DIR || (Raw[0] == '.' && (Raw[1] == 0 || (Raw[1] == '.' && Raw[2] == 0))))
      continue;
    QString Name = QFile::decodeName(Raw);
    if (!Wanted(Name))
      continue;
    struct stat Info {};
    int64_t Modify = 0;
    // Follows links, so a link to a folder is dropped here; a link to nothing fails and is looked
    // up as itself next.
    if (::fstatat(Fd, Raw, &Info, 0) == 0) {
      if (S_ISDIR(Info.st_mode))
        continue;
      Modify = ModifyNsOf(Info);
    } else if (::fstatat(Fd, Raw, &Info, AT_SYMLINK_NOFOLLOW) != 0) {
      continue; // gone since it was read
    }
    Files.push_back({std::move(Name), Modify});
  }
  ::closedir(Dir);
  return Files;
}
