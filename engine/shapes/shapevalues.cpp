/*
 * Turns property values into text and back, and frames integers and byte strings for streams and
 * byte arrays. The readers differ in strictness: the number readers and TextToBoolStrict throw on
 * text they cannot parse, while the flag readers and the other boolean readers ignore what they do
 * not recognise. In the binary half, the sized forms build on the 32-bit ones, whose fixed
 * little-endian order keeps the bytes the same on any host.
 */
#include "engine/shapes/shapevalues.h"

#include "platform/core/exception.h"

#include <QIODevice>
#include <QtEndian>
#include <cmath>

namespace {
const char *const BoolTexts[2] = {"False", "True"};

// A name's index is its bit number, so "Title" at index 3 stands for 8 and reordering changes what
// flags mean. Names are joined without separators, so a new one must not contain another or form
// one across a join.
const char *const ShowOptionNames[] = {"Holidays", "Sundays",  "Saturdays", "Title",    "Year",      "WeekNumbers",
                                       "Trailing", "DaysImie", "LongName",  "Vertical", "Horizontal"};

[[noreturn]] void RaiseTruncated() { throw EInvalidFile(QStringLiteral("Stream read error")); }
} // namespace

QString BoolToText(bool Value) { return QString::fromLatin1(BoolTexts[Value ? 1 : 0]); }

bool TextToBool(const QString &Text) {
  if (Text.isEmpty()) return false;
  QChar c = Text.at(0).toUpper();
  return c == QLatin1Char('T') || c == QLatin1Char('Y');
}

bool TextIsTrue(const QString &Text) { return Text == QLatin1String("True"); }

bool TextToBoolStrict(const QString &Text) {
  const QString t = Text.trimmed();
  if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  // Any nonzero integer counts as true, so "-1" is true; empty text fails here and throws.
  const int v = t.toInt(&ok, 10);
  if (!ok) throw EConvertError(QStringLiteral("\"%1\" is not a valid boolean value").arg(Text));
  return v != 0;
}

QString FloatToText(double Value) {
  // Negative zero also compares equal to 0, so it gives "0" and not "-0".
  if (Value == 0) return QStringLiteral("0");
  return QString::number(Value, 'g', 15);
}

double TextToFloat(const QString &Text) {
  bool ok = false;
  double v = Text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v))
    throw EConvertError(QStringLiteral("\"%1\" is not a valid floating point value").arg(Text));
  return v;
}

int32_t TextToInt(const QString &Text) {
  bool ok = false;
  int v = Text.trimmed().toInt(&ok, 10);
  if (!ok) throw EConvertError(QStringLiteral("\"%1\" is not a valid integer value").arg(Text));
  return v;
}

QString FontStylesToText(TFontStyles Styles) {
  QString s;
  if (Styles & fsBold) s += QLatin1Char('B');
  if (Styles & fsItalic) s += QLatin1Char('I');
  if (Styles & fsUnderline) s += QLatin1Char('U');
  if (Styles & fsStrikeOut) s += QLatin1Char('S');
  return s;
}

// Order, repeats and other characters do not matter: "SB" gives 8 | 1 = 9.
TFontStyles TextToFontStyles(const QString &Text) {
  TFontStyles s = 0;
  if (Text.contains(QLatin1Char('B'))) s |= fsBold;
  if (Text.contains(QLatin1Char('I'))) s |= fsItalic;
  if (Text.contains(QLatin1Char('U'))) s |= fsUnderline;
  if (Text.contains(QLatin1Char('S'))) s |= fsStrikeOut;
  return s;
}

QString ShowOptionsToText(int32_t Flags) {
  QString s;
  // Bits 11 and up have no name and are dropped; 9 gives "HolidaysTitle".
  for (int i = 0; i < int(std::size(ShowOptionNames)); ++i)
    if (Flags & (1 << i)) s += QLatin1String(ShowOptionNames[i]);
  return s;
}

int32_t TextToShowOptions(const QString &Text) {
  int32_t flags = 0;
  for (int i = 0; i < int(std::size(ShowOptionNames)); ++i)
    if (Text.contains(QLatin1String(ShowOptionNames[i]), Qt::CaseSensitive)) flags |= 1 << i;
  return flags;
}

bool SameName(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

void WriteInt32(int32_t Value, QIODevice &Stream) {
  char b[4];
  qToLittleEndian<int32_t>(Value, b);
  Stream.write(b, 4);
}

void AppendInt32(QByteArray &Out, int32_t Value) {
  char b[4];
  qToLittleEndian<int32_t>(Value, b);
  Out.append(b, 4);
}

// The bytes "abc" become 03 00 00 00 61 62 63.
void AppendSized(QByteArray &Out, const QByteArray &Data) {
  AppendInt32(Out, int32_t(Data.size()));
  Out.append(Data);
}

int32_t ReadInt32(QIODevice &Stream) {
  char b[4];
  if (Stream.read(b, 4) != 4) RaiseTruncated();
  return qFromLittleEndian<int32_t>(b);
}

void WriteSizedUtf8(const QByteArray &Utf8, QIODevice &Stream) {
  WriteInt32(int32_t(Utf8.size()), Stream);
  if (!Utf8.isEmpty()) Stream.write(Utf8);
}

QByteArray ReadSizedUtf8(QIODevice &Stream) {
  int32_t n = ReadInt32(Stream);
  // Testing the length before the read keeps a corrupt value from requesting a huge buffer; zero
  // passes and yields an empty array.
  if (n < 0 || n > Stream.bytesAvailable()) RaiseTruncated();
  QByteArray b = Stream.read(n);
  // The device can still deliver less than it reported, for instance on a read error.
  if (b.size() != n) RaiseTruncated();
  return b;
}
