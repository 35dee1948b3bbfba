/*
 * Loads one table's columns, sorts them by name ignoring case, and finds a name by binary search,
 * which works only while Find compares exactly as the constructor's sort does.
 */
#include "library/fieldlist.h"

#include <algorithm>

TFieldList::TFieldList(TSqliteDatabase &Database, const QString &Table) : FTable(Table) {
  auto Query = Database.Prepare(QStringLiteral("SELECT cid, name, type FROM pragma_table_info(?1)"));
  Query.Bind(1, Table);
  while (Query.Step())
    FFields.push_back({Query.ColumnText(1), Query.ColumnText(2), int(Query.ColumnInt64(0))});
  // SQLite answers an unknown table with no rows instead of an error.
  if (FFields.empty())
    throw EDatabaseError(QStringLiteral("Table '") + Table + QStringLiteral("' not found"));
  std::sort(FFields.begin(), FFields.end(), [](const TFieldInfo &A, const TFieldInfo &B) {
    return QString::compare(A.Name, B.Name, Qt::CaseInsensitive) < 0;
  });
}

const TFieldInfo *TFieldList::Find(const QString &Name) const {
  const auto It = std::lower_bound(FFields.begin(), FFields.end(), Name, [](const TFieldInfo &A, const QString &B) {
    return QString::compare(A.Name, B, Qt::CaseInsensitive) < 0;
  });
  // lower_bound stops at the first name not below the one sought: among id and name, "key" lands
  // on name and must be rejected.
  if (It == FFields.end() || QString::compare(It->Name, Name, Qt::CaseInsensitive) != 0)
    return nullptr;
  return &*It;
}

bool TFieldList::Contains(const QString &Name) const { return Find(Name) != nullptr; }

const TFieldInfo &TFieldList::FieldByName(const QString &Name) const {
  if (const TFieldInfo *Field = Find(Name))
    return *Field;
  throw EDatabaseError(FTable + QStringLiteral(": Field '") + Name + QStringLiteral("' not found"));
}
