#pragma once
// Holiday sets (".evn") and name-day sets (".nmd"): XML files with the root "Table", a child
// "Name" and one "Records" child per table row holding "Day", "Month", "Year", "Opis", "Plik"
// and "Oty". Empty texts are written as "null" and read back as empty texts.

#include "calendar/eventsdatabase.h"
#include "calendar/icalpackage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The file name without folder and extension.
QString FileBaseName(const QString &Path);

// The names (without extension) of the files of Folder with that extension (".evn"), compared
// without regard to case, sorted; names starting with "." are left out. Empty without the folder.
QStringList ListSetFiles(const QString &Folder, const QString &Extension);

// EventsFolder + Name + Extension. A name that is empty, holds a path separator or starts with
// "." is refused with EInvalidOperation ("Invalid set name"), so a name from a project or a
// settings file cannot reach outside the events folder.
QString SetFilePath(const QString &EventsFolder, const QString &Name, const QString &Extension);

// The set file of the rows, as written to disk.
QByteArray SetFileBytes(const std::vector<TEventRow> &Rows);
// Parses a set file: nullopt when the root has no child nodes; an unreadable file raises the
// XML layer's error. Records without an Opis text are skipped.
std::optional<std::vector<TEventRow>> ParseSetFile(const QByteArray &Data);
std::optional<std::vector<TEventRow>> ReadSetFile(const QString &Path);

// Writes the table as a set file to Path (through a temporary file). Returns true.
bool ExportTableXml(TEventsDatabase &Database, TEventTable Table, const QString &Path);
// What an import brought, for the message after it.
struct TImportReport {
  bool Calendar = false; // an iCalendar file
  int Rows = 0;          // rows read from the file
  int Events = 0;        // iCalendar events that gave rows
  int Skipped = 0;       // iCalendar events that gave none (no readable start, no summary)
  TiCalImport Calendars; // what the iCalendar file could not give as it says
};

// Replaces the table's rows with those of a set file or, for ".ics" (any case), of an
// iCalendar file (TiCalPackage::HolidayRows for the years the calendar editor offers), in one
// transaction. 1 on success; 0 when the set file holds no records, the table then untouched. A
// file that cannot be read raises, and so does an iCalendar file without an event that gives a
// row (EInvalidFile "no events found"); the table stays as it was. Report (when given)
// receives what the file brought.
int ImportTableXml(TEventsDatabase &Database, TEventTable Table, const QString &Path, TImportReport *Report = nullptr);
// Adds the rows of a set file or an iCalendar file after the table's rows, in one transaction;
// a row the table already holds (same day, month, text and "only this year", and the same year
// when only in its year) is not added again. 1 on success (also when every row was there
// already); 0 and errors as ImportTableXml, the table then untouched.
int AddTableXml(TEventsDatabase &Database, TEventTable Table, const QString &Path, TImportReport *Report = nullptr);
