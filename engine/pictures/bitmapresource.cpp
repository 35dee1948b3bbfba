/*
 * Turns a resource's stored file bytes into a bitmap, either in full at BitmapDpi or coarser for a
 * view, and writes bitmaps back into bytes. ViewDecodes decides whether the full bitmap serves a
 * view; if not, StartViewDecode can prepare one in the background, and ViewBitmap collects it or
 * decodes on the spot. Both kinds go through DecodePicture, which applies the same size limit and
 * rotation. The view methods hold a TResourceGuard while they look at or replace the bitmaps and
 * the pending decode; SetBitmap and BitmapChanged release theirs before they call Changed.
 */
#include "engine/pictures/bitmapresource.h"

#include "engine/pictures/allformat.h"

#include "engine/pictures/imagefiler.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/resourcethread.h"
#include "engine/pictures/viewdecode.h"
#include "engine/pixels/bitmapops.h"
#include "platform/core/finally.h"
#include "platform/imaging/picturereader.h"

#include <QBuffer>
#include <algorithm>

namespace {
// The resolution a decode at Dpi makes: at most 300, 0 (the picture's own) meaning no limit.
float DecodeDpi(float Dpi) { return Dpi > 0 ? std::min(Dpi, 300.0f) : 0.0f; }

// What a decode of a resource's data needs besides the bytes.
struct TDecodeSizes {
  // DecodeAt and StartViewDecode fill these fields by position, so the order must match there. The
  // values are copies, which lets a background decode run without reading the resource.
  QString Extension;
  float Dpi, WidthMm, HeightMm;
  bool ForView;
  int32_t Rotation; // degrees clockwise
};

std::unique_ptr<TBitmap32> DecodePicture(QIODevice *Data, const TDecodeSizes &S, QString &Warning) {
  auto bitmap = std::make_unique<TBitmap32>();
  LoadImage(Data, S.Extension, bitmap.get(), S.Dpi, S.HeightMm, S.WidthMm, 0, QSize(4000, 4000), S.ForView, &Warning);
  if (S.Rotation == 90) RotateRight90(*bitmap);
  else if (S.Rotation == 180) Rotate180(*bitmap);
  else if (S.Rotation == 270) RotateLeft90(*bitmap);
  return bitmap;
}
} // namespace

std::unique_ptr<TBitmap32> TdtpBitmapResource::DecodeAt(float Dpi, bool ForView) {
  QString warning;
  // Reports the warning even when the decode throws. It is declared after warning, so it runs
  // while that text still exists.
  const TFinally ended([&] { DecodeEnded(warning); });
  return DecodePicture(&Data(),
                       {GetExtension(), Dpi, BitmapWidth, BitmapHeight, ForView,
                        Storage() == skExternal ? DecodeRotation : 0},
                       warning);
}

bool TdtpBitmapResource::ViewDecodes(float Wanted) const {
  // With BitmapDpi 600 the full decode is made at 300: a view at 96 gets a decode of its own, a
  // view at 300 the full bitmap. With BitmapDpi 0 the full decode has no limit, so any positive
  // resolution counts as coarser.
  const float full = DecodeDpi(BitmapDpi);
  // The decoded bitmap serves when it is there, when the view needs its resolution, or when
  // no physical size tells a smaller decode; handlers of their own decode as they do.
  return !(HasDecodedBitmap() || HasDecodedPicture() || BitmapModified || Wanted <= 0 || (full > 0 && Wanted >= full) ||
           !(BitmapWidth > 0 && BitmapHeight > 0) || OnDecode || OnDecodePicture);
}

void TdtpBitmapResource::StartViewDecode(float Dpi) {
  TResourceGuard g(*this);
  const float wanted = DecodeDpi(Dpi);
  if (!ViewDecodes(wanted) || (ViewBitmapHeld() && ViewDpi() >= wanted) ||
      (ViewDecodePending() && ViewDecodePending()->Dpi() >= wanted))
    return;
  try {
    LoadData();
  } catch (const Exception &) {
    return; // the paint meets the failure again and shows no picture
  }
  // Only the common reader, whose decode keeps to its own memory, runs on another thread.
  const TRasterClass *raster = FindRasterClassByExtension(GetExtension());
  if (Data().size() == 0 || !raster || raster->ClassName != TdtpAllFormat::ClassName()) return;
  const TDecodeSizes sizes{GetExtension(), wanted,         BitmapWidth, BitmapHeight,
                           true,           Storage() == skExternal ? DecodeRotation : 0};
  // Shared, not copied, while the stream holds its bytes whole.
  const QByteArray bytes = Data().ToByteArray();
  // The function owns its bytes and sizes, so it needs neither the guard nor the resource while it
  // runs.
  SetViewDecode(std::make_unique<TViewDecode>(
      [bytes, sizes](QString &Warning) {
        QBuffer data;
        data.setData(bytes);
        data.open(QIODevice::ReadOnly);
        return DecodePicture(&data, sizes, Warning);
      },
      wanted));
  TdtpResourceThread::Instance().Touch(this);
}

void TdtpBitmapResource::DecodeBitmap() { SetDecodedBitmap(DecodeAt(BitmapDpi)); }

bool TdtpBitmapResource::DecodesAsFileIs() const {
  // Embedded pictures hold their pixels already turned, so the rotation counts only for external
  // ones.
  const bool turned = Storage() == skExternal && (DecodeRotation == 90 || DecodeRotation == 180 || DecodeRotation == 270);
  return TdtpResource::DecodesAsFileIs() && !turned;
}

bool TdtpBitmapResource::ViewDecodeUnderWay() {
  TResourceGuard g(*this);
  return ViewDecodePending() != nullptr;
}

bool TdtpBitmapResource::ViewDecodeRunning() {
  TResourceGuard g(*this);
  return ViewDecodePending() && !ViewDecodePending()->Ended();
}

TBitmap32 *TdtpBitmapResource::ViewBitmap(float Dpi) {
  TResourceGuard g(*this);
  const float wanted = DecodeDpi(Dpi);
  if (!ViewDecodes(wanted)) return DecodedBitmap();
  if (ViewBitmapHeld() && ViewDpi() >= wanted) {
    TdtpResourceThread::Instance().Touch(this);
    return ViewBitmapHeld();
  }
  // A decode under way serves when it is fine enough; one that is not is given up.
  if (std::unique_ptr<TViewDecode> pending = TakeViewDecode(); pending && pending->Dpi() >= wanted) {
    QString warning;
    std::unique_ptr<TBitmap32> picture;
    {
      const TFinally ended([&] { DecodeEnded(warning); });
      picture = pending->Take(warning);
    }
    // Stored with the resolution of the decode, not the wanted one: a picture prepared at 150 for
    // a view at 96 also serves a later view at 120.
    SetViewBitmap(std::move(picture), pending->Dpi());
    return ViewBitmapHeld();
  }
  LoadData();
  if (Data().size() == 0) return nullptr;
  Data().seek(0);
  SetViewBitmap(DecodeAt(wanted, true), wanted);
  return ViewBitmapHeld();
}

QSize TdtpBitmapResource::FullBitmapSize() {
  TResourceGuard g(*this);
  if (HasDecodedBitmap()) {
    const TBitmap32 *b = DecodedBitmap();
    return b ? QSize(b->Width(), b->Height()) : QSize();
  }
  // Here the bytes alone do not tell the bitmap's size, so the invalid result sends the caller to
  // the decoded bitmap.
  if (HasDecodedPicture() || BitmapModified || OnDecode || OnDecodePicture) return {};
  LoadData();
  const auto of = std::make_tuple(Data().size(), BitmapDpi, BitmapWidth, BitmapHeight, DecodeRotation);
  if (of == FFullSizeOf) return FFullSize;
  FFullSize = QSize();
  // The key is stored before the header is read, so a failure is remembered as an invalid size and
  // not tried again until one of the values changes.
  FFullSizeOf = of;
  // Only the common reader's sizing is known here.
  const TRasterClass *raster = FindRasterClassByExtension(GetExtension());
  if (Data().size() == 0 || !raster || raster->ClassName != TdtpAllFormat::ClassName()) return {};
  try {
    Data().seek(0);
    const std::unique_ptr<TPictureReader> reader = TPictureReader::Open(&Data());
    QSize size = DecodedPictureSize(reader->Info().Width, reader->Info().Height, BitmapDpi, BitmapWidth, BitmapHeight,
                                    QSize(4000, 4000));
    // The turn comes after the reduction, as in DecodePicture: 8000 x 6000 limited to 4000 x 3000
    // becomes 3000 x 4000.
    if (Storage() == skExternal && (DecodeRotation == 90 || DecodeRotation == 270)) size.transpose();
    FFullSize = size;
  } catch (const std::exception &) {
    // Unknown here: the caller uses the decoded bitmap.
  }
  Data().seek(0);
  return FFullSize;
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
  // Cleared only after the source was found, so a missing file leaves the old bytes in place.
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
  // Later decodes pick their reader by the extension, so it must name the converted bytes, not the
  // source format.
  SetExtension(QStringLiteral(".hck"));
}

void TdtpBitmapResource::SetBitmap(const TBitmap32 *Value) {
  {
    TResourceGuard g(*this);
    if (!HasDecodedBitmap()) {
      SetDecodedBitmap(std::make_unique<TBitmap32>());
      // EncodeBitmap finds its raster class through Filename, so a bitmap that came from no file
      // needs at least an extension there.
      if (Filename.isEmpty()) Filename = QStringLiteral(".hck");
    }
    if (Value) {
      *Bitmap() = *Value;
      // From now on bytes and bitmap may differ, so ViewDecodes and FullBitmapSize stop relying on
      // the bytes.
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
  int64_t bytes = ShownPictureBytes();
  // Four bytes a pixel: a full bitmap of 1000 x 750 and a view of 400 x 300 add 3,000,000 +
  // 480,000 bytes.
  for (const TBitmap32 *b : {Bitmap(), ViewBitmapHeld()})
    if (b) bytes += int64_t(b->Width()) * b->Height() * 4;
  return bytes;
}

void RegisterBitmapResourceClasses() {
  RegisterResourceClass(QStringLiteral("TdtpResource"), [] { return std::make_unique<TdtpResource>(); });
  RegisterResourceClass(QStringLiteral("TdtpBitmapResource"), [] { return std::make_unique<TdtpBitmapResource>(); });
}
