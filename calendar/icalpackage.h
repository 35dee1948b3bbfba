#pragma once
// TiCalPackage: the events of an iCalendar file (RFC 5545) as holiday rows. Lines are unfolded
// on the raw bytes before decoding, properties are recognised by their name at the start of a
// line, TEXT escapes are undone, and only the properties of VEVENT itself count (not those of
// a VALARM inside it). The dates of an event (its days from DTSTART to DTEND or DURATION, and
// the years of a yearly rule) and its summary reach the rows; dates are taken as written, in
// the event's own time zone or in UTC as the file gives them.

#include "calendar/eventsdatabase.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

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
  QString Duration;      // "DURATION:", e.g. "P3D"
  QStringList ExDates;   // the "yyyyMMdd" dates of every "EXDATE" value
  QStringList RDates;    // the values of "RDATE", as written
};

class TiCalPackage {
public:
  // Parses the bytes of an iCalendar file. Dates that cannot be read are left empty.
  explicit TiCalPackage(QByteArrayView Data);
  // Reads and parses a file; a missing file raises EFileNoExists ("File not Found: " + path).
  static TiCalPackage FromFile(const QString &FileName);

  int Count() const { return int(FEvents.size()); }
  const std::vector<riCalItem> &Events() const { return FEvents; }

  // The rows of the events with a summary and a start date, one row per date, sorted by date
  // and then by summary without regard to case; Opis the summary, no picture.
  // - Each day of an event is a row: an all-day event from DTSTART up to its DTEND (exclusive)
  //   or DURATION, a timed one up to the day of its end (an end at midnight ends the day
  //   before); at most MaxEventDays days.
  // - A yearly rule repeating every year without end, UNTIL, COUNT or EXDATE gives rows shown
  //   every year (Oty false). Other yearly rules give one row per day of each year the rule
  //   gives up to LastYear (Oty true); a 29 February counts only in leap years.
  // - What the table cannot hold (other frequencies, yearly rules that move the date with
  //   BYDAY and the like, RDATE) is kept on its first date only (Oty true); the summaries of
  //   those events are added to FirstDateOnly.
  std::vector<TEventRow> HolidayRows(int LastYear, QStringList *FirstDateOnly = nullptr) const;
  // Events that give no row: without a start date that reads, or without a summary.
  int SkippedCount() const;
  // Events that give rows.
  int ImportedCount() const { return Count() - SkippedCount(); }

  static constexpr int MaxEventDays = 366;

  // A "yyyyMMdd" date, optionally followed by "T" and "hhmmss" (a trailing "Z" ignored); a date
  // without a time is midnight. Raises EConvertError for anything else.
  static QDateTime ParseDateTime(const QString &Text);

private:
  void ParseEvents(const QString &Text);

  std::vector<riCalItem> FEvents;
};
