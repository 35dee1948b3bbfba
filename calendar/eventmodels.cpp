/*
 * Keeps an in-memory copy of database rows for Qt views and writes accepted edits through to the
 * database. Reload fills the copy inside a model reset, data and headerData read from memory
 * alone, and setData stores a changed row before it touches the copy, so a database call that
 * throws leaves the copy as it was. Event rows are found again in storage by their RowId, language
 * rows by their position. The models hold the database by reference, so it must outlive them.
 */
#include "calendar/eventmodels.h"

namespace {

// Kept in the order of TEventTableModel::TColumn, because headerData indexes it with the section
// number.
const char *const EventColumns[] = {"Day", "Month", "Year", "Opis", "Plik", "Oty"};
// Long and short names alternate, matching the Column / 2 and Column % 2 arithmetic of
// TLanguageTableModel.
const char *const LanguageColumns[] = {"Local", "LocalShort", "English", "EnglishShort", "Custom", "CustomShort"};

// The head of column Section: its text when one is given, else the field's name.
QString HeaderText(const QStringList &Texts, int Section, const char *Field) {
  // The size test comes first, so a list shorter than the table falls back to field names for its
  // missing tail. Both callers have already refused a negative Section.
  return Section < Texts.size() && !Texts[Section].isEmpty() ? Texts[Section] : QString::fromLatin1(Field);
}

} // namespace

TEventTableModel::TEventTableModel(TEventsDatabase &Database, TEventTable Table, std::function<int()> NewRecordYear,
                                   QObject *Parent)
    : QAbstractTableModel(Parent), FDatabase(Database), FTable(Table), FNewRecordYear(std::move(NewRecordYear)) {
  Reload();
}

void TEventTableModel::Reload() {
  // The reset makes views drop their indexes and selection, since the reread rows may differ in
  // number and order.
  beginResetModel();
  FRows = FDatabase.Rows(FTable);
  endResetModel();
}

// A flat table has no children, so any valid parent reports zero rows; the same holds for columns.
int TEventTableModel::rowCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : int(FRows.size()); }

int TEventTableModel::columnCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : ecCount; }

QVariant TEventTableModel::data(const QModelIndex &Index, int Role) const {
  if (!Index.isValid() || Index.row() >= int(FRows.size()))
    return {};
  const TEventRow &R = FRows[size_t(Index.row())];
  // Oty answers only the check state and edit roles. The display role gets nothing, so no text
  // appears beside the check box.
  if (Index.column() == ecOty) {
    if (Role == Qt::CheckStateRole)
      return R.Oty ? Qt::Checked : Qt::Unchecked;
    if (Role == Qt::EditRole)
      return R.Oty;
    return {};
  }
  if (Role != Qt::DisplayRole && Role != Qt::EditRole)
    return {};
  switch (Index.column()) {
  case ecDay:
    return R.Day;
  case ecMonth:
    return R.Month;
  case ecYear:
    return R.Year;
  case ecOpis:
    return R.Opis;
  case ecPlik:
    return R.Plik;
  default:
    return {};
  }
}

bool TEventTableModel::setData(const QModelIndex &Index, const QVariant &Value, int Role) {
  if (!Index.isValid() || Index.row() >= int(FRows.size()))
    return false;
  TEventRow R = FRows[size_t(Index.row())];
  switch (Index.column()) {
  case ecDay:
  case ecMonth:
  case ecYear: {
    bool Ok = false;
    // Going through text accepts both numbers and typed input: " 24 " gives 24, while "3.5" or an
    // empty text is refused with nothing stored.
    const int N = Value.toString().trimmed().toInt(&Ok);
    if (!Ok)
      return false;
    (Index.column() == ecDay ? R.Day : Index.column() == ecMonth ? R.Month : R.Year) = N;
    break;
  }
  case ecOpis:
    R.Opis = Value.toString();
    break;
  case ecPlik:
    R.Plik = Value.toString();
    break;
  case ecOty:
    // A check box sends a Qt::CheckState, where Checked is 2 and Unchecked 0; other roles carry a
    // plain bool.
    R.Oty = Role == Qt::CheckStateRole ? Value.toInt() == Qt::Checked : Value.toBool();
    break;
  default:
    return false;
  }
  // An unchanged value counts as success without a write or signal. Qt treats null and empty
  // strings as equal, so an empty text typed over a null one leaves the null in place.
  if (R == FRows[size_t(Index.row())])
    return true;
  FDatabase.Update(FTable, R);
  FRows[size_t(Index.row())] = R;
  emit dataChanged(Index, Index);
  return true;
}

Qt::ItemFlags TEventTableModel::flags(const QModelIndex &Index) const {
  Qt::ItemFlags Flags = QAbstractTableModel::flags(Index);
  // Checkable but not editable, so views toggle the box instead of opening an editor.
  if (Index.column() == ecOty)
    return Flags | Qt::ItemIsUserCheckable;
  return Flags | Qt::ItemIsEditable;
}

void TEventTableModel::SetHeaderTexts(const QStringList &Texts) {
  FHeaderTexts = Texts;
  emit headerDataChanged(Qt::Horizontal, 0, ecCount - 1);
}

QVariant TEventTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal && Section >= 0 && Section < ecCount)
    return HeaderText(FHeaderTexts, Section, EventColumns[Section]);
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

bool TEventTableModel::insertRows(int Row, int Count, const QModelIndex &Parent) {
  if (Parent.isValid() || Count <= 0)
    return false;
  // Rows live in table order, so new ones go to the end whatever Row says.
  Q_UNUSED(Row);
  // With 5 rows present and Count 2, the announced range is 5 to 6.
  const int First = int(FRows.size());
  beginInsertRows({}, First, First + Count - 1);
  for (int I = 0; I < Count; ++I) {
    TEventRow New = TEventsDatabase::NewRecord(FNewRecordYear ? FNewRecordYear() : 0);
    // The id from Append must be kept in the copy, because Update and Delete find the stored row
    // by it.
    New.RowId = FDatabase.Append(FTable, New);
    FRows.push_back(New);
  }
  endInsertRows();
  return true;
}

bool TEventTableModel::removeRows(int Row, int Count, const QModelIndex &Parent) {
  if (Parent.isValid() || Row < 0 || Count <= 0 || Row + Count > int(FRows.size()))
    return false;
  beginRemoveRows({}, Row, Row + Count - 1);
  // Stored rows go first, while FRows still holds their ids; the remaining rows keep their ids, so
  // the rest of the copy stays valid.
  for (int I = Row; I < Row + Count; ++I)
    FDatabase.Delete(FTable, FRows[size_t(I)].RowId);
  FRows.erase(FRows.begin() + Row, FRows.begin() + Row + Count);
  endRemoveRows();
  return true;
}

TLanguageTableModel::TLanguageTableModel(TEventsDatabase &Database, QObject *Parent)
    : QAbstractTableModel(Parent), FDatabase(Database) {
  Reload();
}

void TLanguageTableModel::Reload() {
  beginResetModel();
  // LanguageRows pads or cuts to 19 rows, so a model row number is also the month or weekday
  // position.
  FRows = FDatabase.LanguageRows();
  endResetModel();
}

int TLanguageTableModel::rowCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : int(FRows.size()); }

int TLanguageTableModel::columnCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : 6; }

QVariant TLanguageTableModel::data(const QModelIndex &Index, int Role) const {
  if (!Index.isValid() || Index.row() >= int(FRows.size()) || (Role != Qt::DisplayRole && Role != Qt::EditRole))
    return {};
  const TLanguageRow &R = FRows[size_t(Index.row())];
  // Column 3 gives pair 1 and is odd, so it shows Short[1], the EnglishShort field.
  const int Pair = Index.column() / 2;
  return Index.column() % 2 == 0 ? R.Long[Pair] : R.Short[Pair];
}

bool TLanguageTableModel::setData(const QModelIndex &Index, const QVariant &Value, int Role) {
  if (!Index.isValid() || Index.row() >= int(FRows.size()) || Role != Qt::EditRole)
    return false;
  TLanguageRow R = FRows[size_t(Index.row())];
  const int Pair = Index.column() / 2;
  (Index.column() % 2 == 0 ? R.Long[Pair] : R.Short[Pair]) = Value.toString();
  // The row number serves as the key here: row 0 is January and row 12 is Sunday.
  FDatabase.SetLanguageRow(Index.row(), R);
  FRows[size_t(Index.row())] = R;
  emit dataChanged(Index, Index);
  return true;
}

Qt::ItemFlags TLanguageTableModel::flags(const QModelIndex &Index) const {
  return QAbstractTableModel::flags(Index) | Qt::ItemIsEditable;
}

void TLanguageTableModel::SetHeaderTexts(const QStringList &Texts) {
  FHeaderTexts = Texts;
  emit headerDataChanged(Qt::Horizontal, 0, 5);
}

QVariant TLanguageTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal && Section >= 0 && Section < 6)
    return HeaderText(FHeaderTexts, Section, LanguageColumns[Section]);
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}
