/*
 * Moves values between program variables and keys of an ini file. Registration only stores an
 * untyped pointer with its type code, section and key; loading and saving walk that list in order
 * and let the code pick the cast in ReadItem or WriteItem. The variable's present value is passed
 * as the default of each read, so a missing key changes nothing. The variables must outlive every
 * load and save, as the items merely point to them. A load also fixes the file that Save writes
 * later.
 */
#include "app/program/optionsmanager.h"

#include "platform/core/inifile.h"

#include <limits>

namespace {

// Reads in 64 bits and assigns only what fits T: for a uint8_t, 300 leaves the old value standing
// instead of wrapping to 44.
template <class T> void ReadInt(const TMemIniFile &Ini, const TOptionsItem &Item) {
  T &v = *static_cast<T *>(Item.Data);
  const int64_t r = Ini.ReadInt64(Item.Section, Item.Key, int64_t(v));
  if (r >= int64_t(std::numeric_limits<T>::min()) && r <= int64_t(std::numeric_limits<T>::max())) v = T(r);
}

// Changes one bit and keeps the others, so a font's underline and strike-out bits survive a load:
// Style 5 with bit 1 off gives 4.
void SetBit(uint8_t &Style, uint8_t Bit, bool On) { Style = On ? uint8_t(Style | Bit) : uint8_t(Style & ~Bit); }

[[noreturn]] void UnknownType() { throw EOptionsError(QStringLiteral("Unknown option type")); }

} // namespace

TOptionsManager::TOptionsManager() = default;
TOptionsManager::~TOptionsManager() = default;

// TypeCode must describe the real type behind Data, because the later casts rely on it alone. The
// typed wrappers below pair the two correctly.
int TOptionsManager::RegisterOption(void *Data, uint8_t TypeCode, const QString &Section, const QString &Key) {
  if (!Data) throw EOptionsError(QStringLiteral("Reference is not assigned"));
  auto item = std::make_unique<TOptionsItem>();
  item->Data = Data;
  item->TypeCode = TypeCode;
  item->Section = Section.isEmpty() ? QStringLiteral("Options") : Section;
  // Count() is taken before the item is added, so a fourth item without a key becomes
  // "Option0003". Such a key depends on registration order: a new registration placed before it
  // shifts the name, and values saved earlier are no longer found.
  item->Key = Key.isEmpty() ? QStringLiteral("Option%1").arg(Count(), 4, 10, QLatin1Char('0')) : Key;
  FItems.push_back(std::move(item));
  return Count() - 1;
}

int TOptionsManager::RegisterBoolean(bool *Data, const QString &Section, const QString &Key) {
  return RegisterOption(Data, otBoolean, Section, Key);
}
int TOptionsManager::RegisterInteger(int32_t *Data, const QString &Section, const QString &Key) {
  return RegisterOption(Data, otInteger, Section, Key);
}
int TOptionsManager::RegisterSingle(float *Data, const QString &Section, const QString &Key) {
  return RegisterOption(Data, otSingle, Section, Key);
}
// A QString needs otWideString; otString would cast the variable to QByteArray.
int TOptionsManager::RegisterString(QString *Data, const QString &Section, const QString &Key) {
  return RegisterOption(Data, otWideString, Section, Key);
}

const TOptionsItem *TOptionsManager::GetItems(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  // The vector owns the items through pointers, so a returned item stays at its address when later
  // registrations make the vector grow.
  return FItems[size_t(Index)].get();
}

void TOptionsManager::ReadItem(const TMemIniFile &Ini, const TOptionsItem &Item) const {
  const QString &s = Item.Section, &k = Item.Key;
  switch (Item.TypeCode) {
  case otBoolean: {
    bool &v = *static_cast<bool *>(Item.Data);
    v = Ini.ReadBool(s, k, v);
    return;
  }
  case otByte: return ReadInt<uint8_t>(Ini, Item);
  case otWord: return ReadInt<uint16_t>(Ini, Item);
  case otInteger: return ReadInt<int32_t>(Ini, Item);
  case otString: {
    QByteArray &v = *static_cast<QByteArray *>(Item.Data);
    v = Ini.ReadString(s, k, QString::fromUtf8(v)).toUtf8();
    return;
  }
  case otSingle: {
    float &v = *static_cast<float *>(Item.Data);
    const double r = Ini.ReadFloat(s, k, v);
    // Checked as double before narrowing: 1e39 exceeds the float range and is dropped, and NaN
    // fails both comparisons, so the variable keeps its value.
    if (r >= -double(std::numeric_limits<float>::max()) && r <= double(std::numeric_limits<float>::max())) v = float(r);
    return;
  }
  case otDouble: {
    double &v = *static_cast<double *>(Item.Data);
    v = Ini.ReadFloat(s, k, v);
    return;
  }
  // One font spans five keys built from the item's key, such as "Title_Name" and "Title_Size" for
  // "Title". Each falls back on its own, so a partly stored font mixes read and present values.
  case otFont: {
    TOptionsFont &f = *static_cast<TOptionsFont *>(Item.Data);
    f.Name = Ini.ReadString(s, k + QStringLiteral("_Name"), f.Name);
    f.Size = Ini.ReadInteger(s, k + QStringLiteral("_Size"), f.Size);
    f.Color = Ini.ReadInteger(s, k + QStringLiteral("_Color"), f.Color);
    SetBit(f.Style, TOptionsFont::fsBold, Ini.ReadBool(s, k + QStringLiteral("_Bold"), f.Style & TOptionsFont::fsBold));
    SetBit(f.Style, TOptionsFont::fsItalic,
           Ini.ReadBool(s, k + QStringLiteral("_Italic"), f.Style & TOptionsFont::fsItalic));
    return;
  }
  case otRect: {
    TOptionsRect &r = *static_cast<TOptionsRect *>(Item.Data);
    r.Left = Ini.ReadInteger(s, k + QStringLiteral("_Left"), r.Left);
    r.Top = Ini.ReadInteger(s, k + QStringLiteral("_Top"), r.Top);
    r.Right = Ini.ReadInteger(s, k + QStringLiteral("_Right"), r.Right);
    r.Bottom = Ini.ReadInteger(s, k + QStringLiteral("_Bottom"), r.Bottom);
    return;
  }
  case otWideString: {
    QString &v = *static_cast<QString *>(Item.Data);
    v = Ini.ReadString(s, k, v);
    return;
  }
  // The exception ends a load midway: items registered earlier already have their new values.
  default: UnknownType();
  }
}

// Mirrors ReadItem; the casts and key suffixes of both must stay in step, or saved values are not
// found again.
void TOptionsManager::WriteItem(TMemIniFile &Ini, const TOptionsItem &Item) const {
  const QString &s = Item.Section, &k = Item.Key;
  switch (Item.TypeCode) {
  case otBoolean: return Ini.WriteBool(s, k, *static_cast<bool *>(Item.Data));
  case otByte: return Ini.WriteInteger(s, k, *static_cast<uint8_t *>(Item.Data));
  case otWord: return Ini.WriteInteger(s, k, *static_cast<uint16_t *>(Item.Data));
  case otInteger: return Ini.WriteInteger(s, k, *static_cast<int32_t *>(Item.Data));
  case otString: return Ini.WriteString(s, k, QString::fromUtf8(*static_cast<QByteArray *>(Item.Data)));
  case otSingle: return Ini.WriteSingle(s, k, *static_cast<float *>(Item.Data));
  case otDouble: return Ini.WriteFloat(s, k, *static_cast<double *>(Item.Data));
  case otFont: {
    const TOptionsFont &f = *static_cast<TOptionsFont *>(Item.Data);
    Ini.WriteString(s, k + QStringLiteral("_Name"), f.Name);
    Ini.WriteInteger(s, k + QStringLiteral("_Size"), f.Size);
    Ini.WriteInteger(s, k + QStringLiteral("_Color"), f.Color);
    Ini.WriteBool(s, k + QStringLiteral("_Bold"), f.Style & TOptionsFont::fsBold);
    Ini.WriteBool(s, k + QStringLiteral("_Italic"), f.Style & TOptionsFont::fsItalic);
    return;
  }
  case otRect: {
    const TOptionsRect &r = *static_cast<TOptionsRect *>(Item.Data);
    Ini.WriteInteger(s, k + QStringLiteral("_Left"), r.Left);
    Ini.WriteInteger(s, k + QStringLiteral("_Top"), r.Top);
    Ini.WriteInteger(s, k + QStringLiteral("_Right"), r.Right);
    Ini.WriteInteger(s, k + QStringLiteral("_Bottom"), r.Bottom);
    return;
  }
  case otWideString: return Ini.WriteString(s, k, *static_cast<QString *>(Item.Data));
  default: UnknownType();
  }
}

void TOptionsManager::LoadFromFile(const QString &FileName) {
  // The kind returns to 0 with each load, so SetStorageKind(1) has to follow the load to keep Save
  // from writing.
  FStorageKind = 0;
  FFileName = FileName;
  const TMemIniFile ini(FileName);
  for (const auto &item : FItems) ReadItem(ini, *item);
}

// Leaves FFileName alone, so saving under another name does not redirect later calls of Save.
void TOptionsManager::SaveToFile(const QString &FileName) {
  TMemIniFile ini(FileName);
  for (const auto &item : FItems) WriteItem(ini, *item);
  // Reached only when every item was written; an unknown type code throws before it.
  ini.UpdateFile();
}

void TOptionsManager::Save() {
  // Before the first load the name is empty and nothing is written.
  if (FStorageKind == 0 && !FFileName.isEmpty()) SaveToFile(FFileName);
}
