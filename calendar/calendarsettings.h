#pragma once
// TCalendarSettings: the calendar choices of the program (year, month, first weekday, names
// language, holiday and name-day sets) as the calendar dialogs and the fill read and write
// them. The shell owns one for the whole run and keeps FirstDay, HolidaySet, Language and
// NameDaySet in its settings file (section "ViewCalendar").

#include "calendar/eventsdatabase.h"

#include <QDate>
#include <QLocale>
#include <QString>

class TCalendarSettings {
public:
  TCalendarSettings() : NewRecordYear(QDate::currentDate().year()) {}

  // 1..7 with 1 Sunday; any other value (the settings default 0) means the first weekday of
  // the calendar language (EffectiveFirstDay).
  int FirstDay = 0;
  QString NameDaySet;
  QString HolidaySet;
  // The text of the chosen item of the dialog's language list; empty, the item of Locale().
  QString Language;
  bool HolidaysEditedInProject = false;
  // By TEventTable: the table holds what the person imported or typed for this project rather
  // than a set as its file holds it; calendars filled from the tables then keep their entries
  // as edited in the project. Cleared when a set is loaded into the table.
  bool TableEditedInProject[2] = {false, false};
  bool TablesEditedInProject() const { return TableEditedInProject[0] || TableEditedInProject[1]; }
  int MonthIndex = 0;
  int NewRecordYear;
  int Year = 0;
  // The year the next showing of the calendar settings dialog proposes in place of Year, 0 for
  // none: a project begun from a template proposes the year chosen before, not the template's.
  int ProposedYear = 0;
  int YearShift = 0;
  bool ManyCalendars = false;
  bool Cancelled = false;
  QString SavedNameDaySet, SavedHolidaySet;
  // The names-language choice of the holiday settings dialog; not stored, each run starts
  // with the calendar language.
  TNamesLanguage NamesLanguage = nlLocal;

  // The calendar language and its month and weekday names.
  const QLocale &Locale() const { return FLocale; }
  const TCalendarFormatSettings &FormatSettings() const { return FFormatSettings; }
  void SetLocale(const QLocale &Locale);
  // The calendar language a project names: its locale, Language empty until the calendar
  // settings dialog shows the item of that locale.
  void SetProjectLanguage(const QLocale &Locale) {
    Language.clear();
    SetLocale(Locale);
  }

  // FirstDay when it is 1..7, else the locale's first weekday (1 Sunday).
  int EffectiveFirstDay() const;

private:
  QLocale FLocale = QLocale::system();
  TCalendarFormatSettings FFormatSettings = TCalendarFormatSettings::FromLocale(QLocale::system());
};
