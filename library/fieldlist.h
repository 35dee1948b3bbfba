#pragma once
// TFieldList: the columns of one table by name, compared case-insensitively. A missing name
// raises EDatabaseError "<table>: Field '<name>' not found".

#include "platform/db/sqlitedatabase.h"

#include <QString>

#include <vector>

struct TFieldInfo {
  QString Name;
  QString Type;
  int Column = 0; // position in the table, from 0
};

class TFieldList {
public:
  // Reads the columns of Table; raises EDatabaseError when the table does not exist.
  TFieldList(TSqliteDatabase &Database, const QString &Table);

  const QString &Table() const { return FTable; }
  int Count() const { return int(FFields.size()); }
  const TFieldInfo &FieldByName(const QString &Name) const;
  bool Contains(const QString &Name) const;

private:
  const TFieldInfo *Find(const QString &Name) const;

  QString FTable;
  std::vector<TFieldInfo> FFields; // sorted by name, case-insensitive
};
