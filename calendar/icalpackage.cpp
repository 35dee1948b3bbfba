#include "calendar/icalpackage.h"

#include <QFile>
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

std::vector<TEventRow> TiCalPackage::HolidayRows() const {
  struct TKeyed {
    QString Key;
    TEventRow Row;
  };
  std::vector<TKeyed> Keyed;
  for (const riCalItem &Event : FEvents) {
    if (Event.Summary.isEmpty() || !Event.Start.isValid())
      continue;
    TKeyed Item;
    const QDate Date = Event.Start.date();
    Item.Row.Day = Date.day();
    Item.Row.Month = Date.month();
    Item.Row.Year = Date.year();
    Item.Row.Opis = Event.Summary;
    Item.Row.Plik = QStringLiteral("");
    Item.Row.Oty = !Event.Rule.contains(u"FREQ=YEARLY");
    Item.Key = Date.toString(QStringLiteral("yyyyMMdd")) + Event.Summary;
    Keyed.push_back(std::move(Item));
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
