#pragma once
// TiCalPackage: the events of an iCalendar file (RFC 5545) as holiday rows. Lines are unfolded
// on the raw bytes before decoding, properties are recognised by their name at the start of a
// line, TEXT escapes are undone, and only the properties of VEVENT itself count (not those of
// a VALARM inside it). The dates of an event (its days from DTSTART to DTEND or DURATION, and
// the years of a yearly rule) and its summary reach the rows. Dates are dates; a time is read
// in the zone it is written in (its TZID, or UTC), never in the computer's own zone.

#include "calendar/eventsdatabase.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <vector>

// A DATE or DATE-TIME value as written: Value holds the written date and time of day (midnight
// for a date) in Qt::UTC, so that no clock change can drop or move it; Zone is the zone the
// time is written in (UTC for a trailing "Z", the zone of its TZID), invalid for a date, a
// floating time or a TZID nothing here knows.
struct TiCalTime {
  QDateTime Value;
  QTimeZone Zone;
  bool IsDate = false;
};

struct riCalItem {
  QString UID;
  QString StartText, EndText, LastModifiedText, StampText, CreatedText;
  QDateTime Start, End, LastModified, Stamp, Created; // as written (see TiCalTime::Value)
  QTimeZone StartZone, EndZone;                       // see TiCalTime::Zone
  QString Summary;
  QString Class;
  QString Description;
  QString Rule;
  QString Organizer;
  QString Location;
  QString Sequence, Status, Transp;
  QString Duration;               // "DURATION:", e.g. "P3D"
  std::vector<TiCalTime> ExDates; // every "EXDATE" value
  QStringList RDates;             // the values of "RDATE", as written
};

// What HolidayRows brought and what it could not place as the file says, by event summary.
struct TiCalImport {
  int Events = 0;            // events that gave rows
  QStringList FirstDateOnly; // repetitions the table cannot hold: kept on their first date
  QStringList CutShort;      // spans longer than MaxEventDays: their first MaxEventDays days
  QStringList OutsideYears;  // no date in the years asked for
  QStringList OverLimit;     // left out whole: the file's dates would pass MaxRows
};

class TiCalPackage {
public:
  // Parses the bytes of an iCalendar file. Dates that cannot be read are left empty.
  explicit TiCalPackage(QByteArrayView Data);
  // Reads and parses a file; a missing file raises EFileNoExists ("File not Found: " + path).
  static TiCalPackage FromFile(const QString &FileName);

  int Count() const { return int(FEvents.size()); }
  const std::vector<riCalItem> &Events() const { return FEvents; }

  // The rows of the events with a summary and a start date for the dates from FirstYear to
  // LastYear, one row per date, sorted by date and then by summary without regard to case;
  // Opis the summary, no picture.
  // - Each day of an event is a row: an all-day event from DTSTART up to its DTEND (exclusive)
  //   or DURATION, a timed one up to the day of its end (an end at midnight ends the day
  //   before); at most MaxEventDays days.
  // - A yearly rule repeating every year without end, UNTIL, COUNT, INTERVAL or EXDATE that
  //   starts in FirstYear or before gives rows shown every year (Oty false). Other yearly rules
  //   give one row per day of each year the rule gives from its start (Oty true); a
  //   29 February counts only in leap years. UNTIL and EXDATE are compared in the event's own
  //   zone: that of DTSTART, else the calendar's (X-WR-TIMEZONE, or its one VTIMEZONE).
  // - What the table cannot hold (other frequencies, yearly rules that move the date with
  //   BYDAY, BYMONTHDAY without BYMONTH and the like, RDATE) is kept on its first date only
  //   (Oty true).
  // - Events are taken in file order; one whose rows would make more than MaxRows is left out.
  std::vector<TEventRow> HolidayRows(int FirstYear, int LastYear, TiCalImport *Import = nullptr) const;
  // Events that give no row: without a start date that reads, or without a summary.
  int SkippedCount() const;

  static constexpr int MaxEventDays = 366;
  // The dates one file may give, so that a small file of endless rules cannot fill the table
  // with millions of rows; a set file holds several times as many.
  static constexpr int MaxRows = 500000;

  // A "yyyyMMdd" date, optionally followed by "T" and "hhmmss" (a trailing "Z" ignored), as
  // written, in Qt::UTC; a date without a time is midnight. Raises EConvertError for anything
  // else.
  static QDateTime ParseDateTime(const QString &Text);

private:
  void ParseEvents(const QString &Text);
  QTimeZone ZoneNamed(const QString &Id);

  std::vector<riCalItem> FEvents;
  QTimeZone FCalendarZone; // X-WR-TIMEZONE, else the TZID of the file's only VTIMEZONE
  std::vector<std::pair<QString, QTimeZone>> FZones; // TZIDs looked up
};
