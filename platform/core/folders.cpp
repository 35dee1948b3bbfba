/*
 * Finds the program's data folder and files within it. ProgramFolder detects the folder on first
 * use and keeps it in a global guarded by a lock; SetProgramFolder overwrites the same global.
 * Both store it through IncludeTrailingPathDelimiter, so a caller can append a relative name
 * directly.
 */
#include "platform/core/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace {
std::mutex GFolderLock;
QString GProgramFolder; // set once at start-up or by SetProgramFolder

// Canonical paths resolve links and are empty for a folder that does not exist, which then counts
// as not inside. The added "/" keeps /src/build2 from passing as part of /src/build.
bool InsideFolder(const QString &Path, const QString &Folder) {
  const QString path = QDir(Path).canonicalPath(), folder = QDir(Folder).canonicalPath();
  return !path.isEmpty() && !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

QString DetectProgramFolder() {
  const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  // Libraries used without an application (their tests) and programs run from the build
  // folder read the source tree's resources.
  if (exeDir.isEmpty()) return QStringLiteral(ORV_SOURCE_DIR "/resources");
  const QString installed = QDir(exeDir + QStringLiteral("/../share/orvatia")).absolutePath();
  if (!QFileInfo(installed).isDir() && InsideFolder(exeDir, QStringLiteral(ORV_BUILD_DIR)))
    return QStringLiteral(ORV_SOURCE_DIR "/resources");
  // An installed program reads its own data folder only, also when it is missing: it never
  // falls back to the tree it was built from.
  return installed;
}
} // namespace

// One *.lng file in the lang subfolder is enough for the folder to count as complete.
QString MissingProgramData(const QString &Folder) {
  const QString lang = IncludeTrailingPathDelimiter(Folder) + QStringLiteral("lang");
  if (QFileInfo(Folder).isDir() && !QDir(lang).entryList({QStringLiteral("*.lng")}, QDir::Files).isEmpty()) return {};
  return QStringLiteral("The program's data folder %1 is missing or incomplete (it holds no language files). "
                        "Install the program again.")
      .arg(QDir::toNativeSeparators(QDir::cleanPath(Folder)));
}

QString IncludeTrailingPathDelimiter(const QString &Path) {
  if (Path.isEmpty() || Path.endsWith(QLatin1Char('/'))) return Path;
  return Path + QLatin1Char('/');
}

// An empty value means not detected yet. The first result stays, so a call made before the
// application object exists fixes the source tree's resources until SetProgramFolder is called.
QString ProgramFolder() {
  std::lock_guard<std::mutex> g(GFolderLock);
  if (GProgramFolder.isEmpty()) GProgramFolder = IncludeTrailingPathDelimiter(DetectProgramFolder());
  return GProgramFolder;
}

void SetProgramFolder(const QString &Folder) {
  std::lock_guard<std::mutex> g(GFolderLock);
  GProgramFolder = IncludeTrailingPathDelimiter(Folder);
}

// Walks one path part at a time, trying the exact spelling before it lists the folder:
// "Maps\Town.PNG" can give "maps/town.png" with the spelling found on disk.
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
    // The last part must be a file; a folder of that name gives an empty result.
    if (last) return QFileInfo(next).isFile() ? next : QString();
    path = next + QLatin1Char('/');
  }
  // Reached when Relative has no parts, as with an empty text or "/".
  return QString();
}
