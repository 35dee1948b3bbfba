#pragma once
// TMemIniFile: an ini file held in memory. Section and key names compare without regard to
// case; sections, keys, comments and unknown entries keep their order and are written back as
// they were. The file is UTF-8 (a byte-order mark is skipped). A section name is kept exactly as
// written between the brackets, so "[ ]" is the section " ". UpdateFile writes the whole file
// through a temporary file in the same folder: a failed write leaves the old file as it was.

#include "platform/core/exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

ORV_DECLARE_EXCEPTION(EIniFileError, Exception);

class TMemIniFile {
public:
  // Reads the file; a missing or unreadable file gives an empty ini.
  explicit TMemIniFile(const QString &FileName = QString());

  const QString &FileName() const { return FFileName; }
  void SetText(const QByteArray &Utf8);
  QByteArray Text() const;

  bool SectionExists(const QString &Section) const;
  bool ValueExists(const QString &Section, const QString &Key) const;
  QStringList ReadSections() const;
  QStringList ReadSection(const QString &Section) const;
  void EraseSection(const QString &Section);
  void DeleteKey(const QString &Section, const QString &Key);

  QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
  void WriteString(const QString &Section, const QString &Key, const QString &Value);
  // Decimal, or hexadecimal after "0x"; anything else gives Default.
  int64_t ReadInt64(const QString &Section, const QString &Key, int64_t Default) const;
  int32_t ReadInteger(const QString &Section, const QString &Key, int32_t Default) const;
  void WriteInteger(const QString &Section, const QString &Key, int64_t Value);
  // Written 1 or 0; any integer other than 0 reads as true.
  bool ReadBool(const QString &Section, const QString &Key, bool Default) const;
  void WriteBool(const QString &Section, const QString &Key, bool Value);
  // Read with "." or "," as decimal separator; written with "." in the shortest form that
  // reads back to the same value of that width.
  double ReadFloat(const QString &Section, const QString &Key, double Default) const;
  void WriteFloat(const QString &Section, const QString &Key, double Value);
  void WriteSingle(const QString &Section, const QString &Key, float Value);

  // Raises EIniFileError "Cannot write file <name>" when the file cannot be written.
  void UpdateFile() const;

private:
  struct TEntry {
    QString Key;   // empty for a line that is not "key=value"
    QString Value; // the value, or the whole line for other lines
  };
  struct TSection {
    QString Name;
    bool HasHeader = true; // lines before the first header have none
    std::vector<TEntry> Entries;
  };

  QString FFileName;
  std::vector<TSection> FSections;

  const TSection *FindSection(const QString &Name) const;
  TSection &SectionFor(const QString &Name);
  const TEntry *FindEntry(const QString &Section, const QString &Key) const;
};

// Parses a number with "." or "," as decimal separator; false when the text is not one.
bool TryParseFloat(const QString &Text, double &Value);
// The shortest text with "." that reads back to Value as a float (or double).
QString FloatToText(float Value);
QString DoubleToText(double Value);
