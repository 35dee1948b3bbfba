/*
 * Chooses a raster for a file or stream and runs a load or save through it. The setters store what
 * the caller wants; LoadBitmap settles the raster through FindRaster, hands it the stored settings
 * and copies its page count and warning back. A raster once chosen serves later loads and saves
 * until a different extension or file name is set. For loading, a stream that is set takes
 * precedence over the file.
 */
#include "engine/pictures/imagefiler.h"

#include "platform/gfx/bitmap32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

TdtpImageFiler::~TdtpImageFiler() = default;

void TdtpImageFiler::SetExtension(const QString &Extension) {
  if (Extension == FExtension) return;
  FExtension = Extension;
  // The raster was chosen for the old extension, so the next load or save must choose again.
  FRaster.reset();
}

void TdtpImageFiler::SetFileName(const QString &FileName) {
  if (FileName == FFileName) return;
  FFileName = FileName;
  FRaster.reset();
}

bool TdtpImageFiler::CanLoadFromStream() const { return FRaster && FStream && (FRaster->Flags() & rfLoadsFromStream); }

bool TdtpImageFiler::CanSaveToStream() const { return FRaster && FStream && (FRaster->Flags() & rfSaves); }

void TdtpImageFiler::FindRaster() {
  if (FRaster) return;
  // The file name's extension replaces one given by SetExtension, even when it is empty; the
  // choice then falls to the content search below.
  if (!FFileName.isEmpty()) FExtension = ExtractFileExt(FFileName);
  if (!FExtension.isEmpty()) {
    if (const TRasterClass *Class = FindRasterClassByExtension(FExtension)) {
      FRaster = CreateRaster(Class);
      // A class that answers true for nullptr takes any content, so its extension is enough. One
      // that answers false must recognise the data, or the raster is dropped again.
      if (!Class->CanRead(nullptr)) {
        // The class needs to see the content: the filer's stream, else the file.
        QIODevice *Source = nullptr;
        // Declared outside the branches because Source may point to it until the test below is
        // done.
        QFile File;
        if (CanLoadFromStream()) {
          Source = FStream;
        } else if (!FFileName.isEmpty()) {
          File.setFileName(FFileName);
          if (File.open(QIODevice::ReadOnly)) Source = &File;
        }
        if (!Source || !Source->seek(0) || !Class->CanRead(Source)) FRaster.reset();
      }
    }
  }
  // The extension gave no raster or its content test failed. The first class to accept the file
  // wins, so registration order decides between classes that both would.
  if (!FRaster && !FFileName.isEmpty()) {
    QFile File(FFileName);
    if (File.open(QIODevice::ReadOnly))
      for (const TRasterClassHolder &H : RasterFormats()) {
        File.seek(0);
        if (H.RasterClass->CanRead(&File)) {
          FRaster = CreateRaster(H.RasterClass);
          break;
        }
      }
  }
}

void TdtpImageFiler::LoadBitmap(TBitmap32 *Bitmap) {
  if (!Bitmap) throw ERasterError(QStringLiteral("Input bitmap not assigned"));
  FindRaster();
  if (!FRaster) throw ERasterError(QStringLiteral("Unknown raster format \"%1\"").arg(FExtension));
  const QSize Max(FMaxWidth, FMaxHeight);
  FRaster->SetKeepReducedSize(FKeepReducedSize);
  FWarning.clear();
  if (FStream) {
    const qint64 Start = FStream->pos();
    FRaster->LoadFromStream(FStream, Bitmap, Max, FPageIndex, FWidth, FHeight, FDpi);
    // Counts what the load consumed: going from position 100 to 600 gives 500.
    FByteCount = int32_t(std::clamp<qint64>(FStream->pos() - Start, INT32_MIN, INT32_MAX));
  } else if (FRaster->Flags() & rfLoadsFromStream) {
    QFile File(FFileName);
    if (!File.open(QIODevice::ReadOnly))
      throw ERasterError(QStringLiteral("Unable to open file \"%1\"").arg(FFileName));
    FRaster->LoadFromStream(&File, Bitmap, Max, FPageIndex, FWidth, FHeight, FDpi);
    FByteCount = int32_t(std::min<qint64>(File.size(), INT32_MAX));
  } else {
    // Formats that do not load from streams open the file themselves; the physical size and
    // resolution are not passed to them.
    FRaster->LoadFromFile(FFileName, Bitmap, FPageIndex, Max);
    FByteCount = FRaster->ByteCount();
  }
  FPageCount = FRaster->PageCount();
  FWarning = FRaster->Warning();
}

void TdtpImageFiler::SaveBitmap(TBitmap32 *Bitmap) {
  if (!Bitmap) throw ERasterError(QStringLiteral("Input bitmap not assigned"));
  // A raster left by a load is used again, so the bitmap is saved in the format it was read in.
  // The lookup runs only without one.
  if (!FRaster) {
    QString Ext = ExtractFileExt(FFileName);
    if (Ext.isEmpty()) Ext = FExtension;
    const TRasterClass *Class = FindRasterClassByExtension(Ext, rfOfferedForSaving);
    if (!Class) throw ERasterError(QStringLiteral("Cannot save format \"%1\"").arg(Ext));
    FRaster = CreateRaster(Class);
  }
  if (CanSaveToStream()) {
    const qint64 Start = FStream->pos();
    FRaster->SaveToStream(FStream, Bitmap);
    FByteCount = int32_t(std::clamp<qint64>(FStream->size() - Start, INT32_MIN, INT32_MAX));
  } else {
    FRaster->SaveToFile(FFileName, Bitmap);
    FByteCount = int32_t(std::min<qint64>(QFileInfo(FFileName).size(), INT32_MAX));
  }
}

void LoadImage(QIODevice *Stream, const QString &Extension, TBitmap32 *Bitmap, float Dpi, float HeightMm, float WidthMm,
               int Page, QSize MaxSize, bool KeepReducedSize, QString *Warning) {
  TdtpImageFiler Filer;
  Filer.SetKeepReducedSize(KeepReducedSize);
  Filer.SetExtension(Extension);
  Filer.SetStream(Stream);
  Filer.SetWidth(WidthMm);
  Filer.SetHeight(HeightMm);
  Filer.SetDpi(Dpi);
  Filer.SetPageIndex(Page);
  // A size of 800 x 0 has area 0 and leaves 4000 x 4000 in force. The product is taken in 64 bits
  // because 65536 x 65536 does not fit in 32.
  if (int64_t(MaxSize.width()) * MaxSize.height() > 0) Filer.SetMaxSize(MaxSize);
  Filer.LoadBitmap(Bitmap);
  if (Warning) *Warning = Filer.Warning();
}

void SaveImage(const QString &FileName, TBitmap32 *Bitmap) {
  TdtpImageFiler Filer;
  Filer.SetFileName(FileName);
  Filer.SaveBitmap(Bitmap);
}

QString CreateTempFileName() {
  QTemporaryFile File(QDir::tempPath() + QStringLiteral("/~TMPXXXXXX"));
  // The file has to outlast this object, since its presence on disk keeps the returned name taken.
  File.setAutoRemove(false);
  if (!File.open()) throw ERasterError(QStringLiteral("Unable to create temporary file"));
  return File.fileName();
}
