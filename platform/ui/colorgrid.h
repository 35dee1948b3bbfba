#pragma once
// TsColorGrid: a grid of colour cells (the colour dialog's 17 x 17 main palette, the colour
// panel's 8 x 5 palette). Cells hold six-digit hex texts, red first; a click selects one.
// ReadPaletteFile reads a palette file of one colour per line.

#include "platform/gfx/types.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class TsColorGrid : public QWidget {
public:
  TsColorGrid(int Columns, int Rows, QSize Cell, int Margin, QWidget *Parent = nullptr);

  int Columns() const { return FColumns; }
  int Rows() const { return FRows; }
  int CellCount() const { return FColumns * FRows; }
  // One hex text per cell; missing cells are white, extra entries are kept but not shown.
  void SetColors(const QStringList &Colors);
  const QStringList &Colors() const { return FColors; }
  TColor CellColor(int Index) const;
  QString CellText(int Index) const;
  // -1 for none.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Index);
  // The cell under a point of the control; -1 outside every cell.
  int CellAt(QPoint Point) const;
  QRect CellRect(int Index) const;

  // Fired when the user selects a cell.
  std::function<void(TsColorGrid *Sender)> OnChange;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;

private:
  int FColumns, FRows;
  QSize FCell;
  int FMargin;
  QStringList FColors;
  int FItemIndex = -1;
};

// The colours of a palette file, one per line (at most Limit lines are read): the first
// word of each line is a hex number, red first, in either case, with an optional trailing
// "H". A line that is no such number gives white. An unreadable file gives none.
QStringList ReadPaletteFile(const QString &FileName, int Limit);
