/*
 * Builds a grid in which a cell's position stands for its character code, and turns a chosen cell
 * back into that code for the caller. The constructor fills the 256 cells once; SetFontName later
 * changes only the font they are drawn in. A double-click and the Insert button both end in
 * InsertSymbol, which tests the code again before it calls OnInsertSymbol.
 */
#include "platform/ui/symboldialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Cells per row and per column, so that the grid has one cell for each of the 256 codes: code 65
// sits at row 65 / 16 = 4, column 65 % 16 = 1.
constexpr int Side = 16;

// Windows-1252 0x80..0x9F; 0 marks the undefined codes.
constexpr char16_t High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                               0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// U+FFFD needs a test of its own because Qt counts it as printable; isPrint rejects control codes
// such as 10 and the soft hyphen 0xAD.
bool Offered(int Code) {
  const QChar C = TmxSymbolDialog::CodeToChar(Code);
  return C != QChar::ReplacementCharacter && C.isPrint();
}

} // namespace

QChar TmxSymbolDialog::CodeToChar(int Code) {
  if (Code < 0 || Code > 255) return QChar::ReplacementCharacter;
  // Code 0x80 takes High[0], U+20AC; code 0x81 finds 0 in the table and becomes U+FFFD.
  if (Code >= 0x80 && Code < 0xA0) return High[Code - 0x80] ? QChar(High[Code - 0x80]) : QChar::ReplacementCharacter;
  return QChar(char16_t(Code));
}

TmxSymbolDialog::TmxSymbolDialog(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("mxSymbolDlg1"));
  Grid = new QTableWidget(Side, Side, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->horizontalHeader()->hide();
  Grid->verticalHeader()->hide();
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Grid->horizontalHeader()->setDefaultSectionSize(26);
  Grid->verticalHeader()->setDefaultSectionSize(26);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  for (int Code = 0; Code < Side * Side; ++Code) {
    auto *Item = new QTableWidgetItem;
    Item->setTextAlignment(Qt::AlignCenter);
    if (Offered(Code)) {
      Item->setText(QString(CodeToChar(Code)));
      Item->setToolTip(QStringLiteral("%1").arg(Code));
    } else
      Item->setFlags(Qt::NoItemFlags);
    Grid->setItem(Code / Side, Code % Side, Item);
  }
  Grid->setMinimumSize(Side * 26 + 4, Side * 26 + 4);
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int Row, int Column) { InsertSymbol(Row * Side + Column); });

  InsertButton = new QPushButton(tr("Insert"), this);
  InsertButton->setObjectName(QStringLiteral("InsertButton"));
  // With nothing selected this passes -1, which InsertSymbol ignores.
  connect(InsertButton, &QPushButton::clicked, this, [this] { InsertSymbol(SelectedCode()); });
  CloseButton = new QPushButton(tr("OK"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

  auto *Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(InsertButton);
  Buttons->addWidget(CloseButton);
  auto *Layout = new QVBoxLayout(this);
  Layout->addWidget(Grid);
  Layout->addLayout(Buttons);
  setWindowTitle(tr("Insert Symbol"));
}

// The items carry no font of their own, so setting the grid's font changes them all; the size is
// fixed at 12 points.
void TmxSymbolDialog::SetFontName(const QString &Name) {
  FFontName = Name;
  QFont F = Grid->font();
  F.setFamily(Name);
  F.setPointSize(12);
  Grid->setFont(F);
}

int TmxSymbolDialog::SelectedCode() const {
  const QList<QTableWidgetItem *> Chosen = Grid->selectedItems();
  if (Chosen.isEmpty()) return -1;
  return Chosen.first()->row() * Side + Chosen.first()->column();
}

void TmxSymbolDialog::InsertSymbol(int Code) {
  if (Code < 0 || Code >= Side * Side || !Offered(Code)) return;
  if (OnInsertSymbol) OnInsertSymbol(Code);
}
