#pragma once
// The image filer: picks a raster format by extension or by content and loads or saves a
// 32-bit bitmap with it, passing the physical size, resolution, page and maximum size the
// caller wants, and reporting how many bytes were read or written.

#include "engine/pictures/raster.h"

#include <QSize>
#include <QString>
#include <memory>

class QIODevice;
class TBitmap32;

class TdtpImageFiler {
public:
  TdtpImageFiler() = default;
  ~TdtpImageFiler();
  TdtpImageFiler(const TdtpImageFiler &) = delete;
  TdtpImageFiler &operator=(const TdtpImageFiler &) = delete;

  // Setting a different extension or file name drops the chosen raster.
  const QString &Extension() const { return FExtension; }
  void SetExtension(const QString &Extension);
  const QString &FileName() const { return FFileName; }
  void SetFileName(const QString &FileName);

  // Physical size in millimetres and resolution in dpi; 0 = not given.
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  float Dpi() const { return FDpi; }
  void SetWidth(float Value) { FWidth = Value; }
  void SetHeight(float Value) { FHeight = Value; }
  void SetDpi(float Value) { FDpi = Value; }
  // Maximum size in pixels for formats that honour it; 4000 x 4000 in a new filer.
  QSize MaxSize() const { return QSize(FMaxWidth, FMaxHeight); }
  void SetMaxSize(QSize Size) { FMaxWidth = Size.width(), FMaxHeight = Size.height(); }
  int32_t PageIndex() const { return FPageIndex; }
  void SetPageIndex(int32_t Page) { FPageIndex = Page; }
  // Loads for showing: the raster may keep a reduced decode larger than asked (see
  // TdtpRaster::KeepReducedSize); false in a new filer.
  bool KeepReducedSize() const { return FKeepReducedSize; }
  void SetKeepReducedSize(bool Value) { FKeepReducedSize = Value; }
  // Page count of the last load (copied from the raster).
  int32_t PageCount() const { return FPageCount; }
  // The stream to read or write instead of the file; not owned.
  QIODevice *Stream() const { return FStream; }
  void SetStream(QIODevice *Stream) { FStream = Stream; }
  // The last load's warning of a picture decoded only in part (TdtpRaster::Warning).
  const QString &Warning() const { return FWarning; }
  // Bytes read or written by the last operation.
  int32_t ByteCount() const { return FByteCount; }
  // The chosen raster, owned by the filer; nullptr before a format was chosen.
  TdtpRaster *Raster() const { return FRaster.get(); }

  // A raster is chosen, a stream is set and the raster loads from streams.
  bool CanLoadFromStream() const;
  // A raster is chosen, a stream is set and the raster saves.
  bool CanSaveToStream() const;

  // Loads into Bitmap; raises ERasterError ("Input bitmap not assigned", "Unknown raster
  // format "%s"", and the format's own errors).
  void LoadBitmap(TBitmap32 *Bitmap);
  // Saves Bitmap; raises ERasterError ("Input bitmap not assigned", "Cannot save format
  // "%s"", and the format's own errors).
  void SaveBitmap(TBitmap32 *Bitmap);

private:
  QString FExtension;
  QString FFileName;
  float FWidth = 0;
  float FHeight = 0;
  float FDpi = 0;
  int32_t FMaxWidth = 4000;
  int32_t FMaxHeight = 4000;
  int32_t FPageIndex = 0;
  int32_t FPageCount = 0;
  bool FKeepReducedSize = false;
  std::unique_ptr<TdtpRaster> FRaster;
  QIODevice *FStream = nullptr;
  int32_t FByteCount = 0;
  QString FWarning;

  void FindRaster();
};

// Loads a picture of the format the extension names (or, failing that, the stream's
// content) from the stream's position. A MaxSize whose area is not positive keeps the
// filer's default maximum. Warning, when given, receives the warning of a picture decoded only
// in part (empty for none).
void LoadImage(QIODevice *Stream, const QString &Extension, TBitmap32 *Bitmap, float Dpi, float HeightMm, float WidthMm,
               int Page, QSize MaxSize, bool KeepReducedSize = false, QString *Warning = nullptr);
// Saves a bitmap to a file in the format its extension names.
void SaveImage(const QString &FileName, TBitmap32 *Bitmap);

// Creates an empty file with the prefix "~TMP" in the system's temporary folder and returns
// its name; the caller removes it. Raises ERasterError "Unable to create temporary file".
QString CreateTempFileName();
