/*
 * Keeps calendar entries in lists that own them, finds the entry for a date and files the calendar
 * data as child elements of an XML node. Access by index passes through CheckIndex, while Find
 * scans from the front, so the order of entries decides which one a date gets. Saving writes
 * entries in that order and loading adds them in element order, which keeps the result of a lookup
 * the same.
 */
#include "calendar/holidays.h"

#include "platform/core/exception.h"
#include "platform/xml/xmlnode.h"

QString THoliday::DisplayName() const { return Name.isEmpty() ? QStringLiteral("THoliday") : Name; }

// With Yearly false, an entry for 29 February matches in leap years only, as other years have no
// such date.
bool THoliday::Matches(const QDate &Date) const {
  return Month == Date.month() && Day == Date.day() && (!Yearly || Year == Date.year());
}

// The list keeps ownership. The returned pointer survives later calls of Add, since growing the
// vector moves only the unique_ptrs, but not Delete of this entry or Clear. Dates are not checked
// for duplicates; the earlier entry wins in Find.
THoliday *THolidays::Add(TDay Day, TMonth Month, TYear Year, const QString &Opis, const QString &Plik, bool Yearly) {
  auto item = std::make_unique<THoliday>();
  item->Day = Day;
  item->Month = Month;
  item->Year = Year;
  item->Opis = Opis;
  item->Plik = Plik;
  item->Yearly = Yearly;
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

void THolidays::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

THoliday *THolidays::GetHoliday(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].get();
}

// Overwrites the existing object, so pointers to the entry stay valid and see the new values, Name
// included.
void THolidays::SetHoliday(int Index, const THoliday &Value) {
  CheckIndex(Index);
  FItems[size_t(Index)]->Assign(Value);
}

// Later entries move down by one, so a loop that deletes while counting upwards would pass over
// the next entry.
void THolidays::Delete(int Index) {
  CheckIndex(Index);
  FItems.erase(FItems.begin() + Index);
}

THoliday *THolidays::Find(const QDate &Date) const {
  for (const auto &h : FItems)
    if (h->Matches(Date)) return h.get();
  return nullptr;
}

namespace {

void WriteEntries(TXmlNode &Node, const QString &Name, const THolidays &Entries) {
  for (int i = 0; i < Entries.Count(); ++i) {
    const THoliday &h = *Entries.GetHoliday(i);
    TXmlNode *e = Node.NodeNew(Name);
    e->WriteInteger(QStringLiteral("EDay"), h.Day);
    e->WriteInteger(QStringLiteral("EMonth"), h.Month);
    e->WriteInteger(QStringLiteral("EYear"), h.Year);
    e->WriteString(QStringLiteral("EOpis"), h.Opis);
    e->WriteString(QStringLiteral("EPlik"), h.Plik);
    e->WriteBool(QStringLiteral("EYearly"), h.Yearly);
  }
}

// A value outside the field's range is read as 0, which matches no date.
int InRange(int Value, int Lo, int Hi) { return Value >= Lo && Value <= Hi ? Value : 0; }

void ReadEntries(const TXmlNode &Node, QStringView Name, THolidays &Entries) {
  Entries.Clear();
  // The range is checked on the int, before the conversion to the field's type. A month of 13
  // becomes 0, but its entry is still added, so the other entries keep their index.
  for (const TXmlNode *e : Node.NodesByName(Name))
    Entries.Add(TDay(InRange(e->ReadInteger(u"EDay", 0), 1, 31)), TMonth(InRange(e->ReadInteger(u"EMonth", 0), 1, 12)),
                TYear(InRange(e->ReadInteger(u"EYear", 0), 0, 65535)), e->ReadString(u"EOpis"),
                e->ReadString(u"EPlik"), e->ReadBool(u"EYearly", false));
}

// A name's place in the list is its meaning, so an empty name gets its element too; leaving it out
// would shift those after it.
void WriteNames(TXmlNode &Node, const QString &Name, const QString &Value, const QStringList &Names) {
  for (const QString &n : Names)
    Node.NodeNew(Name)->WriteString(Value, n);
}

// The list gets as many names as there are elements, which need not be 12 or 7.
void ReadNames(const TXmlNode &Node, QStringView Name, QStringView Value, QStringList &Names) {
  Names.clear();
  for (const TXmlNode *e : Node.NodesByName(Name))
    Names << e->ReadString(Value);
}

} // namespace

// The element and value names must stay the same as in LoadFromXml. Elements already in Node are
// not removed first, so saving twice into one node would double the entries on loading.
void TCalendarData::SaveToXml(TXmlNode &Node) const {
  WriteEntries(Node, QStringLiteral("Events"), Holidays);
  WriteEntries(Node, QStringLiteral("EImiona"), Imiona);
  WriteNames(Node, QStringLiteral("MonthName"), QStringLiteral("MonthN"), MonthName);
  WriteNames(Node, QStringLiteral("DayName"), QStringLiteral("DayN"), DayName);
  WriteNames(Node, QStringLiteral("MonthShortName"), QStringLiteral("MonthShortN"), MonthShortName);
  WriteNames(Node, QStringLiteral("DayShortName"), QStringLiteral("DayShortN"), DayShortName);
}

// A group of elements missing from Node leaves its list empty; earlier names or entries are not
// kept as defaults.
void TCalendarData::LoadFromXml(const TXmlNode &Node) {
  ReadEntries(Node, u"Events", Holidays);
  ReadEntries(Node, u"EImiona", Imiona);
  ReadNames(Node, u"MonthName", u"MonthN", MonthName);
  ReadNames(Node, u"DayName", u"DayN", DayName);
  ReadNames(Node, u"MonthShortName", u"MonthShortN", MonthShortName);
  ReadNames(Node, u"DayShortName", u"DayShortN", DayShortName);
}
