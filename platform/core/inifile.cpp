/*
 * Parses ini text into an ordered list of sections, each an ordered list of entries, and builds
 * the text again from that list. Lines that are not key=value are held whole under an empty key,
 * so lookups must skip empty keys. The typed readers and writers all convert to or from the stored
 * strings, and the writers end in WriteString. Changes stay in memory until UpdateFile is called.
 */
#include "platform/core/inifile.h"

#include "platform/core/savefile.h"

#include <QFile>
#include <QSaveFile>
#include <charconv>
#include <cmath>

namespace {
bool SameName(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }
} // namespace

// Value is left untouched on failure. "1,5" gives 1.5, but "1,234.5" becomes "1.234.5" and is
// refused, so thousands separators are not accepted.
bool TryParseFloat(const QString &Text, double &Value) {
  QString t = Text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  if (t.isEmpty()) return false;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

// to_chars without a precision gives the shortest text that reads back exactly, and ignores the
// locale. T must stay the caller's type: 0.1f gives "0.1" as a float but "0.10000000149011612"
// once widened to double.
template <class T> static QString ShortestText(T Value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof(buf), Value);
  return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString FloatToText(float Value) { return ShortestText(Value); }
QString DoubleToText(double Value) { return ShortestText(Value); }

TMemIniFile::TMemIniFile(const QString &FileName) : FFileName(FileName) {
  if (FileName.isEmpty()) return;
  QFile f(FileName);
  if (f.open(QIODevice::ReadOnly)) SetText(f.readAll());
}

// Replaces all sections. A repeated header starts a second section of the same name instead of
// merging with the first.
void TMemIniFile::SetText(const QByteArray &Utf8) {
  FSections.clear();
  QByteArray bytes = Utf8;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
  TSection *current = nullptr;
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    // Drops the carriage return of a CR LF line end; Text writes a line feed alone.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // A final line feed gives no entry of its own.
    if (i == lines.size() - 1 && line.isEmpty()) break;
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) && t.size() >= 2) {
      FSections.push_back({t.mid(1, t.size() - 2), true, {}});
      // Adding a section may move the vector's storage, so the pointer is taken anew after each
      // push_back.
      current = &FSections.back();
      continue;
    }
    if (!current) {
      FSections.push_back({QString(), false, {}});
      current = &FSections.back();
    }
    const int eq = line.indexOf(QLatin1Char('='));
    // Splits at the first "=", so "a=b=c" is key "a" with value "b=c". A line starting with "=" or
    // ";" is kept whole.
    if (eq > 0 && !t.startsWith(QLatin1Char(';')) && !line.left(eq).trimmed().isEmpty())
      current->Entries.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    else
      current->Entries.push_back({QString(), line});
  }
}

// Spaces around keys and values were trimmed on reading, so "a = 1" comes out as "a=1". The last
// line gets a line feed even if the source had none.
QByteArray TMemIniFile::Text() const {
  QString out;
  for (const TSection &s : FSections) {
    if (s.HasHeader) out += QLatin1Char('[') + s.Name + QStringLiteral("]\n");
    for (const TEntry &e : s.Entries)
      out += e.Key.isEmpty() ? e.Value + QLatin1Char('\n') : e.Key + QLatin1Char('=') + e.Value + QLatin1Char('\n');
  }
  return out.toUtf8();
}

// The first of several sections with the same name wins. Lines before the first header cannot be
// reached by name, not even by an empty one.
const TMemIniFile::TSection *TMemIniFile::FindSection(const QString &Name) const {
  for (const TSection &s : FSections)
    if (s.HasHeader && SameName(s.Name, Name)) return &s;
  return nullptr;
}

// Creates the section at the end when it is missing. The reference holds only until FSections
// changes.
TMemIniFile::TSection &TMemIniFile::SectionFor(const QString &Name) {
  for (TSection &s : FSections)
    if (s.HasHeader && SameName(s.Name, Name)) return s;
  FSections.push_back({Name, true, {}});
  return FSections.back();
}

const TMemIniFile::TEntry *TMemIniFile::FindEntry(const QString &Section, const QString &Key) const {
  const TSection *s = FindSection(Section);
  if (!s) return nullptr;
  for (const TEntry &e : s->Entries)
    if (!e.Key.isEmpty() && SameName(e.Key, Key)) return &e;
  return nullptr;
}

bool TMemIniFile::SectionExists(const QString &Section) const { return FindSection(Section) != nullptr; }

bool TMemIniFile::ValueExists(const QString &Section, const QString &Key) const {
  return FindEntry(Section, Key) != nullptr;
}

QStringList TMemIniFile::ReadSections() const {
  QStringList out;
  for (const TSection &s : FSections)
    if (s.HasHeader) out << s.Name;
  return out;
}

QStringList TMemIniFile::ReadSection(const QString &Section) const {
  QStringList out;
  if (const TSection *s = FindSection(Section))
    for (const TEntry &e : s->Entries)
      if (!e.Key.isEmpty()) out << e.Key;
  return out;
}

// Removes all sections of that name: if a duplicate stayed, later reads would find it in place of
// the first.
void TMemIniFile::EraseSection(const QString &Section) {
  std::erase_if(FSections, [&](const TSection &s) { return s.HasHeader && SameName(s.Name, Section); });
}

// Goes through repeated sections and repeated keys too, so no hidden duplicate takes over the
// deleted value.
void TMemIniFile::DeleteKey(const QString &Section, const QString &Key) {
  for (TSection &s : FSections)
    if (s.HasHeader && SameName(s.Name, Section))
      std::erase_if(s.Entries, [&](const TEntry &e) { return !e.Key.isEmpty() && SameName(e.Key, Key); });
}

QString TMemIniFile::ReadString(const QString &Section, const QString &Key, const QString &Default) const {
  const TEntry *e = FindEntry(Section, Key);
  return e ? e->Value : Default;
}

// Sets the first match, the same entry that FindEntry reads.
void TMemIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value) {
  TSection &s = SectionFor(Section);
  // A value is one line: line breaks would start new entries when the file is read again.
  QString v = Value;
  v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  for (TEntry &e : s.Entries)
    if (!e.Key.isEmpty() && SameName(e.Key, Key)) {
      // The key keeps the spelling it has in the file.
      e.Value = v;
      return;
    }
  // New keys go after the section's last key, before trailing blank lines and comments.
  auto at = s.Entries.end();
  while (at != s.Entries.begin() && std::prev(at)->Key.isEmpty()) --at;
  // In a section without keys the walk back reaches the start, so the key lands right under the
  // header, above any comments.
  s.Entries.insert(at, {Key.trimmed(), v});
}

int64_t TMemIniFile::ReadInt64(const QString &Section, const QString &Key, int64_t Default) const {
  const TEntry *e = FindEntry(Section, Key);
  if (!e) return Default;
  const QString t = e->Value.trimmed();
  bool ok = false;
  int64_t v;
  if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) || t.startsWith(QStringLiteral("-0x"), Qt::CaseInsensitive)) {
    const bool neg = t.startsWith(QLatin1Char('-'));
    // The sign is cut off with the prefix and applied afterwards: "-0x10" parses "10" as 16 and
    // gives -16.
    v = t.mid(neg ? 3 : 2).toLongLong(&ok, 16);
    if (neg) v = -v;
  } else {
    v = t.toLongLong(&ok, 10);
  }
  return ok ? v : Default;
}

// A value outside 32 bits gives Default rather than being clamped or cut: 3000000000 reads as
// Default.
int32_t TMemIniFile::ReadInteger(const QString &Section, const QString &Key, int32_t Default) const {
  const int64_t v = ReadInt64(Section, Key, Default);
  if (v < INT32_MIN || v > INT32_MAX) return Default;
  return int32_t(v);
}

void TMemIniFile::WriteInteger(const QString &Section, const QString &Key, int64_t Value) {
  WriteString(Section, Key, QString::number(Value));
}

// Words such as "true" are not integers and give Default.
bool TMemIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) const {
  return ReadInt64(Section, Key, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString &Section, const QString &Key, bool Value) {
  WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TMemIniFile::ReadFloat(const QString &Section, const QString &Key, double Default) const {
  const TEntry *e = FindEntry(Section, Key);
  double v = Default;
  if (e && TryParseFloat(e->Value, v)) return v;
  return Default;
}

void TMemIniFile::WriteFloat(const QString &Section, const QString &Key, double Value) {
  WriteString(Section, Key, DoubleToText(Value));
}

// Kept apart from WriteFloat because widening to double would write the longer digits of the
// double.
void TMemIniFile::WriteSingle(const QString &Section, const QString &Key, float Value) {
  WriteString(Section, Key, FloatToText(Value));
}

void TMemIniFile::UpdateFile() const {
  QSaveFile f(FFileName);
  const QByteArray bytes = Text();
  // The commit comes last and is skipped once opening or a full write has failed; QSaveFile then
  // discards its temporary file on destruction.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !CommitSaveFile(f))
    throw EIniFileError(QStringLiteral("Cannot write file %1").arg(FFileName));
}
