#pragma once
// The program folder: the installed data folder (share/orvatia beside the executable's
// prefix), or the source tree's resources/ when run from a build. Paths end with "/".

#include <QString>

QString ProgramFolder();
// Replaces the program folder (tests, and the shell when a setting names another one).
void SetProgramFolder(const QString &Folder);
// Appends "/" unless the path already ends with one (an empty path stays empty).
QString IncludeTrailingPathDelimiter(const QString &Path);
