#include "platform/core/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace {
std::mutex GFolderLock;
QString GProgramFolder; // set once at start-up or by SetProgramFolder

QString DetectProgramFolder() {
  const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  if (!exeDir.isEmpty()) {
    const QString installed = QDir(exeDir + QStringLiteral("/../share/orvatia")).absolutePath();
    if (QFileInfo(installed).isDir()) return installed;
  }
  return QStringLiteral(ORV_SOURCE_DIR "/resources");
}
} // namespace

QString IncludeTrailingPathDelimiter(const QString &Path) {
  if (Path.isEmpty() || Path.endsWith(QLatin1Char('/'))) return Path;
  return Path + QLatin1Char('/');
}

QString ProgramFolder() {
  std::lock_guard<std::mutex> g(GFolderLock);
  if (GProgramFolder.isEmpty()) GProgramFolder = IncludeTrailingPathDelimiter(DetectProgramFolder());
  return GProgramFolder;
}

void SetProgramFolder(const QString &Folder) {
  std::lock_guard<std::mutex> g(GFolderLock);
  GProgramFolder = IncludeTrailingPathDelimiter(Folder);
}
