/*
 * Keeps the process-wide table of raster formats and the base behaviour that formats inherit.
 * Registration fills the table, lookups by extension or class read it, and CreateRaster gives a
 * new instance the flags of its registration, which the base file methods then check. Lookups walk
 * copies from RasterFormats, so the lock is held only while the table is copied or changed.
 */
#include "engine/pictures/raster.h"
#include "platform/core/savefile.h"

#include "platform/gfx/bitmap32.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <mutex>

namespace {
// The registry of raster formats, filled at start-up and emptied at shut-down.
struct TRegistry {
  std::mutex Lock;
  std::vector<TRasterClassHolder> Holders;
};

TRegistry &Registry() {
  // Built on the first call, so registration does not depend on the order in which static objects
  // are set up.
  static TRegistry R;
  return R;
}
} // namespace

bool TdtpRaster::CanRead(QIODevice *) { return true; }

void TdtpRaster::LoadFromFile(const QString &FileName, TBitmap32 *Bitmap, int Page, QSize MaxSize) {
  if (!(FFlags & rfLoadsFromStream)) throw ERasterError(QStringLiteral("Method not implemented"));
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) throw ERasterError(QStringLiteral("Unable to open file \"%1\"").arg(FileName));
  // The zeros say that no physical size or resolution is given, as this method receives neither.
  LoadFromStream(&File, Bitmap, MaxSize, Page, 0, 0, 0);
  // Capped so that a file of 3 GB reports 2147483647 and not a negative count.
  FByteCount = int32_t(std::min<qint64>(File.size(), INT32_MAX));
}

void TdtpRaster::LoadFromStream(QIODevice *, TBitmap32 *, QSize, int, float, float, float) {
  throw ERasterError(QStringLiteral("Loading from stream is not implemented"));
}

void TdtpRaster::SaveToStream(QIODevice *, TBitmap32 *) {
  throw ERasterError(QStringLiteral("Method not implemented"));
}

void TdtpRaster::SaveToFile(const QString &FileName, TBitmap32 *Bitmap) {
  if (!(FFlags & rfSaves)) throw ERasterError(QStringLiteral("Method not implemented"));
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly))
    throw ERasterError(QStringLiteral("Unable to create file \"%1\"").arg(FileName));
  SaveToStream(&File, Bitmap);
  // Taken before the commit, while the file is still open.
  const qint64 Size = File.size();
  if (!CommitSaveFile(File)) throw ERasterError(QStringLiteral("Unable to create file \"%1\"").arg(FileName));
  FByteCount = int32_t(std::min<qint64>(Size, INT32_MAX));
}

void RegisterRasterFormat(const TRasterClass *RasterClass, const QString &Description, const QString &Extensions,
                          uint16_t Flags) {
  TRasterClassHolder H{RasterClass, Description, RasterClass->ClassName, Extensions.toLower(), Flags};
  TRegistry &R = Registry();
  std::lock_guard Guard(R.Lock);
  // Classes are compared by descriptor address, which works because RasterClassOf yields one
  // static descriptor per type. Overwriting in place keeps the class's position and with it its
  // priority in lookups.
  for (TRasterClassHolder &Old : R.Holders)
    if (Old.RasterClass == RasterClass) {
      Old = std::move(H);
      return;
    }
  R.Holders.push_back(std::move(H));
}

void UnregisterRasterFormats() {
  TRegistry &R = Registry();
  std::lock_guard Guard(R.Lock);
  R.Holders.clear();
}

std::vector<TRasterClassHolder> RasterFormats() {
  TRegistry &R = Registry();
  std::lock_guard Guard(R.Lock);
  // Callers may call back into the registry while walking the copy; with the lock still held that
  // would deadlock, as the mutex is not recursive.
  return R.Holders;
}

QString GetRasterFilter() {
  QStringList Parts;
  for (const TRasterClassHolder &H : RasterFormats()) {
    if (!(H.Flags & rfOfferedForSaving)) continue;
    QStringList Masks;
    // A blank inside the registered list (" .png;") would make the mask "* .png", which
    // matches no file; the blanks are trimmed here, the registration keeps its text.
    for (const QString &Entry : H.Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString Trimmed = Entry.trimmed();
      if (!Trimmed.isEmpty()) Masks << QLatin1String("*") + Trimmed;
    }
    const QString Mask = Masks.join(QLatin1Char(';'));
    // A description "JPEG" with ".jpg;.jpeg;" gives "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg". Passing
    // all three values in one call keeps a "%2" inside a description from being replaced.
    Parts << QStringLiteral("%1 (%2)|%3").arg(H.Description, Mask, Mask);
  }
  return Parts.join(QLatin1Char('|'));
}

QString ExtractFileExt(const QString &FileName) {
  const qsizetype Slash = std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
  const qsizetype Dot = FileName.lastIndexOf(QLatin1Char('.'));
  // In "/a.b/file" the dot at 2 lies before the slash at 4, so the result is empty. With neither
  // present both are -1, which is empty too.
  return Dot > Slash ? FileName.mid(Dot) : QString();
}

const TRasterClass *FindRasterClassByExtension(const QString &Extension, uint16_t RequiredFlags) {
  if (Extension.isEmpty()) return nullptr;
  // The closing ";" makes the match end with the entry: ".tif;" is not found in ".tiff;".
  const QString Key = Extension.toLower() + QLatin1Char(';');
  for (const TRasterClassHolder &H : RasterFormats())
    if ((H.Flags & RequiredFlags) == RequiredFlags && H.Extensions.contains(Key)) return H.RasterClass;
  return nullptr;
}

const TRasterClass *FindRasterClassByFileName(const QString &FileName) {
  return FindRasterClassByExtension(ExtractFileExt(FileName));
}

uint16_t GetRasterFlags(const TRasterClass *RasterClass) {
  for (const TRasterClassHolder &H : RasterFormats())
    if (H.RasterClass == RasterClass) return H.Flags;
  return 0;
}

std::unique_ptr<TdtpRaster> CreateRaster(const TRasterClass *RasterClass) {
  std::unique_ptr<TdtpRaster> R = RasterClass->Create();
  // An unregistered class gets flags 0, so the base LoadFromFile and SaveToFile refuse to work for
  // it.
  R->SetFlags(GetRasterFlags(RasterClass));
  return R;
}
