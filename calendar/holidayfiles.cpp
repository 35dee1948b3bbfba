/*
 * Converts table rows to and from XML set files and moves whole files into and out of database
 * tables. Both writers, SetFileBytes and ExportTableXml, build their document in SetFileXml, so
 * they give the same structure, which ParseSetFile reads back. ImportTableXml and AddTableXml both
 * get their rows from ImportRows, which picks the reader by the file's suffix. It finishes reading
 * before either of them writes to the database, so an exception from it leaves the table alone.
 */
#include "calendar/holidayfiles.h"

#include "calendar/dateutils.h"
#include "platform/core/folders.h"
#include "platform/xml/nativexml.h"

#include <QHashFunctions>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unordered_set>

namespace {

const QString NullText = QStringLiteral("null");

// ReadText undoes this on reading. Its comparison is exact, so "null" becomes an empty text while
// "Null" stays as it is.
QString WrittenText(const QString &Text) { return Text.isEmpty() ? NullText : Text; }

QString ReadText(const TXmlNode *Node) {
  if (!Node)
    return QStringLiteral("");
  const QString &Text = Node->Value();
  return Text == NullText ? QStringLiteral("") : Text;
}

// A missing node and a text that is not a whole number both give 0: " 12 " reads as 12, "12a" as
// 0.
int ReadInteger(const TXmlNode *Node) {
  if (!Node)
    return 0;
  bool Ok = false;
  const int Value = Node->Value().trimmed().toInt(&Ok);
  return Ok ? Value : 0;
}

} // namespace

// Only the last extension goes: "a.b.evn" gives "a.b".
QString FileBaseName(const QString &Path) { return QFileInfo(Path).completeBaseName(); }

QStringList ListSetFiles(const QString &Folder, const QString &Extension) {
  QStringList Result;
  const QDir Dir(Folder);
  // QDir takes an empty path as the working directory, so without the first test an empty Folder
  // would list whatever lies there.
  if (Folder.isEmpty() || !Dir.exists())
    return Result;
  for (const QFileInfo &Info : Dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QString Name = Info.fileName();
    if (Name.startsWith(u'.') || !Name.endsWith(Extension, Qt::CaseInsensitive) || Name.size() <= Extension.size())
      continue;
    // Cut by length, as the ending may differ in case: "Polska.EVN" with ".evn" gives "Polska".
    Result << Name.left(Name.size() - Extension.size());
  }
  std::sort(Result.begin(), Result.end(),
            [](const QString &A, const QString &B) { return QString::compare(A, B, Qt::CaseInsensitive) < 0; });
  return Result;
}

QString SetFilePath(const QString &EventsFolder, const QString &Name, const QString &Extension) {
  // Both kinds of slash are refused on every platform, and the test for a leading dot also covers
  // "..".
  if (Name.isEmpty() || Name.startsWith(u'.') || Name.contains(u'/') || Name.contains(u'\\'))
    throw EInvalidOperation(QStringLiteral("Invalid set name"));
  return IncludeTrailingPathDelimiter(EventsFolder) + Name + Extension;
}

namespace {

std::unique_ptr<TNativeXml> SetFileXml(const std::vector<TEventRow> &Rows) {
  auto Xml = std::make_unique<TNativeXml>(QStringLiteral("Table"));
  Xml->SetXmlFormat(xfReadable);
  TXmlNode *Root = Xml->Root();
  // ParseSetFile skips this child, but its presence tells a set without rows from an empty root:
  // the first parses to an empty list, the second to nullopt.
  Root->NodeNew(QStringLiteral("Name"))->SetValue(QStringLiteral("Polska"));
  for (const TEventRow &Row : Rows) {
    TXmlNode *Record = Root->NodeNew(QStringLiteral("Records"));
    Record->NodeNew(QStringLiteral("Day"))->SetValue(QString::number(Row.Day));
    Record->NodeNew(QStringLiteral("Month"))->SetValue(QString::number(Row.Month));
    Record->NodeNew(QStringLiteral("Year"))->SetValue(QString::number(Row.Year));
    Record->NodeNew(QStringLiteral("Opis"))->SetValue(WrittenText(Row.Opis));
    Record->NodeNew(QStringLiteral("Plik"))->SetValue(WrittenText(Row.Plik));
    Record->NodeNew(QStringLiteral("Oty"))->SetValue(Row.Oty ? QStringLiteral("True") : QStringLiteral("False"));
  }
  return Xml;
}

} // namespace

QByteArray SetFileBytes(const std::vector<TEventRow> &Rows) { return SetFileXml(Rows)->WriteToString(); }

std::optional<std::vector<TEventRow>> ParseSetFile(const QByteArray &Data) {
  TNativeXml Xml;
  Xml.ReadFromString(Data);
  const TXmlNode *Root = Xml.Root();
  if (!Root || Root->NodeCount() == 0)
    return std::nullopt;
  std::vector<TEventRow> Rows;
  for (int I = 0; I < Root->NodeCount(); ++I) {
    const TXmlNode *Record = Root->Nodes(I);
    // The children also include "Name" and may include nodes that are not elements, such as XML
    // comments.
    if (Record->ElementType() != xeElement || QString::compare(Record->Name(), u"Records", Qt::CaseInsensitive) != 0)
      continue;
    TEventRow Row;
    Row.Opis = ReadText(Record->NodeByName(u"Opis"));
    if (Row.Opis.isEmpty())
      continue;
    // The numbers are taken without a range check; a missing one leaves 0 in the row.
    Row.Day = ReadInteger(Record->NodeByName(u"Day"));
    Row.Month = ReadInteger(Record->NodeByName(u"Month"));
    Row.Year = ReadInteger(Record->NodeByName(u"Year"));
    Row.Plik = ReadText(Record->NodeByName(u"Plik"));
    const TXmlNode *Oty = Record->NodeByName(u"Oty");
    // A missing "Oty", or any text but "true" in whatever case, gives false, so the row counts for
    // every year.
    Row.Oty = Oty && Oty->Value().trimmed().compare(u"True", Qt::CaseInsensitive) == 0;
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

std::optional<std::vector<TEventRow>> ReadSetFile(const QString &Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly))
    throw EFileNoExists(QStringLiteral("File not Found: ") + Path);
  return ParseSetFile(File.readAll());
}

bool ExportTableXml(TEventsDatabase &Database, TEventTable Table, const QString &Path) {
  SetFileXml(Database.Rows(Table))->SaveToFile(Path);
  return true;
}

namespace {

// The rows of a set file or an iCalendar file; nullopt for a set file without records.
std::optional<std::vector<TEventRow>> ImportRows(const QString &Path, TImportReport *Report) {
  // Filled locally and handed over only at the end, so an exception leaves the caller's Report as
  // it was.
  TImportReport Read;
  std::optional<std::vector<TEventRow>> Rows;
  if (QFileInfo(Path).suffix().compare(u"ics", Qt::CaseInsensitive) != 0) {
    Rows = ReadSetFile(Path);
  } else {
    const TiCalPackage Package = TiCalPackage::FromFile(Path);
    Rows = Package.HolidayRows(FirstEditorYear, LastEditorYear, &Read.Calendars);
    // A calendar that gives no row would only empty the table.
    if (Rows->empty())
      throw EInvalidFile(QStringLiteral("no events found"));
    Read.Calendar = true;
    Read.Events = Read.Calendars.Events;
    Read.Skipped = Package.SkippedCount();
  }
  // The report is also filled when the set file gave nullopt; it then shows 0 rows.
  Read.Rows = Rows ? int(Rows->size()) : 0;
  if (Report)
    *Report = std::move(Read);
  return Rows;
}

// What makes two rows one entry: day, month, text and "only this year", and the year of a row
// shown only in its year.
struct TEntryKey {
  // Year is set to 0 for rows shown every year: 1 May 2020 and 1 May 2021 with the same text are
  // one entry when Oty is false, two when it is true. Plik is not part of the key, so a row that
  // differs only in its picture counts as already held.
  int Day, Month, Year;
  bool Oty;
  QString Opis;
  explicit TEntryKey(const TEventRow &Row)
      : Day(Row.Day), Month(Row.Month), Year(Row.Oty ? Row.Year : 0), Oty(Row.Oty), Opis(Row.Opis) {}
  bool operator==(const TEntryKey &) const = default;
};

struct TEntryHash {
  // Hashes the same fields that operator== compares. A field hashed but not compared would let
  // equal keys land in different buckets and be added twice.
  size_t operator()(const TEntryKey &Key) const { return qHashMulti(0, Key.Day, Key.Month, Key.Year, Key.Oty, Key.Opis); }
};

} // namespace

int ImportTableXml(TEventsDatabase &Database, TEventTable Table, const QString &Path, TImportReport *Report) {
  const std::optional<std::vector<TEventRow>> Rows = ImportRows(Path, Report);
  if (!Rows)
    return 0;
  // An empty but present list is passed on too, so a set file without usable records replaces the
  // table's rows with none.
  Database.ReplaceRows(Table, *Rows);
  return 1;
}

int AddTableXml(TEventsDatabase &Database, TEventTable Table, const QString &Path, TImportReport *Report) {
  const std::optional<std::vector<TEventRow>> Rows = ImportRows(Path, Report);
  if (!Rows)
    return 0;
  const std::vector<TEventRow> TableRows = Database.Rows(Table);
  std::unordered_set<TEntryKey, TEntryHash> Held;
  Held.reserve(TableRows.size() + Rows->size());
  for (const TEventRow &Row : TableRows)
    Held.emplace(Row);
  std::vector<TEventRow> Added;
  // Rows accepted from the file join Held as well, so repeats inside the file are dropped: with A
  // in the table and A, B, B in the file, only one B is appended, and file order is kept.
  for (const TEventRow &Row : *Rows)
    if (Held.emplace(Row).second)
      Added.push_back(Row);
  Database.AppendRows(Table, Added);
  return 1;
}
