#pragma once
// TOptionsManager: binds program variables to keys of the settings file. Each setting is
// registered once with the address of its variable and a type code; the whole list is then
// read or written in one pass. A variable's value at the time of reading is the default of a
// missing key; a value that cannot be read keeps it too.

#include "platform/core/exception.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TMemIniFile;

// Type codes of the bound variables.
enum TOptionType : uint8_t {
  otBoolean = 0,  // bool
  otByte = 1,     // uint8_t
  otWord = 2,     // uint16_t
  otInteger = 3,  // int32_t
  otString = 4,   // QByteArray holding UTF-8
  otSingle = 5,   // float
  otDouble = 6,   // double
  otFont = 9,     // TOptionsFont
  otRect = 10,    // TOptionsRect
  otWideString = 12 // QString
};

// The font of a type 9 setting; Style holds the bold, italic, underline and strike-out bits.
struct TOptionsFont {
  static constexpr uint8_t fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;
  QString Name;
  int32_t Size = 8;
  int32_t Color = 0;
  uint8_t Style = 0;
};

struct TOptionsRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// One registered setting; Data points to the variable, which the item does not own.
struct TOptionsItem {
  QString Key;
  QString Section;
  void *Data = nullptr;
  uint8_t TypeCode = 0;
};

class TOptionsManager {
public:
  TOptionsManager();
  ~TOptionsManager();

  // Appends an item and returns its index. An empty section becomes "Options", an empty key
  // "Option%.4d" of the number of items before it. Raises EOptionsError "Reference is not
  // assigned" without a variable. The type code is checked when the item is read or written.
  int RegisterOption(void *Data, uint8_t TypeCode, const QString &Section, const QString &Key);
  int RegisterBoolean(bool *Data, const QString &Section, const QString &Key);
  int RegisterInteger(int32_t *Data, const QString &Section, const QString &Key);
  int RegisterSingle(float *Data, const QString &Section, const QString &Key);
  int RegisterString(QString *Data, const QString &Section, const QString &Key);

  int Count() const { return int(FItems.size()); }
  // Nil outside 0 .. Count() - 1.
  const TOptionsItem *GetItems(int Index) const;

  // Reads every item in registration order. A missing or unreadable file leaves every variable
  // as it is. Raises EOptionsError "Unknown option type" for an item of another type code.
  void LoadFromFile(const QString &FileName);
  // Keeps what the file holds, writes every item and writes the file back; raises
  // EIniFileError when the file cannot be written (the old file then stays as it was).
  void SaveToFile(const QString &FileName);
  // Saves to the file of the last load (storage kind 0); kind 1 writes nothing.
  void Save();
  int StorageKind() const { return FStorageKind; }
  void SetStorageKind(int Value) { FStorageKind = Value; }
  const QString &FileName() const { return FFileName; }

  void ReadItem(const TMemIniFile &Ini, const TOptionsItem &Item) const;
  void WriteItem(TMemIniFile &Ini, const TOptionsItem &Item) const;

private:
  std::vector<std::unique_ptr<TOptionsItem>> FItems;
  QString FFileName;
  int FStorageKind = 0;
};
