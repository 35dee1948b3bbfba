#pragma once
// The program folder: the installed data folder (share/orvatia beside the executable's
// prefix), or the source tree's resources/ when run from a build. Paths end with "/".

#include <QString>

QString ProgramFolder();
// Replaces the program folder (tests, and the shell when a setting names another one).
void SetProgramFolder(const QString &Folder);
// Appends "/" unless the path already ends with one (an empty path stays empty).
QString IncludeTrailingPathDelimiter(const QString &Path);
// The file under Folder that Relative ("/" or "\" separated) names when its parts are
// compared without regard to case, as names in project files are; empty when there is none.
QString FindFileIgnoringCase(const QString &Folder, const QString &Relative);
