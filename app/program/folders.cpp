/*
 * Builds the program's paths by joining text, and separately creates the folders that must exist.
 * FromSystem feeds the platform's locations to Derive, which does not touch the disk; Prepare then
 * makes folders and supplies the paper file.
 */
#include "app/program/folders.h"

#include "platform/core/folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString GetSpecialFolder(TSpecialFolder Folder) {
  // The generic data location carries no application name, which suits Derive because it appends
  // its own subfolders.
  const auto location = Folder == TSpecialFolder::sfDocuments ? QStandardPaths::DocumentsLocation
                                                              : QStandardPaths::GenericDataLocation;
  return IncludeTrailingPathDelimiter(QStandardPaths::writableLocation(location));
}

TProgramFolders TProgramFolders::Derive(const QString &AppData, const QString &Documents, const QString &Program) {
  TProgramFolders f;
  f.DocumentsFolder = IncludeTrailingPathDelimiter(Documents);
  f.ProjectsFolder = f.DocumentsFolder + QStringLiteral("Orvatia/");
  f.ProgramFolder = IncludeTrailingPathDelimiter(Program);
  f.BackgroundsFolder = f.ProgramFolder + QStringLiteral("backgrounds/");
  f.ClipartsFolder = f.ProgramFolder + QStringLiteral("cliparts/");
  f.SkinsFolder = f.ProgramFolder + QStringLiteral("skins/");
  f.LangFolder = f.ProgramFolder + QStringLiteral("lang/");
  // The paths below build on each other, so their order matters: used before it is set, a base
  // would be empty.
  f.SettingsFolder = IncludeTrailingPathDelimiter(AppData) + QStringLiteral("Denvarik/Orvatia/");
  f.HistoryIniFile = f.SettingsFolder + QStringLiteral("history.ini");
  f.DataFolder = f.SettingsFolder + QStringLiteral("data/");
  f.EventsFolder = f.DataFolder + QStringLiteral("events/");
  return f;
}

TProgramFolders TProgramFolders::FromSystem() {
  // The "::" is needed because the member ProgramFolder hides the function of that name.
  return Derive(GetSpecialFolder(TSpecialFolder::sfAppData), GetSpecialFolder(TSpecialFolder::sfDocuments),
                ::ProgramFolder());
}

bool TProgramFolders::Prepare() const {
  // mkpath also creates missing parents, so SettingsFolder comes with DataFolder. An existing
  // folder counts as success.
  bool ok = QDir().mkpath(DataFolder);
  // "ok" stands last so that this folder is tried even if the first one failed.
  ok = QDir().mkpath(ProjectsFolder) && ok;
  // An existing file is never overwritten, and a failed copy does not change the result.
  const QString paper = DataFolder + QStringLiteral("paper.txt");
  if (ok && !QFile::exists(paper) && QFile::exists(ProgramFolder + QStringLiteral("paper.txt")))
    QFile::copy(ProgramFolder + QStringLiteral("paper.txt"), paper);
  return ok;
}

QString TProgramFolders::NoImageFile() const {
  const QString own = SettingsFolder + QStringLiteral("noimage.jpg");
  return QFile::exists(own) ? own : ProgramFolder + QStringLiteral("noimage.jpg");
}
