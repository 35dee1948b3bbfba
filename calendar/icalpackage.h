#pragma once
// TiCalPackage: the events of an iCalendar file (RFC 5545) as holiday rows. Lines are unfolded
// on the raw bytes before decoding, properties are recognised by their name at the start of a
// line, TEXT escapes are undone, and only the properties of VEVENT itself count (not those of
// a VALARM inside it). Only the start date, the summary and the repetition rule reach the rows.

#include "calendar/eventsdatabase.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <vector>

struct riCalItem {
  QString UID;
  QString StartText, EndText, LastModifiedText, StampText, CreatedText;
  QDateTime Start, End, LastModified, Stamp, Created;
  QString Summary;
  QString Class;
  QString Description;
  QString Rule;
  QString Organizer;
  QString Location;
  QString Sequence, Status, Transp;
};

class TiCalPackage {
public:
  // Parses the bytes of an iCalendar file. Dates that cannot be read are left empty.
  explicit TiCalPackage(QByteArrayView Data);
  // Reads and parses a file; a missing file raises EFileNoExists ("File not Found: " + path).
  static TiCalPackage FromFile(const QString &FileName);

  int Count() const { return int(FEvents.size()); }
  const std::vector<riCalItem> &Events() const { return FEvents; }

  // One row per event with a summary, sorted by start date and then by summary without
  // regard to case: Day, Month, Year of the start, Opis the summary, no picture, Oty false
  // for a yearly rule ("FREQ=YEARLY") and true otherwise.
  std::vector<TEventRow> HolidayRows() const;
  // Events that give no row: without a start date that reads, or without a summary.
  int SkippedCount() const;

  // A "yyyyMMdd" date, optionally followed by "T" and "hhmmss" (a trailing "Z" ignored); a date
  // without a time is midnight. Raises EConvertError for anything else.
  static QDateTime ParseDateTime(const QString &Text);

private:
  void ParseEvents(const QString &Text);

  std::vector<riCalItem> FEvents;
};
