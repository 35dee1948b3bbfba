#pragma once
// TPaperDatabase: the paper database "paper.adb" of the data folder with its one table Paper
// (Paper name, Width, Height, Units "mm", "cm", "inch" or "pixels"). It is made empty; the
// shell fills it from "paper.txt" and the paper-format editor edits it.

#include "platform/db/sqlitedatabase.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct TPaperRow {
  int64_t RowId = 0;
  QString Paper;
  double Width = 0, Height = 0;
  QString Units;
};

class TPaperDatabase {
public:
  // Opens DataFolder + "paper.adb", made empty when missing; a foreign file is set aside.
  explicit TPaperDatabase(const QString &DataFolder);
  ~TPaperDatabase();

  const QString &SetAsideName() const { return FState.SetAsideName; }
  // How the file was found at opening: made, set aside, damaged, empty or read-only.
  const TAppDatabaseState &OpenState() const { return FState; }
  TSqliteDatabase &Database() { return *FDatabase; }

  // Every row in table order.
  std::vector<TPaperRow> Rows();
  // The non-empty names in table order.
  QStringList Names();
  // The first row of that name.
  std::optional<TPaperRow> FindByName(const QString &Name);
  int64_t Append(const TPaperRow &Row);
  void Update(const TPaperRow &Row);
  void Delete(int64_t RowId);
  // Deletes rows without a name, a width, a height or units; returns how many.
  int DeleteIncomplete();
  int64_t Count();

  // Millimetres per unit of a row's Units: "mm" 1, "cm" 10, "inch" 25.4, "pixels" one pixel at
  // 300 dpi; 0 for anything else.
  static double UnitFactor(const QString &Units);

private:
  std::unique_ptr<TSqliteDatabase> FDatabase;
  TAppDatabaseState FState;
};
