#pragma once
// TEventsDatabase: the events database "events.adb" of the data folder with its three tables:
// Holiday (holidays and events) and Imiona (name days), rows in rowid order, and Language
// (19 rows: January..December, then Sunday..Saturday, each with long and short names in three
// columns pairs: the calendar language, English and the user's own).

#include "platform/db/sqlitedatabase.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

// One row of Holiday or Imiona. Opis and Plik may be null (a null QString).
struct TEventRow {
  int64_t RowId = 0; // 0 for a row not yet stored
  int Day = 0, Month = 0, Year = 0;
  QString Opis;
  QString Plik;
  bool Oty = false; // shown only in Year
  bool operator==(const TEventRow &) const = default;
};

enum TEventTable : uint8_t { etHoliday, etImiona };

// The column pairs of Language; also the names-language choice (sRLang1's item index).
enum TNamesLanguage : uint8_t { nlLocal, nlEnglish, nlCustom };
constexpr int LanguageRowCount = 19;

struct TLanguageRow {
  QString Long[3], Short[3]; // by TNamesLanguage
  bool operator==(const TLanguageRow &) const = default;
};

// Long and short month names (January first) and weekday names (Sunday first) of a language.
struct TCalendarFormatSettings {
  std::array<QString, 12> LongMonthNames, ShortMonthNames;
  std::array<QString, 7> LongDayNames, ShortDayNames;
  // Qt's standalone (nominative) names of the locale.
  static TCalendarFormatSettings FromLocale(const QLocale &Locale);
};

class TEventsDatabase {
public:
  // Opens DataFolder + "events.adb". A missing file is made and filled: Language from the
  // system language and English, Holiday and Imiona from the default sets of the shipped
  // folder, which are copied into DataFolder + "events/" where absent. A foreign file is set
  // aside (SetAsideName) and a new one made; a newer schema raises ENewerDatabase. The file is
  // opened guarded (OpenAppDatabase): a damaged or empty file is made anew and filled, one that
  // cannot be written is used from a copy in memory.
  TEventsDatabase(const QString &DataFolder, const QString &ShippedEventsFolder, const QLocale &SystemLanguage);
  // Opens an existing database file as it stands (tests, tools).
  explicit TEventsDatabase(const QString &FileName, TSqliteOpenMode Mode = omReadWrite);
  ~TEventsDatabase();

  const QString &SetAsideName() const { return FState.SetAsideName; }
  // How the file was found at opening: made, set aside, damaged, empty or read-only.
  const TAppDatabaseState &OpenState() const { return FState; }
  bool Created() const { return FState.Created; }
  // One text per default set file that could not be read while the file was made; the tables
  // of those sets stay empty.
  const QStringList &SetFileErrors() const { return FSetFileErrors; }
  bool IsReadOnly() const { return FDatabase->IsReadOnly(); }
  TSqliteDatabase &Database() { return *FDatabase; }

  // The default sets of a system language: "Polska" and "Imieniny" for Polish, else "English"
  // and no name-day set (an empty name).
  static QString DefaultHolidaySet(const QLocale &Language);
  static QString DefaultNameDaySet(const QLocale &Language);

  // Rows in table order. A day, month or year that is not a whole number reads as 0.
  std::vector<TEventRow> Rows(TEventTable Table);
  int64_t RowCount(TEventTable Table);
  // Replaces every row in one transaction; on failure the table stays as it was.
  void ReplaceRows(TEventTable Table, const std::vector<TEventRow> &Rows);
  void Clear(TEventTable Table);
  // Returns the new row id.
  int64_t Append(TEventTable Table, const TEventRow &Row);
  // Adds the rows after the table's own in one transaction; on failure the table stays as it was.
  void AppendRows(TEventTable Table, const std::vector<TEventRow> &Rows);
  void Update(TEventTable Table, const TEventRow &Row);
  void Delete(TEventTable Table, int64_t RowId);
  // The values of a new row: day 1, month 1, the given year, empty texts, not only this year.
  static TEventRow NewRecord(int NewRecordYear);

  // The 19 rows; missing rows read as empty names.
  std::vector<TLanguageRow> LanguageRows();
  void SetLanguageRow(int Index, const TLanguageRow &Row);
  // Writes Local and LocalShort of every row from Names, keeping the other columns; English
  // columns still empty get the English names.
  void RefillLanguage(const TCalendarFormatSettings &Names);

private:
  // Inserts the rows, inside the caller's transaction.
  void InsertRows(TEventTable Table, const std::vector<TEventRow> &Rows);

  std::unique_ptr<TSqliteDatabase> FDatabase;
  TAppDatabaseState FState;
  QStringList FSetFileErrors;
};
