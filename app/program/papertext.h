#pragma once
// "paper.txt", the paper formats the paper table starts with: a header line, then one format
// per line as "Paper;Width;Height;Units" with blanks trimmed and "," as decimal separator.
// Lines that cannot be read are skipped.

#include "calendar/paperdatabase.h"

#include <QString>
#include <vector>

std::vector<TPaperRow> ReadPaperText(const QByteArray &Utf8);
std::vector<TPaperRow> ReadPaperTextFile(const QString &FileName);

// The paper table at start-up: an empty table gets the rows of the "paper.txt" file (when there
// is one), then rows without a name, width, height or units are deleted.
void ImportPaperText(TPaperDatabase &Paper, const QString &PaperTextFile);
