#include "platform/core/filetime.h"

#include <QFile>

#include <sys/stat.h>

int64_t FileModifyTimeNs(const QString &Path) {
  struct stat Info {};
  if (::stat(QFile::encodeName(Path).constData(), &Info) != 0)
    return 0;
  return int64_t(Info.st_mtim.tv_sec) * 1000000000 + int64_t(Info.st_mtim.tv_nsec);
}
