// The lookup of a day's entry and the XML of the calendar data.

#include "calendar/holidays.h"

#include "engine/storage/xmlfactory.h"
#include "platform/xml/nativexml.h"

#include <gtest/gtest.h>

// Both lists are filled through Add, whose last argument ends up in the entry's Yearly field. True
// ties an entry to its own year, while false lets its day and month match in other years too, so
// the entry of 2020 is also found in 2031.
TEST(Holidays, LookupByDayMonthAndYear) {
  TCalendarData data;
  data.Holidays.Add(24, 12, 2020, QStringLiteral("Every year"), {}, false);
  data.Holidays.Add(24, 12, 2021, QStringLiteral("Second"), {}, false);
  data.Holidays.Add(1, 5, 2021, QStringLiteral("Only 2021"), {}, true);
  data.Imiona.Add(24, 12, 2020, QStringLiteral("Adam, Ewa"), {}, false);

  // Turns a missed lookup into "-", so a missing entry shows up as a text mismatch instead of a
  // null dereference.
  auto opis = [](const THoliday *h) { return h ? h->Opis : QStringLiteral("-"); };
  EXPECT_EQ(opis(data.FindHoliday(QDate(2020, 12, 24))), QStringLiteral("Every year"));
  // The lower index wins for the same day.
  EXPECT_EQ(opis(data.FindHoliday(QDate(2031, 12, 24))), QStringLiteral("Every year"));
  EXPECT_EQ(opis(data.FindHoliday(QDate(2021, 5, 1))), QStringLiteral("Only 2021"));
  // The entry of 1 May was added with true for 2021, so the same day a year later finds nothing.
  EXPECT_EQ(opis(data.FindHoliday(QDate(2022, 5, 1))), QStringLiteral("-"));
  EXPECT_EQ(opis(data.FindHoliday(QDate(2020, 12, 25))), QStringLiteral("-"));
  // Holidays and name days are looked up apart.
  EXPECT_EQ(opis(data.FindNameDay(QDate(2025, 12, 24))), QStringLiteral("Adam, Ewa"));
  EXPECT_EQ(data.FindNameDay(QDate(2021, 5, 1)), nullptr);

  // A copy by value: changing its text leaves entry 2 alone, and SetHoliday then overwrites entry
  // 0, which held 24 December. Month 5 below proves that the date fields moved along with the
  // text.
  THoliday copy = *data.Holidays.GetHoliday(2);
  copy.Opis = QStringLiteral("Changed");
  data.Holidays.SetHoliday(0, copy);
  EXPECT_EQ(data.Holidays.GetHoliday(0)->Month, 5);
  EXPECT_EQ(data.Holidays.GetHoliday(0)->DisplayName(), QStringLiteral("THoliday"));
}

TEST(Holidays, CalendarDataRoundTripsThroughXml) {
  TCalendarData data;
  // The line break and the Polish letters must survive both the writer and the parser.
  data.Holidays.Add(6, 1, 2027, QStringLiteral("Trzech Króli\nświęto"), QStringLiteral("/pics/a.jpg"), true);
  data.Holidays.Add(11, 11, 0, QStringLiteral("Niepodległości"), {}, false);
  data.Imiona.Add(1, 1, 2027, QStringLiteral("Mieszka"), {}, false);
  data.MonthName = QStringList{QStringLiteral("Styczeń"), QStringLiteral("Luty")};
  data.MonthShortName = QStringList{QStringLiteral("Sty")};
  // The empty second name must come back as an item of its own, or the lists would differ in
  // length.
  data.DayName = QStringList{QStringLiteral("Niedziela"), QString()};
  data.DayShortName = QStringList{QStringLiteral("Nd")};

  auto xml = CreateXmlDocument(QStringLiteral("TdtpCalendarShape"));
  // A font's month name is another element of the same name inside "Font".
  xml->Root()->NodeNew(QStringLiteral("Font"))->WriteString(QStringLiteral("MonthName"), QStringLiteral("Arial"));
  data.SaveToXml(*xml->Root());
  // Two holidays and one name day were saved, so the name day must not be counted among "Events".
  EXPECT_EQ(xml->Root()->NodesByName(u"Events").size(), 2u);
  // Only the two names directly under the root count; the one inside "Font" does not.
  EXPECT_EQ(xml->Root()->NodesByName(u"MonthName").size(), 2u);

  TNativeXml again;
  again.ReadFromString(xml->WriteToString());
  TCalendarData back;
  // Entries put in beforehand show that loading replaces the contents: the count must be 2, not 3.
  back.Holidays.Add(2, 2, 2022, QStringLiteral("replaced"), {}, false);
  back.MonthName << QStringLiteral("replaced");
  back.LoadFromXml(*again.Root());
  ASSERT_EQ(back.Holidays.Count(), 2);
  const THoliday &h = *back.Holidays.GetHoliday(0);
  EXPECT_EQ(h.Day, 6);
  EXPECT_EQ(h.Month, 1);
  EXPECT_EQ(h.Year, 2027);
  EXPECT_EQ(h.Opis, QStringLiteral("Trzech Króli\nświęto"));
  EXPECT_EQ(h.Plik, QStringLiteral("/pics/a.jpg"));
  EXPECT_TRUE(h.Yearly);
  EXPECT_FALSE(back.Holidays.GetHoliday(1)->Yearly);
  ASSERT_EQ(back.Imiona.Count(), 1);
  EXPECT_EQ(back.Imiona.GetHoliday(0)->Opis, QStringLiteral("Mieszka"));
  EXPECT_EQ(back.MonthName, data.MonthName);
  EXPECT_EQ(back.MonthShortName, data.MonthShortName);
  EXPECT_EQ(back.DayName, data.DayName);
  EXPECT_EQ(back.DayShortName, data.DayShortName);

  // Missing values read as their defaults; values outside a field's range as 0, which
  // matches no day; no elements at all leave the collections empty.
  auto odd = CreateXmlDocument(QStringLiteral("TdtpCalendarShape"));
  // An element without any values still becomes an entry, which is why two are counted below.
  odd->Root()->NodeNew(QStringLiteral("Events"));
  TXmlNode *wide = odd->Root()->NodeNew(QStringLiteral("Events"));
  wide->WriteInteger(QStringLiteral("EDay"), 280); // would wrap to 24 in a byte
  wide->WriteInteger(QStringLiteral("EMonth"), 12);
  back.LoadFromXml(*odd->Root());
  ASSERT_EQ(back.Holidays.Count(), 2);
  EXPECT_EQ(back.Holidays.GetHoliday(0)->Day, 0);
  EXPECT_TRUE(back.Holidays.GetHoliday(0)->Opis.isEmpty());
  EXPECT_FALSE(back.Holidays.GetHoliday(0)->Yearly);
  EXPECT_EQ(back.Holidays.GetHoliday(1)->Day, 0);
  // Had 280 wrapped to 24, this lookup would find the entry, because a missing year flag reads as
  // false and matches in any year.
  EXPECT_EQ(back.FindHoliday(QDate(2027, 12, 24)), nullptr);
  EXPECT_EQ(back.Imiona.Count(), 0);
  EXPECT_TRUE(back.MonthName.isEmpty());
}
