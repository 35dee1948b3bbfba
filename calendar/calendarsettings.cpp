/*
 * Keeps the calendar's locale and its format settings in step and resolves the first weekday,
 * Sunday being 1.
 */
#include "calendar/calendarsettings.h"

void TCalendarSettings::SetLocale(const QLocale &Locale) {
  FLocale = Locale;
  FFormatSettings = TCalendarFormatSettings::FromLocale(Locale);
}

int TCalendarSettings::EffectiveFirstDay() const {
  // From the locale, Qt's Monday 1 becomes 2 and its Sunday 7 becomes 1.
  if (FirstDay >= 1 && FirstDay <= 7)
    return FirstDay;
  // Qt numbers Monday 1 to Sunday 7.
  return int(FLocale.firstDayOfWeek()) % 7 + 1;
}
