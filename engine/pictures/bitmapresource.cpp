#include "engine/pictures/bitmapresource.h"

#include "engine/pictures/imagefiler.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/resourcethread.h"
#include "engine/pixels/bitmapops.h"

void TdtpBitmapResource::DecodeBitmap() {
  auto bitmap = std::make_unique<TBitmap32>();
  LoadImage(&Data(), GetExtension(), bitmap.get(), BitmapDpi, BitmapHeight, BitmapWidth, 0, QSize(4000, 4000));
  if (Storage() == skExternal) {
    if (DecodeRotation == 90) RotateRight90(*bitmap);
    else if (DecodeRotation == 180) Rotate180(*bitmap);
    else if (DecodeRotation == 270) RotateLeft90(*bitmap);
  }
  SetDecodedBitmap(std::move(bitmap));
}

void TdtpBitmapResource::EncodeBitmap() {
  const TRasterClass *raster = FindRasterClassByFileName(Filename);
  if (!raster) return;
  if (!(GetRasterFlags(raster) & 0x0004)) SetExtension(QStringLiteral(".hck")); // the format cannot be written
  if (!Bitmap()) return;
  TdtpImageFiler filer;
  filer.SetStream(&Data());
  filer.SetExtension(GetExtension());
  filer.SaveBitmap(Bitmap());
}

void TdtpBitmapResource::LoadFileToStream() {
  const TRasterClass *raster = FindRasterClassByFileName(Filename);
  if (raster && (GetRasterFlags(raster) & 0x0001)) {
    TdtpResource::LoadFileToStream();
    return;
  }
  // Formats that cannot be read from a stream are converted into .hck data once.
  const QString source = FindSourceFile();
  if (source.isEmpty()) throw EFileNoExists(QStringLiteral("File does not exist: %1").arg(Filename));
  Data().Clear();
  TBitmap32 picture;
  TdtpImageFiler reader;
  reader.SetFileName(source);
  reader.LoadBitmap(&picture);
  TdtpImageFiler writer;
  writer.SetStream(&Data());
  writer.SetExtension(QStringLiteral(".hck"));
  writer.SaveBitmap(&picture);
  Data().seek(0);
  SetExtension(QStringLiteral(".hck"));
}

void TdtpBitmapResource::SetBitmap(const TBitmap32 *Value) {
  {
    TResourceGuard g(*this);
    if (!HasDecodedBitmap()) {
      SetDecodedBitmap(std::make_unique<TBitmap32>());
      if (Filename.isEmpty()) Filename = QStringLiteral(".hck");
    }
    if (Value) {
      *Bitmap() = *Value;
      BitmapModified = true;
    } else {
      Clear();
    }
  }
  Changed();
}

void TdtpBitmapResource::AssignBitmap(const TBitmap32 *Bitmap, const QString &Extension) {
  Clear();
  SetExtension(Extension);
  SetBitmap(Bitmap);
  FireLoaded();
}

void TdtpBitmapResource::BitmapChanged() {
  {
    TResourceGuard g(*this);
    BitmapModified = true;
  }
  Changed();
}

int64_t TdtpBitmapResource::DecodedSize() {
  const TBitmap32 *b = Bitmap();
  return b ? int64_t(b->Width()) * b->Height() * 4 : 0;
}

void RegisterBitmapResourceClasses() {
  RegisterResourceClass(QStringLiteral("TdtpResource"), [] { return std::make_unique<TdtpResource>(); });
  RegisterResourceClass(QStringLiteral("TdtpBitmapResource"), [] { return std::make_unique<TdtpBitmapResource>(); });
}
