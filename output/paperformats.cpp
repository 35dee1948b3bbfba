// The paper-format editor.

#include "output/paperformats.h"

#include "output/outputservices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The order is that of the drop-down list. The table stores the text of a unit and not its
// position, so changing a word here would leave stored rows with a unit the list does not know.
const QStringList UnitNames{QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("inch"), QStringLiteral("pixels")};

// The unit column: a drop-down list of the four units that opens at once.
class TUnitDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget *createEditor(QWidget *Parent, const QStyleOptionViewItem &, const QModelIndex &) const override {
    auto *combo = new QComboBox(Parent);
    combo->setObjectName(QStringLiteral("ComboBox1"));
    combo->addItems(UnitNames);
    // The popup waits for the next turn of the event loop, since the view places and shows the
    // editor only after this method has returned. With combo as the timer's context the call is
    // dropped when the editor is destroyed first.
    QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
    return combo;
  }
  void setEditorData(QWidget *Editor, const QModelIndex &Index) const override {
    auto *combo = static_cast<QComboBox *>(Editor);
    // A unit outside the list, or the empty unit of a new row, gives -1 from indexOf and is shown
    // as the first entry, "mm".
    combo->setCurrentIndex(std::max(0, int(UnitNames.indexOf(Index.data(Qt::EditRole).toString()))));
  }
  void setModelData(QWidget *Editor, QAbstractItemModel *Model, const QModelIndex &Index) const override {
    // Goes through the model's setData, so the chosen unit reaches the database in the same way as
    // a typed cell.
    Model->setData(Index, static_cast<QComboBox *>(Editor)->currentText(), Qt::EditRole);
  }
};

} // namespace

TPaperTableModel::TPaperTableModel(TPaperDatabase &Database, QObject *Parent)
    : QAbstractTableModel(Parent), FDatabase(Database) {
  // Fallback titles; the editor overwrites those for which it has a translation.
  Titles[0] = QStringLiteral("Paper"), Titles[1] = QStringLiteral("Width"), Titles[2] = QStringLiteral("Height");
  Titles[3] = QStringLiteral("Units");
  Reload();
}

// Replaces the cached rows with those of the database. The reset pair tells the views to drop
// their indexes, including the current one, so a selection does not survive it.
void TPaperTableModel::Reload() {
  beginResetModel();
  FRows = FDatabase.Rows();
  endResetModel();
}

// A valid parent is a cell, and cells have no children in a flat table, so both counts answer 0
// for it.
int TPaperTableModel::rowCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : int(FRows.size()); }
int TPaperTableModel::columnCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : 4; }

QVariant TPaperTableModel::data(const QModelIndex &Index, int Role) const {
  // Both roles get the same raw value; other roles (font, alignment, colour) get an empty variant,
  // which leaves the view's defaults in force.
  if (!Index.isValid() || Index.row() >= int(FRows.size()) || (Role != Qt::DisplayRole && Role != Qt::EditRole))
    return QVariant();
  const TPaperRow &r = FRows[size_t(Index.row())];
  switch (Index.column()) {
  case 0:
    return r.Paper;
  case 1:
    return r.Width;
  case 2:
    return r.Height;
  default:
    return r.Units;
  }
}

QVariant TPaperTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < 4) return Titles[Section];
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags TPaperTableModel::flags(const QModelIndex &Index) const {
  return QAbstractTableModel::flags(Index) | Qt::ItemIsEditable;
}

// The change is made on a copy, written to the database and only then put into FRows. If Update
// throws, the cached row and the grid still show the old values.
bool TPaperTableModel::setData(const QModelIndex &Index, const QVariant &Value, int Role) {
  if (!Index.isValid() || Role != Qt::EditRole || Index.row() >= int(FRows.size())) return false;
  TPaperRow r = FRows[size_t(Index.row())];
  switch (Index.column()) {
  case 0:
    // Text is cut to 100 characters here and for the unit, before both the database and the grid
    // get it.
    r.Paper = Value.toString().left(100);
    break;
  case 1:
    r.Width = Value.toDouble();
    break;
  case 2:
    r.Height = Value.toDouble();
    break;
  default:
    r.Units = Value.toString().left(100);
    break;
  }
  FDatabase.Update(r);
  FRows[size_t(Index.row())] = r;
  emit dataChanged(Index, Index);
  return true;
}

// The database row is made first because its RowId has to be in the cached row: DeleteRow finds
// the record by it. With 5 rows present the new one gets index 5, announced as the range 5 to 5
// before it is added.
int TPaperTableModel::AppendRow() {
  TPaperRow r;
  r.RowId = FDatabase.Append(r);
  const int row = int(FRows.size());
  beginInsertRows(QModelIndex(), row, row);
  FRows.push_back(r);
  endInsertRows();
  return row;
}

// The record goes from the database before the cached row goes, so a Delete that throws leaves the
// grid as it was. A row outside the table is ignored.
void TPaperTableModel::DeleteRow(int Row) {
  if (Row < 0 || Row >= int(FRows.size())) return;
  FDatabase.Delete(FRows[size_t(Row)].RowId);
  beginRemoveRows(QModelIndex(), Row, Row);
  FRows.erase(FRows.begin() + Row);
  endRemoveRows();
}

TfrmPaper::TfrmPaper(TOutputServices &Services, TPaperDatabase &Database, QWidget *Parent)
    : QDialog(Parent), FServices(Services) {
  setObjectName(QStringLiteral("frmPaper"));
  const QString caption = FServices.Translate(QStringLiteral("dlgaddformat"));
  setWindowTitle(caption.isEmpty() ? QStringLiteral("Paper") : caption);
  FModel = new TPaperTableModel(Database, this);
  const QString titles[4] = {FServices.Translate(QStringLiteral("dlgname")), FServices.Translate(QStringLiteral("dlgwidth")),
                             FServices.Translate(QStringLiteral("dlgheight")), FServices.Translate(QStringLiteral("dlgunits"))};
  // An empty translation keeps the title the model was built with. This runs before setModel, so
  // the view reads the final titles and no header change has to be signalled.
  for (int i = 0; i < 4; ++i)
    if (!titles[i].isEmpty()) FModel->Titles[i] = titles[i];
  auto *layout = new QVBoxLayout(this);
  sDBGrid1 = new QTableView(this);
  sDBGrid1->setModel(FModel);
  // A view does not own its delegates; the grid is given as parent so that the delegate is
  // destroyed with it.
  sDBGrid1->setItemDelegateForColumn(3, new TUnitDelegate(sDBGrid1));
  // These triggers include the change of the current cell, so moving to a cell already opens its
  // editor. InsertRow relies on it.
  sDBGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
  const int widths[4] = {320, 125, 125, 125};
  for (int i = 0; i < 4; ++i)
    sDBGrid1->setColumnWidth(i, widths[i]);
  layout->addWidget(sDBGrid1);
  auto *navigator = new QHBoxLayout;
  // Makes one navigator button. It captures locals by reference and so may run only inside this
  // constructor, while the handlers passed to it capture the dialog itself and can outlive it.
  auto button = [&](const QString &Text, auto Handler) {
    auto *b = new QToolButton(this);
    b->setText(Text);
    connect(b, &QToolButton::clicked, this, Handler);
    navigator->addWidget(b);
  };
  button(QStringLiteral("+"), [this] { InsertRow(); });
  button(QStringLiteral("-"), [this] { DeleteCurrent(); });
  button(QStringLiteral("Edit"), [this] { sDBGrid1->edit(sDBGrid1->currentIndex()); });
  button(QStringLiteral("Post"), [this] { sDBGrid1->setCurrentIndex(sDBGrid1->currentIndex()); });
  navigator->addStretch(1);
  const QString close = FServices.Translate(QStringLiteral("dlgclose"));
  auto *sBitBtn1 = new QPushButton(close.isEmpty() ? QStringLiteral("Close") : close, this);
  connect(sBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  navigator->addWidget(sBitBtn1);
  layout->addLayout(navigator);
  resize(760, 420);
}

TfrmPaper::~TfrmPaper() = default;

void TfrmPaper::InsertRow() {
  const int row = FModel->AppendRow();
  // Making the name cell of the new row current also opens it for typing, through the grid's edit
  // triggers.
  sDBGrid1->setCurrentIndex(FModel->index(row, 0));
}

void TfrmPaper::DeleteCurrent() {
  // The row is -1 when no cell is current, for instance in an empty table; then no question is
  // asked.
  const int row = sDBGrid1->currentIndex().row();
  if (row < 0) return;
  if (FServices.LocalizedMessageDlg(FServices.Translate(QStringLiteral("deleter")), TMsgDlgType::mtConfirmation,
                                    mbYes | mbNo) == mrYes)
    FModel->DeleteRow(row);
}

// A null Database makes the function open its own for the duration of the call. own is declared
// before form and therefore outlives it, which the form needs because its model holds only a
// reference to the database.
void ShowPaperFormats(TOutputServices &Services, TPaperDatabase *Database) {
  std::unique_ptr<TPaperDatabase> own;
  if (!Database) {
    own = std::make_unique<TPaperDatabase>(Services.DataFolder());
    Database = own.get();
  }
  TfrmPaper form(Services, *Database, Services.MainWindow());
  form.exec();
}
