#pragma once
// TfrmPaper: the paper-format editor, a grid over the paper table (name, width, height, unit)
// with insert, delete, edit and post buttons. A cell edit is stored as typed; the unit column
// edits through a drop-down list that opens on the first click; deleting asks once, in the
// program's words, and deletes only on Yes.

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

#include "calendar/paperdatabase.h"

class QTableView;
class QToolButton;
class TOutputServices;

// The paper table as a model: every row of the table, edits written through bound statements.
class TPaperTableModel : public QAbstractTableModel {
public:
  explicit TPaperTableModel(TPaperDatabase &Database, QObject *Parent = nullptr);
  void Reload();
  int rowCount(const QModelIndex &Parent = {}) const override;
  int columnCount(const QModelIndex &Parent = {}) const override;
  QVariant data(const QModelIndex &Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex &Index) const override;
  bool setData(const QModelIndex &Index, const QVariant &Value, int Role) override;
  // Appends an empty row and answers its index.
  int AppendRow();
  void DeleteRow(int Row);
  QString Titles[4];

private:
  TPaperDatabase &FDatabase;
  std::vector<TPaperRow> FRows;
};

class TfrmPaper : public QDialog {
public:
  TfrmPaper(TOutputServices &Services, TPaperDatabase &Database, QWidget *Parent = nullptr);
  ~TfrmPaper() override;
  // The navigator's delete: the question "deleter", the current row deleted on Yes.
  void DeleteCurrent();
  void InsertRow();
  QTableView *sDBGrid1 = nullptr;
  TPaperTableModel &Model() { return *FModel; }

private:
  TOutputServices &FServices;
  TPaperTableModel *FModel = nullptr;
};

// Opens the paper database of the data folder (made when missing) and shows the editor modally.
void ShowPaperFormats(TOutputServices &Services, TPaperDatabase *Database);
