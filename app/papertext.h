#pragma once
// "paper.txt", the paper formats the paper table starts with: a header line, then one format
// per line as "Paper;Width;Height;Units" with blanks trimmed and "," as decimal separator.
// Lines that cannot be read are skipped.

#include <QString>
#include <vector>

struct TPaperRow {
  QString Paper;
  double Width = 0;
  double Height = 0;
  QString Units;
};

std::vector<TPaperRow> ReadPaperText(const QByteArray &Utf8);
std::vector<TPaperRow> ReadPaperTextFile(const QString &FileName);
