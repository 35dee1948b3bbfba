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

QString FindFileIgnoringCase(const QString &Folder, const QString &Relative) {
  QString path = IncludeTrailingPathDelimiter(Folder);
  const QStringList parts = QString(Relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i == parts.size() - 1;
    QString next = path + parts[i];
    if (!QFileInfo::exists(next)) {
      next.clear();
      const QDir dir(path);
      for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry.compare(parts[i], Qt::CaseInsensitive) == 0) {
          next = path + entry;
          break;
        }
      if (next.isEmpty()) return QString();
    }
    if (last) return QFileInfo(next).isFile() ? next : QString();
    path = next + QLatin1Char('/');
  }
  return QString();
}
