/*
 * Parses semicolon-separated paper formats into rows and fills the paper table with them at
 * start-up.
 */
#include "app/program/papertext.h"

#include "platform/core/inifile.h"

#include <QFile>
#include <QStringList>

std::vector<TPaperRow> ReadPaperText(const QByteArray &Utf8) {
  std::vector<TPaperRow> rows;
  const QStringList lines = QString::fromUtf8(Utf8).split(QLatin1Char('\n'));
  for (int i = 1; i < lines.size(); ++i) {
    const QStringList f = lines[i].split(QLatin1Char(';'));
    // A trailing ";" makes a fifth field, so such a line is skipped.
    if (f.size() != 4) continue;
    TPaperRow row;
    row.Paper = f[0].trimmed();
    // Trimming also removes the carriage return that a Windows line end leaves here.
    row.Units = f[3].trimmed();
    if (row.Paper.isEmpty() || row.Units.isEmpty()) continue;
    if (!TryParseFloat(f[1], row.Width) || !TryParseFloat(f[2], row.Height)) continue;
    rows.push_back(row);
  }
  return rows;
}

std::vector<TPaperRow> ReadPaperTextFile(const QString &FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return ReadPaperText(f.readAll());
}

void ImportPaperText(TPaperDatabase &Paper, const QString &PaperTextFile) {
  // Rows already in the table are never doubled by a later start.
  if (Paper.Count() == 0)
    for (const TPaperRow &row : ReadPaperTextFile(PaperTextFile)) Paper.Append(row);
  Paper.DeleteIncomplete();
}
