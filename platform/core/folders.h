#pragma once
// The program folder: the installed data folder (share/orvatia beside the executable's
// prefix), or the source tree's resources/ when run from its build folder (or used without an
// application). An installed program whose data folder is missing gets that folder all the
// same, never the source tree. Paths end with "/".

#include <QString>

QString ProgramFolder();
// Replaces the program folder (tests, and the shell when a setting names another one).
void SetProgramFolder(const QString &Folder);
// Empty when Folder holds the program's data (its language files); else the message that says
// what is missing, in English (the language files are what is missing).
QString MissingProgramData(const QString &Folder);
// Appends "/" unless the path already ends with one (an empty path stays empty).
QString IncludeTrailingPathDelimiter(const QString &Path);
// The file under Folder that Relative ("/" or "\" separated) names when its parts are
// compared without regard to case, as names in project files are; empty when there is none.
QString FindFileIgnoringCase(const QString &Folder, const QString &Relative);
