#include "calendar/icalpackage.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// RFC 5545 3.1: a line break followed by one space or tab continues the line. Done on the
// bytes, as a fold may split a multi-byte character.
QByteArray Unfold(QByteArrayView Data) {
  QByteArray Result;
  Result.reserve(Data.size());
  const qsizetype N = Data.size();
  for (qsizetype I = 0; I < N; ++I) {
    const char C = Data[I];
    qsizetype Break = 0;
    if (C == '\r' && I + 1 < N && Data[I + 1] == '\n')
      Break = 2;
    else if (C == '\n')
      Break = 1;
    if (Break && I + Break < N && (Data[I + Break] == ' ' || Data[I + Break] == '\t')) {
      I += Break; // skips the break and the white-space character
      continue;
    }
    Result.append(C);
  }
  return Result;
}

QString DecodeText(QByteArrayView Data) {
  if (auto Encoding = QStringConverter::encodingForData(Data); Encoding && *Encoding != QStringConverter::Utf8) {
    QStringDecoder Decoder(*Encoding);
    return Decoder.decode(Data);
  }
  if (Data.startsWith("\xEF\xBB\xBF"))
    Data = Data.sliced(3);
  return QString::fromUtf8(Data);
}

// RFC 5545 3.3.11: "\\", "\;", "\," and "\n" or "\N".
QString Unescape(const QString &Text) {
  QString Result;
  Result.reserve(Text.size());
  for (qsizetype I = 0; I < Text.size(); ++I) {
    const QChar C = Text[I];
    if (C == u'\\' && I + 1 < Text.size()) {
      const QChar Next = Text[++I];
      Result += (Next == u'n' || Next == u'N') ? QChar(u'\n') : Next;
    } else {
      Result += C;
    }
  }
  return Result;
}

struct TContentLine {
  QString Name;   // upper case
  QString Params; // between the name and the value, with its leading ";"
  QString Value;  // after the first ":" outside quoted parameter values
};

TContentLine SplitLine(const QString &Line) {
  TContentLine Result;
  qsizetype NameEnd = 0;
  while (NameEnd < Line.size() && Line[NameEnd] != u':' && Line[NameEnd] != u';')
    ++NameEnd;
  Result.Name = Line.left(NameEnd).trimmed().toUpper();
  bool Quoted = false;
  for (qsizetype I = NameEnd; I < Line.size(); ++I) {
    if (Line[I] == u'"')
      Quoted = !Quoted;
    else if (Line[I] == u':' && !Quoted) {
      Result.Params = Line.mid(NameEnd, I - NameEnd);
      Result.Value = Line.mid(I + 1);
      break;
    }
  }
  return Result;
}

// The value of parameter Key (upper case) of a line, its quotes taken off; empty without it.
QString ParamValue(const QString &Params, QStringView Key) {
  QStringList Parts;
  QString Part;
  bool Quoted = false;
  for (const QChar C : Params) {
    if (C == u'"')
      Quoted = !Quoted;
    else if (C == u';' && !Quoted)
      Parts << std::exchange(Part, QString());
    else
      Part += C;
  }
  Parts << Part;
  for (const QString &Item : Parts) {
    const qsizetype Eq = Item.indexOf(u'=');
    if (Eq > 0 && QStringView(Item).left(Eq).trimmed().compare(Key, Qt::CaseInsensitive) == 0)
      return Item.mid(Eq + 1).trimmed();
  }
  return {};
}

// A zone id only of the characters of IANA names, without "." parts, so that no TZID can name
// a file outside the zone folder.
bool IsZoneId(const QString &Id) {
  if (Id.isEmpty() || Id.size() > 64 || Id.startsWith(u'/'))
    return false;
  for (const QStringView Part : QStringTokenizer(Id, u'/')) {
    if (Part.isEmpty() || Part.startsWith(u'.'))
      return false;
    for (const QChar C : Part)
      if (!(C.isLetterOrNumber() && C.unicode() < 128) && C != u'_' && C != u'-' && C != u'+')
        return false;
  }
  return true;
}

// The stamps of an event (LAST-MODIFIED, DTSTAMP, CREATED): one that cannot be read leaves its
// field empty, never the whole file refused.
QDateTime DateTimeOrNone(const QString &Text) {
  try {
    return TiCalPackage::ParseDateTime(Text);
  } catch (const EConvertError &) {
    return QDateTime();
  }
}

} // namespace

QTimeZone TiCalPackage::ZoneNamed(const QString &Text) {
  const QString Id = Text.trimmed();
  for (const auto &[Known, Zone] : FZones)
    if (Known == Id)
      return Zone;
  QTimeZone Zone;
  auto Try = [&Zone](const QString &Candidate) {
    if (!Zone.isValid() && IsZoneId(Candidate) && (Candidate.contains(u'/') || Candidate == u"UTC"))
      Zone = QTimeZone(Candidate.toLatin1());
  };
  Try(Id);
  // A Windows zone name ("W. Europe Standard Time").
  if (!Zone.isValid() && Id.size() <= 64) {
    const QByteArray Iana = QTimeZone::windowsIdToDefaultIanaId(Id.toUtf8());
    if (!Iana.isEmpty())
      Zone = QTimeZone(Iana);
  }
  // An IANA name behind a prefix of the writing program ("/mozilla.org/20050126_1/Europe/Warsaw").
  const QStringList Parts = Id.split(u'/', Qt::SkipEmptyParts);
  for (qsizetype N = 3; N >= 2; --N)
    if (Parts.size() > N)
      Try(Parts.mid(Parts.size() - N).join(u'/'));
  if (FZones.size() < 100)
    FZones.emplace_back(Id, Zone);
  return Zone;
}

namespace {

// A date or date-time text with the TZID and VALUE parameters of its line; nullopt when it
// does not read.
std::optional<TiCalTime> TimeOf(const QString &Text, const QTimeZone &TzidZone, bool DateParam) {
  TiCalTime Time;
  try {
    Time.Value = TiCalPackage::ParseDateTime(Text);
  } catch (const EConvertError &) {
    return std::nullopt;
  }
  Time.IsDate = DateParam || !Text.contains(u'T');
  if (!Time.IsDate)
    Time.Zone = Text.trimmed().endsWith(u'Z') ? QTimeZone::utc() : TzidZone;
  return Time;
}

// The instant a wall time of Zone names; inside a clock change's gap one of the two offsets
// around it.
QDateTime UtcOf(const QDateTime &Wall, const QTimeZone &Zone) {
  const int Guess = Zone.offsetFromUtc(Wall);
  const QDateTime Utc = Wall.addSecs(-Guess);
  const int Offset = Zone.offsetFromUtc(Utc);
  return Offset == Guess ? Utc : Wall.addSecs(-Offset);
}

// Time on the wall clock of Zone (in Qt::UTC, as TiCalTime::Value); as written when it is a
// date or either zone is unknown.
QDateTime WallIn(const TiCalTime &Time, const QTimeZone &Zone) {
  if (Time.IsDate || !Time.Zone.isValid() || !Zone.isValid() || Time.Zone == Zone)
    return Time.Value;
  const QDateTime There = UtcOf(Time.Value, Time.Zone).toTimeZone(Zone);
  return QDateTime(There.date(), There.time(), Qt::UTC);
}

} // namespace

TiCalPackage::TiCalPackage(QByteArrayView Data) {
  if (auto Encoding = QStringConverter::encodingForData(Data); Encoding && *Encoding != QStringConverter::Utf8) {
    // A byte-order mark of UTF-16 or UTF-32: decode first, then unfold the text.
    const QString Text = DecodeText(Data);
    ParseEvents(QString::fromUtf8(Unfold(Text.toUtf8())));
  } else {
    ParseEvents(DecodeText(Unfold(Data)));
  }
}

TiCalPackage TiCalPackage::FromFile(const QString &FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EFileNoExists(QStringLiteral("File not Found: ") + FileName);
  return TiCalPackage(File.readAll());
}

void TiCalPackage::ParseEvents(const QString &Text) {
  riCalItem *Event = nullptr;
  int Depth = 0; // components nested inside the current event (VALARM)
  QString CalendarZoneName;
  QString DefinedZone;        // the TZID of the first VTIMEZONE component
  bool OtherZones = false;    // and of another one
  // The zone of a line's TZID (invalid without one), and whether its VALUE says dates.
  auto LineZone = [this](const TContentLine &Content) {
    const QString TzId = ParamValue(Content.Params, u"TZID");
    return TzId.isEmpty() ? QTimeZone() : ZoneNamed(TzId);
  };
  auto LineOfDates = [](const TContentLine &Content) {
    return ParamValue(Content.Params, u"VALUE").compare(u"DATE", Qt::CaseInsensitive) == 0;
  };
  auto ReadTime = [&](const TContentLine &Content, QDateTime &Target, QTimeZone &Zone) {
    const std::optional<TiCalTime> Time = TimeOf(Content.Value.trimmed(), LineZone(Content), LineOfDates(Content));
    Target = Time ? Time->Value : QDateTime();
    Zone = Time ? Time->Zone : QTimeZone();
  };
  for (QStringView LineView : QStringTokenizer(Text, u'\n')) {
    QString Line = LineView.toString();
    if (Line.endsWith(u'\r'))
      Line.chop(1);
    const TContentLine Content = SplitLine(Line);
    const QString Value = Content.Value.trimmed();
    if (Content.Name == u"BEGIN") {
      if (Value.compare(u"VEVENT", Qt::CaseInsensitive) == 0 && !Event) {
        FEvents.emplace_back();
        Event = &FEvents.back();
        Depth = 0;
      } else if (Event) {
        ++Depth;
      }
      continue;
    }
    if (Content.Name == u"END") {
      if (Value.compare(u"VCALENDAR", Qt::CaseInsensitive) == 0)
        break;
      if (!Event)
        continue; // a stray end outside an event
      if (Depth > 0) {
        --Depth;
      } else if (Value.compare(u"VEVENT", Qt::CaseInsensitive) == 0) {
        if (Event->End.isValid() && Event->Start.isValid() && Event->End < Event->Start) {
          Event->End = Event->Start.addMSecs(qint64(0.0002 * 86400000));
          Event->EndZone = Event->StartZone;
        }
        Event = nullptr;
      }
      continue;
    }
    if (!Event) {
      if (Content.Name == u"X-WR-TIMEZONE")
        CalendarZoneName = Value;
      else if (Content.Name == u"TZID" && DefinedZone.isEmpty())
        DefinedZone = Value;
      else if (Content.Name == u"TZID")
        OtherZones = OtherZones || Value != DefinedZone;
      continue;
    }
    if (Depth > 0)
      continue;
    const QString &Name = Content.Name;
    if (Name == u"DTSTART") {
      Event->StartText = Value;
      ReadTime(Content, Event->Start, Event->StartZone);
    } else if (Name == u"DTEND") {
      Event->EndText = Value;
      ReadTime(Content, Event->End, Event->EndZone);
    } else if (Name == u"SUMMARY") {
      Event->Summary = Unescape(Content.Value);
    } else if (Name == u"CLASS") {
      Event->Class = Value;
    } else if (Name == u"DESCRIPTION") {
      Event->Description = Unescape(Content.Value);
    } else if (Name == u"LAST-MODIFIED") {
      Event->LastModifiedText = Value;
      Event->LastModified = DateTimeOrNone(Value);
    } else if (Name == u"UID") {
      Event->UID = Value;
    } else if (Name == u"RRULE") {
      Event->Rule = Value;
    } else if (Name == u"DTSTAMP") {
      Event->StampText = Value;
      Event->Stamp = DateTimeOrNone(Value);
    } else if (Name == u"ORGANIZER") {
      Event->Organizer = Value;
    } else if (Name == u"CREATED") {
      Event->CreatedText = Value;
      Event->Created = DateTimeOrNone(Value);
    } else if (Name == u"LOCATION") {
      Event->Location = Unescape(Content.Value);
    } else if (Name == u"SEQUENCE") {
      Event->Sequence = Value;
    } else if (Name == u"STATUS") {
      Event->Status = Value;
    } else if (Name == u"TRANSP") {
      Event->Transp = Value;
    } else if (Name == u"DURATION") {
      Event->Duration = Value;
    } else if (Name == u"EXDATE") {
      // A list of dates or date-times, all of the line's zone.
      const QTimeZone Zone = LineZone(Content);
      const bool Dates = LineOfDates(Content);
      for (const QString &Item : Value.split(u',', Qt::SkipEmptyParts))
        if (const std::optional<TiCalTime> Time = TimeOf(Item, Zone, Dates); Time && Event->ExDates.size() < 10000)
          Event->ExDates.push_back(*Time);
    } else if (Name == u"RDATE") {
      Event->RDates << Value;
    }
  }
  if (!CalendarZoneName.isEmpty())
    FCalendarZone = ZoneNamed(CalendarZoneName);
  if (!FCalendarZone.isValid() && !DefinedZone.isEmpty() && !OtherZones)
    FCalendarZone = ZoneNamed(DefinedZone);
}

QDateTime TiCalPackage::ParseDateTime(const QString &Text) {
  const QString Trimmed = Text.trimmed();
  const qsizetype T = Trimmed.indexOf(u'T');
  const QString DatePart = T < 0 ? Trimmed : Trimmed.left(T);
  const QDate Date = DatePart.size() == 8 ? QDate::fromString(DatePart, QStringLiteral("yyyyMMdd")) : QDate();
  if (!Date.isValid())
    throw EConvertError(QStringLiteral("'") + Text + QStringLiteral("' is not a valid date"));
  QTime Time(0, 0);
  if (T >= 0) {
    QString TimePart = Trimmed.mid(T + 1);
    if (TimePart.endsWith(u'Z'))
      TimePart.chop(1);
    Time = TimePart.size() == 6 ? QTime::fromString(TimePart, QStringLiteral("HHmmss")) : QTime();
    if (!Time.isValid())
      throw EConvertError(QStringLiteral("'") + Text + QStringLiteral("' is not a valid time"));
  }
  return QDateTime(Date, Time, Qt::UTC);
}

int TiCalPackage::SkippedCount() const {
  return int(std::count_if(FEvents.begin(), FEvents.end(),
                           [](const riCalItem &Event) { return Event.Summary.isEmpty() || !Event.Start.isValid(); }));
}

namespace {

// A repetition rule as far as the table can hold it.
struct TRule {
  QString Freq;
  int Interval = 1;
  int Count = 0;                  // 0: no COUNT
  std::optional<TiCalTime> Until; // nullopt: no UNTIL
  bool Moves = false;             // BY parts that give other days than the start's
  bool Valid = true;
};

TRule ParseRule(const QString &Text, QDate Start) {
  TRule Rule;
  bool ByMonth = false, ByMonthDay = false;
  for (const QString &Part : Text.split(u';', Qt::SkipEmptyParts)) {
    const qsizetype Eq = Part.indexOf(u'=');
    const QString Key = Part.left(Eq).trimmed().toUpper();
    const QString Value = Eq < 0 ? QString() : Part.mid(Eq + 1).trimmed();
    bool Ok = false;
    if (Key == u"FREQ") {
      Rule.Freq = Value.toUpper();
    } else if (Key == u"INTERVAL") {
      Rule.Interval = Value.toInt(&Ok);
      Rule.Valid = Rule.Valid && Ok && Rule.Interval > 0 && Rule.Interval <= 10000;
    } else if (Key == u"COUNT") {
      Rule.Count = Value.toInt(&Ok);
      Rule.Valid = Rule.Valid && Ok && Rule.Count > 0;
    } else if (Key == u"UNTIL") {
      // A date, a floating time (of the event's zone) or a time in UTC.
      Rule.Until = TimeOf(Value, QTimeZone(), false);
      Rule.Valid = Rule.Valid && Rule.Until;
    } else if (Key == u"BYMONTH") {
      // Calendar programs write the start's own month and day into yearly rules.
      ByMonth = true;
      Rule.Moves = Rule.Moves || Value != QString::number(Start.month());
    } else if (Key == u"BYMONTHDAY") {
      ByMonthDay = true;
      Rule.Moves = Rule.Moves || Value != QString::number(Start.day());
    } else if (Key.startsWith(u"BY") && Key != u"BYHOUR" && Key != u"BYMINUTE" && Key != u"BYSECOND") {
      Rule.Moves = true;
    }
  }
  // A yearly BYMONTHDAY without BYMONTH repeats the day in every month.
  Rule.Moves = Rule.Moves || (ByMonthDay && !ByMonth);
  Rule.Valid = Rule.Valid && !Rule.Freq.isEmpty();
  return Rule;
}

// The end of an event given by DURATION ("P2D", "P1W", "PT1H30M"); invalid for anything else.
QDateTime EndByDuration(const QDateTime &Start, const QString &Duration) {
  static const QRegularExpression Pattern(
      QStringLiteral("^\\+?P(?:(\\d{1,6})W)?(?:(\\d{1,6})D)?(?:T(?:(\\d{1,6})H)?(?:(\\d{1,6})M)?(?:(\\d{1,6})S)?)?$"));
  const QRegularExpressionMatch Match = Pattern.match(Duration);
  if (!Match.hasMatch())
    return QDateTime();
  const qint64 Days = Match.captured(1).toLongLong() * 7 + Match.captured(2).toLongLong();
  const qint64 Seconds =
      Match.captured(3).toLongLong() * 3600 + Match.captured(4).toLongLong() * 60 + Match.captured(5).toLongLong();
  return Start.addDays(Days).addSecs(Seconds);
}

// The days an event covers, from its start's day up to the day before an end at midnight
// (DTEND of an all-day event is the day after its last), else up to the end's day, the end
// read on the start's wall clock. Days past MaxEventDays are left out.
struct TEventDays {
  int Days = 1;
  bool Cut = false;
};

TEventDays EventDays(const riCalItem &Event) {
  QDateTime End = WallIn({Event.End, Event.EndZone, false}, Event.StartZone);
  if (!End.isValid() && !Event.Duration.isEmpty())
    End = EndByDuration(Event.Start, Event.Duration);
  if (!End.isValid() || End <= Event.Start)
    return {};
  QDate Last = End.date();
  if (End.time() == QTime(0, 0))
    Last = Last.addDays(-1);
  const qint64 Days = Event.Start.date().daysTo(Last) + 1;
  return {int(std::clamp<qint64>(Days, 1, TiCalPackage::MaxEventDays)), Days > TiCalPackage::MaxEventDays};
}

} // namespace

std::vector<TEventRow> TiCalPackage::HolidayRows(int FirstYear, int LastYear, TiCalImport *Import) const {
  struct TKeyed {
    qint64 Day; // the row's date as a Julian day
    TEventRow Row;
  };
  TiCalImport Result;
  std::vector<TKeyed> Keyed;
  std::vector<TKeyed> Own; // the rows of one event
  for (const riCalItem &Event : FEvents) {
    if (Event.Summary.isEmpty() || !Event.Start.isValid())
      continue;
    Own.clear();
    const QDate Start = Event.Start.date();
    const TEventDays Span = EventDays(Event);
    // EveryYear: one row per day shown in every year; else rows only for the years asked for.
    auto AddDays = [&](QDate First, bool EveryYear) {
      for (int D = 0; D < Span.Days; ++D) {
        const QDate Date = First.addDays(D);
        if (!EveryYear && (Date.year() < FirstYear || Date.year() > LastYear))
          continue;
        TKeyed Item;
        Item.Day = Date.toJulianDay();
        Item.Row.Day = Date.day();
        Item.Row.Month = Date.month();
        Item.Row.Year = Date.year();
        Item.Row.Opis = Event.Summary;
        Item.Row.Plik = QStringLiteral("");
        Item.Row.Oty = !EveryYear;
        Own.push_back(std::move(Item));
      }
    };
    const QString RuleText = Event.Rule.trimmed();
    const TRule Rule = ParseRule(RuleText, Start);
    bool FirstDateOnly = false;
    if (RuleText.isEmpty() && Event.RDates.isEmpty()) {
      AddDays(Start, false);
    } else if (!Event.RDates.isEmpty() || !Rule.Valid || Rule.Freq != u"YEARLY" || Rule.Moves) {
      AddDays(Start, false);
      FirstDateOnly = true;
    } else if (Rule.Interval == 1 && Rule.Count == 0 && !Rule.Until && Event.ExDates.empty() &&
               Start.year() <= FirstYear) {
      AddDays(Start, true);
    } else {
      // One occurrence per year of the rule from its start; COUNT counts the occurrences
      // before EXDATE takes any out, a 29 February of a common year is none. UNTIL and EXDATE
      // are read on the wall clock of the event's zone.
      const QTimeZone Zone = Event.StartZone.isValid() ? Event.StartZone : FCalendarZone;
      std::vector<QDate> Excluded;
      for (const TiCalTime &Time : Event.ExDates)
        Excluded.push_back(WallIn(Time, Zone).date());
      std::sort(Excluded.begin(), Excluded.end());
      const QDateTime Until = Rule.Until ? WallIn(*Rule.Until, Zone) : QDateTime();
      int Year = Start.year();
      // Without a count, the years whose days cannot reach FirstYear are passed over.
      if (Rule.Count == 0 && Year < FirstYear - 1)
        Year += (FirstYear - 1 - Year + Rule.Interval - 1) / Rule.Interval * Rule.Interval;
      int Produced = 0;
      for (; Year <= LastYear; Year += Rule.Interval) {
        const QDate Date(Year, Start.month(), Start.day());
        if (!Date.isValid())
          continue;
        if (Rule.Until &&
            (Rule.Until->IsDate ? Date > Until.date() : QDateTime(Date, Event.Start.time(), Qt::UTC) > Until))
          break;
        if (Rule.Count > 0 && ++Produced > Rule.Count)
          break;
        if (!std::binary_search(Excluded.begin(), Excluded.end(), Date))
          AddDays(Date, false);
      }
    }
    if (Own.empty()) {
      Result.OutsideYears << Event.Summary;
      continue;
    }
    if (Keyed.size() + Own.size() > size_t(MaxRows)) {
      Result.OverLimit << Event.Summary;
      continue;
    }
    if (FirstDateOnly)
      Result.FirstDateOnly << Event.Summary;
    if (Span.Cut)
      Result.CutShort << Event.Summary;
    ++Result.Events;
    std::move(Own.begin(), Own.end(), std::back_inserter(Keyed));
  }
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const TKeyed &A, const TKeyed &B) {
    return A.Day != B.Day ? A.Day < B.Day : QString::compare(A.Row.Opis, B.Row.Opis, Qt::CaseInsensitive) < 0;
  });
  std::vector<TEventRow> Rows;
  Rows.reserve(Keyed.size());
  for (TKeyed &Item : Keyed)
    Rows.push_back(std::move(Item.Row));
  for (QStringList *Names : {&Result.FirstDateOnly, &Result.CutShort, &Result.OutsideYears, &Result.OverLimit})
    Names->removeDuplicates();
  if (Import)
    *Import = std::move(Result);
  return Rows;
}
