#pragma once
// Item models over the tables of the events database for the holiday settings dialog:
// TEventTableModel over Holiday or Imiona (columns Day, Month, Year, Opis, Plik, Oty) and
// TLanguageTableModel over Language (19 rows, six name columns). Edits are written through
// at once; Reload rereads a table changed behind the model.

#include "calendar/eventsdatabase.h"

#include <QAbstractTableModel>

#include <functional>

class TEventTableModel : public QAbstractTableModel {
public:
  enum TColumn { ecDay, ecMonth, ecYear, ecOpis, ecPlik, ecOty, ecCount };

  // NewRecordYear gives the year of an inserted row.
  TEventTableModel(TEventsDatabase &Database, TEventTable Table, std::function<int()> NewRecordYear,
                   QObject *Parent = nullptr);

  TEventTable Table() const { return FTable; }
  void Reload();
  // The column heads a person reads, by TColumn; a missing one shows the field's name.
  void SetHeaderTexts(const QStringList &Texts);
  const TEventRow &Row(int Index) const { return FRows.at(size_t(Index)); }

  int rowCount(const QModelIndex &Parent = {}) const override;
  int columnCount(const QModelIndex &Parent = {}) const override;
  QVariant data(const QModelIndex &Index, int Role) const override;
  bool setData(const QModelIndex &Index, const QVariant &Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex &Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  // Appends rows with the new-row values (HolidayTB1NewRecord, ImionaTB1NewRecord).
  bool insertRows(int Row, int Count, const QModelIndex &Parent = {}) override;
  bool removeRows(int Row, int Count, const QModelIndex &Parent = {}) override;

private:
  TEventsDatabase &FDatabase;
  TEventTable FTable;
  std::function<int()> FNewRecordYear;
  std::vector<TEventRow> FRows;
  QStringList FHeaderTexts;
};

class TLanguageTableModel : public QAbstractTableModel {
public:
  explicit TLanguageTableModel(TEventsDatabase &Database, QObject *Parent = nullptr);
  void Reload();

  int rowCount(const QModelIndex &Parent = {}) const override;
  int columnCount(const QModelIndex &Parent = {}) const override;
  QVariant data(const QModelIndex &Index, int Role) const override;
  bool setData(const QModelIndex &Index, const QVariant &Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex &Index) const override;
  // The column heads shown in place of the field names; an empty text keeps the field name.
  void SetHeaderTexts(const QStringList &Texts);
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
  TEventsDatabase &FDatabase;
  std::vector<TLanguageRow> FRows;
  QStringList FHeaderTexts;
};
