// The holiday sets shipped with the program against the public holidays computed here on their
// own: Easter by the Oudin algorithm, the bank holidays of England and Wales by their weekday
// rules, and the substitute days by the general rule (a holiday on a weekend gives the next
// weekday that is no holiday yet).

#include "calendar/holidayfiles.h"

#include <gtest/gtest.h>

#include <QDate>

#include <map>
#include <set>
#include <string>

namespace {

QString EventsFile(const char *Name) {
  return QStringLiteral(ORV_SOURCE_DIR "/resources/events/") + QLatin1StringView(Name);
}

QDate Easter(int Y) {
  const int G = Y % 19, C = Y / 100;
  const int H = (C - C / 4 - (8 * C + 13) / 25 + 19 * G + 15) % 30;
  const int I = H - (H / 28) * (1 - (29 / (H + 1)) * ((21 - G) / 11));
  const int J = (Y + Y / 4 + I + 2 - C + C / 4) % 7;
  const int L = I - J;
  const int Month = 3 + (L + 40) / 44;
  return QDate(Y, Month, L + 28 - 31 * (Month / 4));
}

// The Monday of a month: the first (Nth 1) or the last (Nth -1).
QDate MondayOf(int Y, int M, int Nth) {
  if (Nth > 0) {
    QDate D(Y, M, 1);
    while (D.dayOfWeek() != Qt::Monday)
      D = D.addDays(1);
    return D;
  }
  QDate D(Y, M, QDate(Y, M, 1).daysInMonth());
  while (D.dayOfWeek() != Qt::Monday)
    D = D.addDays(-1);
  return D;
}

using THolidaySet = std::set<std::pair<QDate, QString>>;

// The entries of a set that apply in year Y.
THolidaySet SetOfYear(const std::vector<TEventRow> &Rows, int Y) {
  THolidaySet Result;
  for (const TEventRow &R : Rows)
    if (!R.Oty || R.Year == Y)
      Result.insert({QDate(Y, R.Month, R.Day), R.Opis});
  return Result;
}

bool IsWeekend(QDate D) { return D.dayOfWeek() >= Qt::Saturday; }

THolidaySet England(int Y) {
  THolidaySet Days;
  auto Add = [&](QDate D, const char *Name) { Days.insert({D, QString::fromUtf8(Name)}); };
  auto Taken = [&](QDate D) {
    return std::any_of(Days.begin(), Days.end(), [&](const auto &Entry) { return Entry.first == D; });
  };
  const QDate E = Easter(Y);
  Add(E.addDays(-2), "Good Friday");
  Add(E, "Easter Sunday");
  Add(E.addDays(1), "Easter Monday");
  const std::map<int, std::pair<QDate, const char *>> EarlyMay{{2020, {QDate(2020, 5, 8), "Early May bank holiday (VE day)"}}};
  const std::map<int, QDate> Spring{{2002, QDate(2002, 6, 4)}, {2012, QDate(2012, 6, 4)}, {2022, QDate(2022, 6, 2)}};
  if (EarlyMay.count(Y))
    Add(EarlyMay.at(Y).first, EarlyMay.at(Y).second);
  else
    Add(MondayOf(Y, 5, 1), "Early May bank holiday");
  Add(Spring.count(Y) ? Spring.at(Y) : MondayOf(Y, 5, -1), "Spring bank holiday");
  Add(MondayOf(Y, 8, -1), "Summer bank holiday");
  const std::pair<QDate, const char *> OneOff[] = {
      {QDate(2002, 6, 3), "Queen's Golden Jubilee"},           {QDate(2011, 4, 29), "Royal wedding"},
      {QDate(2012, 6, 5), "Queen's Diamond Jubilee"},          {QDate(2022, 6, 3), "Platinum Jubilee bank holiday"},
      {QDate(2022, 9, 19), "State Funeral of Queen Elizabeth II"}, {QDate(2023, 5, 8), "Coronation of King Charles III"}};
  for (const auto &[D, Name] : OneOff)
    if (D.year() == Y)
      Add(D, Name);
  // The fixed days, each on a weekend followed by its substitute, in this order.
  const std::pair<QDate, const char *> Fixed[] = {
      {QDate(Y, 1, 1), "New Year's Day"}, {QDate(Y, 12, 25), "Christmas Day"}, {QDate(Y, 12, 26), "Boxing Day"}};
  for (const auto &[D, Name] : Fixed)
    Add(D, Name);
  for (const auto &[D, Name] : Fixed) {
    if (!IsWeekend(D))
      continue;
    QDate Sub = D.addDays(1);
    while (IsWeekend(Sub) || Taken(Sub))
      Sub = Sub.addDays(1);
    Add(Sub, (std::string(Name) + " (substitute day)").c_str());
  }
  return Days;
}

THolidaySet Poland(int Y) {
  THolidaySet Days;
  auto Add = [&](QDate D, const char *Name) { Days.insert({D, QString::fromUtf8(Name)}); };
  const QDate E = Easter(Y);
  Add(QDate(Y, 1, 1), "Nowy Rok");
  Add(QDate(Y, 1, 6), "Święto Trzech Króli");
  Add(E, "Wielkanoc");
  Add(E.addDays(1), "Poniedziałek Wielkanocny");
  Add(QDate(Y, 5, 1), "Święto Pracy");
  Add(QDate(Y, 5, 3), "Święto Konstytucji 3 Maja");
  Add(E.addDays(49), "Zielone Świątki");
  Add(E.addDays(60), "Boże Ciało");
  Add(QDate(Y, 8, 15), "Wniebowzięcie Najświętszej Maryi Panny");
  Add(QDate(Y, 11, 1), "Wszystkich Świętych");
  Add(QDate(Y, 11, 11), "Narodowe Święto Niepodległości");
  if (Y >= 2025)
    Add(QDate(Y, 12, 24), "Wigilia Bożego Narodzenia");
  Add(QDate(Y, 12, 25), "Boże Narodzenie (pierwszy dzień)");
  Add(QDate(Y, 12, 26), "Boże Narodzenie (drugi dzień)");
  return Days;
}

std::string Listed(const THolidaySet &Days) {
  std::string Text;
  for (const auto &[D, Name] : Days)
    Text += (D.toString(Qt::ISODate) + u' ' + Name + u'\n').toStdString();
  return Text;
}

} // namespace

TEST(ShippedSets, EasterOfKnownYears) {
  EXPECT_EQ(Easter(2000), QDate(2000, 4, 23));
  EXPECT_EQ(Easter(2019), QDate(2019, 4, 21));
  EXPECT_EQ(Easter(2028), QDate(2028, 4, 16));
  EXPECT_EQ(Easter(2038), QDate(2038, 4, 25)); // the latest date
  EXPECT_EQ(Easter(2285), QDate(2285, 3, 22)); // the earliest date
}

// Every year the calendar settings offer, from 2000 (English) and from 2011, when Epiphany
// became a holiday again (Polish), to 2200.
TEST(ShippedSets, HoldTheirCountrysPublicHolidays) {
  struct TCase {
    const char *File;
    int FirstYear;
    THolidaySet (*Reference)(int);
  } Cases[] = {{"English.evn", 2000, England}, {"Polska.evn", 2011, Poland}};
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.File);
    const std::optional<std::vector<TEventRow>> Rows = ReadSetFile(EventsFile(C.File));
    ASSERT_TRUE(Rows);
    for (int Y = C.FirstYear; Y <= 2200; ++Y) {
      const std::string Expected = Listed(C.Reference(Y)), Shipped = Listed(SetOfYear(*Rows, Y));
      ASSERT_EQ(Shipped, Expected) << Y;
    }
  }
}

TEST(ShippedSets, EnglishBankHolidaysOfSomeYears) {
  const std::optional<std::vector<TEventRow>> Rows = ReadSetFile(EventsFile("English.evn"));
  ASSERT_TRUE(Rows);
  // 2027: Christmas on a Saturday, both substitutes; 2028: New Year's Day on a Saturday,
  // Christmas on a Monday.
  const THolidaySet Y2027 = SetOfYear(*Rows, 2027);
  for (const auto &Day : {std::pair{QDate(2027, 5, 3), "Early May bank holiday"}, {QDate(2027, 5, 31), "Spring bank holiday"},
                          {QDate(2027, 8, 30), "Summer bank holiday"}, {QDate(2027, 12, 27), "Christmas Day (substitute day)"},
                          {QDate(2027, 12, 28), "Boxing Day (substitute day)"}})
    EXPECT_TRUE(Y2027.count({Day.first, QString::fromLatin1(Day.second)})) << Day.second;
  const THolidaySet Y2028 = SetOfYear(*Rows, 2028);
  EXPECT_TRUE(Y2028.count({QDate(2028, 5, 1), QStringLiteral("Early May bank holiday")}));
  EXPECT_TRUE(Y2028.count({QDate(2028, 8, 28), QStringLiteral("Summer bank holiday")}));
  EXPECT_TRUE(Y2028.count({QDate(2028, 1, 3), QStringLiteral("New Year's Day (substitute day)")}));
  EXPECT_EQ(Y2028.size(), 10u);
}
