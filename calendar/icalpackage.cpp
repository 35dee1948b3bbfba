#include "calendar/icalpackage.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>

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
  QString Name;  // upper case
  QString Value; // after the first ":" outside quoted parameter values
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
      Result.Value = Line.mid(I + 1);
      break;
    }
  }
  return Result;
}

// Dates are read only for the start, which places the event; one that cannot be read leaves
// the field empty (an event without a start is skipped), never the whole file refused.
QDateTime DateTimeOrNone(const QString &Text) {
  try {
    return TiCalPackage::ParseDateTime(Text);
  } catch (const EConvertError &) {
    return QDateTime();
  }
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
        if (Event->End.isValid() && Event->Start.isValid() && Event->End < Event->Start)
          Event->End = Event->Start.addMSecs(qint64(0.0002 * 86400000));
        Event = nullptr;
      }
      continue;
    }
    if (!Event || Depth > 0)
      continue;
    const QString &Name = Content.Name;
    if (Name == u"DTSTART") {
      Event->StartText = Value;
      Event->Start = DateTimeOrNone(Value);
    } else if (Name == u"DTEND") {
      Event->EndText = Value;
      Event->End = DateTimeOrNone(Value);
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
      // A list of dates or date-times; the written date of each counts.
      for (const QString &Item : Value.split(u',', Qt::SkipEmptyParts))
        Event->ExDates << Item.trimmed().left(8);
    } else if (Name == u"RDATE") {
      Event->RDates << Value;
    }
  }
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
  return QDateTime(Date, Time);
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
  int Count = 0;      // 0: no COUNT
  QDate Until;        // invalid: no UNTIL
  bool Moves = false; // BY parts that give other days than the start's
  bool Valid = true;
};

TRule ParseRule(const QString &Text, QDate Start) {
  TRule Rule;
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
      Rule.Until = QDate::fromString(Value.left(8), QStringLiteral("yyyyMMdd"));
      Rule.Valid = Rule.Valid && Rule.Until.isValid();
    } else if (Key == u"BYMONTH") {
      // Calendar programs write the start's own month and day into yearly rules.
      Rule.Moves = Rule.Moves || Value != QString::number(Start.month());
    } else if (Key == u"BYMONTHDAY") {
      Rule.Moves = Rule.Moves || Value != QString::number(Start.day());
    } else if (Key.startsWith(u"BY") && Key != u"BYHOUR" && Key != u"BYMINUTE" && Key != u"BYSECOND") {
      Rule.Moves = true;
    }
  }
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

// The days an event covers: up to the day before an end at midnight (DTEND of an all-day
// event is the day after its last), else up to the end's day.
int EventDays(const riCalItem &Event) {
  QDateTime End = Event.End;
  if (!End.isValid() && !Event.Duration.isEmpty())
    End = EndByDuration(Event.Start, Event.Duration);
  if (!End.isValid() || End <= Event.Start)
    return 1;
  QDate Last = End.date();
  if (End.time() == QTime(0, 0))
    Last = Last.addDays(-1);
  return int(std::clamp<qint64>(Event.Start.date().daysTo(Last) + 1, 1, TiCalPackage::MaxEventDays));
}

} // namespace

std::vector<TEventRow> TiCalPackage::HolidayRows(int LastYear, QStringList *FirstDateOnly) const {
  struct TKeyed {
    QString Key;
    TEventRow Row;
  };
  std::vector<TKeyed> Keyed;
  for (const riCalItem &Event : FEvents) {
    if (Event.Summary.isEmpty() || !Event.Start.isValid())
      continue;
    const QDate Start = Event.Start.date();
    const int Days = EventDays(Event);
    auto AddDays = [&](QDate First, bool EveryYear) {
      for (int D = 0; D < Days; ++D) {
        const QDate Date = First.addDays(D);
        TKeyed Item;
        Item.Row.Day = Date.day();
        Item.Row.Month = Date.month();
        Item.Row.Year = Date.year();
        Item.Row.Opis = Event.Summary;
        Item.Row.Plik = QStringLiteral("");
        Item.Row.Oty = !EveryYear;
        Item.Key = Date.toString(QStringLiteral("yyyyMMdd")) + Event.Summary;
        Keyed.push_back(std::move(Item));
      }
    };
    const QString RuleText = Event.Rule.trimmed();
    if (RuleText.isEmpty() && Event.RDates.isEmpty()) {
      AddDays(Start, false);
      continue;
    }
    const TRule Rule = ParseRule(RuleText, Start);
    if (!Event.RDates.isEmpty() || !Rule.Valid || Rule.Freq != u"YEARLY" || Rule.Moves) {
      AddDays(Start, false);
      if (FirstDateOnly)
        *FirstDateOnly << Event.Summary;
      continue;
    }
    if (Rule.Interval == 1 && Rule.Count == 0 && !Rule.Until.isValid() && Event.ExDates.isEmpty()) {
      AddDays(Start, true);
      continue;
    }
    // One occurrence per year of the rule; COUNT counts the occurrences before EXDATE takes
    // any out. The first one is kept also when it lies after LastYear.
    int Produced = 0;
    for (int Year = Start.year(); Year == Start.year() || Year <= LastYear; Year += Rule.Interval) {
      const QDate Date(Year, Start.month(), Start.day());
      if (!Date.isValid())
        continue;
      if (Rule.Until.isValid() && Date > Rule.Until)
        break;
      if (Rule.Count > 0 && ++Produced > Rule.Count)
        break;
      if (!Event.ExDates.contains(Date.toString(QStringLiteral("yyyyMMdd"))))
        AddDays(Date, false);
    }
  }
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const TKeyed &A, const TKeyed &B) {
    return QString::compare(A.Key, B.Key, Qt::CaseInsensitive) < 0;
  });
  std::vector<TEventRow> Rows;
  Rows.reserve(Keyed.size());
  for (TKeyed &Item : Keyed)
    Rows.push_back(std::move(Item.Row));
  return Rows;
}
