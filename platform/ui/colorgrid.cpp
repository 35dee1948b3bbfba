/*
 * Draws a fixed grid of colour cells, tracks the selected one and parses palette files into the
 * hex texts such a grid takes. SetColors pads the list so that every cell has a text, and painting
 * converts the texts to colours on demand. A mouse press goes through CellAt and SetItemIndex to
 * OnChange; calls from code change the selection without firing it.
 */
#include "platform/ui/colorgrid.h"

#include "platform/ui/colorconv.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QString White = QStringLiteral("FFFFFF");

QColor ToQColor(TColor C) {
  const TRGBTriple T = ColorToRGBTriple(C);
  return QColor(T.Red, T.Green, T.Blue);
}
} // namespace

TsColorGrid::TsColorGrid(int Columns, int Rows, QSize Cell, int Margin, QWidget *Parent)
    : QWidget(Parent), FColumns(Columns), FRows(Rows), FCell(Cell), FMargin(Margin) {
  // Margins run between the cells and along both edges: 17 cells of 8 with margin 1 need 17 * 9 +
  // 1 = 154 pixels.
  setFixedSize(Columns * (Cell.width() + Margin) + Margin, Rows * (Cell.height() + Margin) + Margin);
}

void TsColorGrid::SetColors(const QStringList &Colors) {
  FColors = Colors;
  while (FColors.size() < CellCount())
    FColors.append(White);
  FItemIndex = -1;
  update();
}

QString TsColorGrid::CellText(int Index) const {
  return Index >= 0 && Index < FColors.size() ? FColors[Index] : White;
}

// Six characters that are not hexadecimal give white; a text of another length gives black, as
// HexToTColor returns 0 for it.
TColor TsColorGrid::CellColor(int Index) const { return HexToTColor(CellText(Index)).value_or(TColor(0xFFFFFF)); }

void TsColorGrid::SetItemIndex(int Index) {
  FItemIndex = Index >= 0 && Index < CellCount() ? Index : -1;
  update();
}

QRect TsColorGrid::CellRect(int Index) const {
  const int Row = Index / FColumns, Column = Index % FColumns;
  return QRect(Column * (FCell.width() + FMargin) + FMargin, Row * (FCell.height() + FMargin) + FMargin,
               FCell.width(), FCell.height());
}

int TsColorGrid::CellAt(QPoint Point) const {
  for (int i = 0; i < CellCount(); ++i)
    if (CellRect(i).contains(Point)) return i;
  return -1;
}

void TsColorGrid::paintEvent(QPaintEvent *) {
  QPainter Painter(this);
  Painter.fillRect(rect(), palette().window());
  for (int i = 0; i < CellCount(); ++i)
    Painter.fillRect(CellRect(i), ToQColor(CellColor(i)));
  if (FItemIndex >= 0) {
    Painter.setPen(QPen(Qt::black, 1));
    // Puts the frame into the margin around the cell: for a cell at 10 that is 8 wide, the lines
    // fall on 9 and 18.
    Painter.drawRect(CellRect(FItemIndex).adjusted(-1, -1, 0, 0));
  }
}

void TsColorGrid::mousePressEvent(QMouseEvent *Event) {
  const int Cell = CellAt(Event->position().toPoint());
  if (Cell < 0) return;
  // Selected before OnChange, whose handlers read ItemIndex.
  SetItemIndex(Cell);
  if (OnChange) OnChange(this);
}

QStringList ReadPaletteFile(const QString &FileName, int Limit) {
  QStringList Colors;
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return Colors;
  // A palette needs a few kilobytes; what lies beyond the first megabyte is never read.
  const QList<QByteArray> Lines = File.read(1 << 20).split('\n');
  for (const QByteArray &Line : Lines) {
    // Stopping here leaves Colors shorter than Lines, so the removal after the loop does not take
    // a real colour.
    if (Colors.size() >= Limit) break;
    QString Word = QString::fromLatin1(Line);
    while (Word.endsWith(QLatin1Char('\n')) || Word.endsWith(QLatin1Char('\r')))
      Word.chop(1);
    Word = Word.section(QLatin1Char(' '), 0, 0);
    if (Word.endsWith(QLatin1Char('H'), Qt::CaseInsensitive)) Word.chop(1);
    bool Ok = false;
    const uint V = Word.toUInt(&Ok, 16);
    const bool Hex = Ok && !Word.isEmpty() && Word.size() <= 6 && V <= 0xFFFFFF && !Word.startsWith(QLatin1Char('+')) &&
                     !Word.startsWith(QLatin1Char('-'));
    // A rejected line still takes a cell, which keeps later colours in place; short numbers are
    // padded on the left, so "80H" becomes 000080.
    Colors.append(Hex ? QStringLiteral("%1").arg(V, 6, 16, QLatin1Char('0')).toUpper() : White);
  }
  // The empty piece behind a final line break is no line.
  if (!Lines.isEmpty() && Lines.last().trimmed().isEmpty() && Colors.size() == Lines.size()) Colors.removeLast();
  return Colors;
}
