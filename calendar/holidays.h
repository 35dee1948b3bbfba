#pragma once
// Dated entries of a calendar (holidays and events, name days) and the calendar data both
// calendar shapes carry: two entry collections and the month and weekday names of the
// calendar's language, with the lookup of a day's entry and their XML form.

#include "calendar/dateutils.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TXmlNode;

class THoliday {
public:
  TDay Day = 0;
  TMonth Month = 0;
  TYear Year = 0;
  QString Name; // display name; not set by Add and not filed
  QString Opis; // the text of the day; lines separated by line breaks
  QString Plik; // full path of the day's picture; empty for none
  bool Yearly = false; // true: only in Year; false: every year

  // Name, or the class name when it is empty.
  QString DisplayName() const;
  // Copies the values of Source.
  void Assign(const THoliday &Source) { *this = Source; }
  // Month and day agree, and the entry is for every year or for this one.
  bool Matches(const QDate &Date) const;
};

class THolidays {
public:
  THoliday *Add(TDay Day, TMonth Month, TYear Year, const QString &Opis, const QString &Plik, bool Yearly);
  // The indexed entry; GetHoliday, SetHoliday and Delete raise "List index out of bounds (%d)"
  // for an index outside 0 .. Count - 1.
  THoliday *GetHoliday(int Index) const;
  // Copies Value into the entry at Index.
  void SetHoliday(int Index, const THoliday &Value);
  int Count() const { return int(FItems.size()); }
  void Clear() { FItems.clear(); }
  void Delete(int Index);
  // The first entry in index order that matches Date; nullptr when none does.
  THoliday *Find(const QDate &Date) const;

private:
  void CheckIndex(int Index) const;

  std::vector<std::unique_ptr<THoliday>> FItems;
};

// The calendar data of a calendar shape, filed after the values of its base.
struct TCalendarData {
  THolidays Holidays; // holidays and events
  THolidays Imiona;   // name days
  QStringList MonthName, MonthShortName; // January first
  QStringList DayName, DayShortName;     // Sunday first

  THoliday *FindHoliday(const QDate &Date) const { return Holidays.Find(Date); }
  THoliday *FindNameDay(const QDate &Date) const { return Imiona.Find(Date); }

  // New elements "Events", "EImiona", "MonthName", "DayName", "MonthShortName" and
  // "DayShortName" in the shape's element.
  void SaveToXml(TXmlNode &Node) const;
  // Replaces the collections and lists with what the element holds; other elements are ignored.
  void LoadFromXml(const TXmlNode &Node);
};
