#include "platform/imaging/qtpicturereader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/colormanagement.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>

namespace {
struct TQtFormat {
  const char *Name;
  TPictureFormat Format;
};
constexpr TQtFormat AllowedFormats[] = {
    {"bmp", TPictureFormat::pfBmp},   {"ico", TPictureFormat::pfIco},
    {"cur", TPictureFormat::pfIco}, {"webp", TPictureFormat::pfWebp}, {"wbmp", TPictureFormat::pfWbmp},
    {"pbm", TPictureFormat::pfPnm}, {"pgm", TPictureFormat::pfPnm},   {"ppm", TPictureFormat::pfPnm},
};

const char *QtNameOf(TPictureFormat F) {
  for (const TQtFormat &A : AllowedFormats)
    if (A.Format == F) return A.Name;
  return nullptr;
}
// Qt decodes truncated BMP files without an error, filling what is missing; this structural
// check finds the truncation first and restores the stream position.

// An uncompressed BMP must hold every pixel row behind its pixel offset.
bool BmpComplete(QIODevice *S) {
  const qint64 Start = S->pos();
  const QByteArray H = S->peek(34);
  if (H.size() < 26) return false;
  auto U16 = [&](int At) { return uint32_t(uint8_t(H[At])) | uint32_t(uint8_t(H[At + 1])) << 8; };
  auto U32 = [&](int At) { return U16(At) | U16(At + 2) << 16; };
  const uint32_t Offset = U32(10), HeaderSize = U32(14);
  int64_t Width, Height, Bpp, Compression = 0;
  if (HeaderSize == 12) {
    Width = U16(18), Height = U16(20), Bpp = U16(24);
  } else {
    if (H.size() < 34) return false;
    Width = int32_t(U32(18)), Height = int32_t(U32(22)), Bpp = U16(28), Compression = U32(30);
  }
  if (Compression != 0 && Compression != 3 && Compression != 6) return true; // RLE and embedded: Qt checks
  if (Width <= 0 || Bpp <= 0 || Bpp > 64) return false;
  // Sizes beyond any bitmap are refused by the size check; the products below stay small.
  if (Width > 65536 || Height > 65536 || Height < -65536) return true;
  const int64_t Stride = (Width * Bpp + 31) / 32 * 4;
  const int64_t Rows = Height < 0 ? -Height : Height;
  return S->size() - Start >= int64_t(Offset) + Stride * Rows;
}

} // namespace

TQtPictureReader::TQtPictureReader(QIODevice *Stream) {
  if (!Stream) throw EPictureError(PictureMessages::Corrupted());
  ApplyQtAllocationLimit();
  const TPictureFormat Sniffed = DetectPictureFormat(Stream);
  // A recognised signature names the plugin. Content without one is offered to the WBMP
  // plugin by name (Qt's own recognition would let other plugins claim it).
  TPictureFormat Format = Sniffed;
  if (const char *Name = QtNameOf(Sniffed)) {
    FReader = std::make_unique<QImageReader>(Stream, QByteArray(Name));
  } else {
    const qint64 Start = Stream->pos();
    for (TPictureFormat Candidate : {TPictureFormat::pfWbmp}) {
      FReader = std::make_unique<QImageReader>(Stream, QByteArray(QtNameOf(Candidate)));
      FReader->setDecideFormatFromContent(false);
      const bool Claimed = FReader->canRead();
      Stream->seek(Start);
      if (Claimed) {
        FReader = std::make_unique<QImageReader>(Stream, QByteArray(QtNameOf(Candidate)));
        Format = Candidate;
        break;
      }
      FReader.reset();
    }
    if (!FReader) throw EPictureError(PictureMessages::UnknownFormat());
  }
  FReader->setDecideFormatFromContent(false);
  FReader->setAutoTransform(true);
  if ((Format == TPictureFormat::pfBmp && !BmpComplete(Stream)) || !FReader->canRead())
    throw EPictureError(PictureMessages::Corrupted());
  QSize Size = FReader->size();
  if (Size.isValid()) {
    CheckPictureSize(Size.width(), Size.height());
    if (FReader->transformation() & QImageIOHandler::TransformationRotate90) Size.transpose();
  }
  FInfo.Format = Format;
  FInfo.Width = Size.isValid() ? Size.width() : 0;
  FInfo.Height = Size.isValid() ? Size.height() : 0;
}

TQtPictureReader::~TQtPictureReader() = default;

void TQtPictureReader::Read(TBitmap32 &Bitmap, int, int) {
  QImage Image;
  if (!FReader->read(&Image) || Image.isNull()) throw EPictureError(PictureMessages::Corrupted());
  CheckPictureSize(Image.width(), Image.height());
  FInfo.Width = Image.width();
  FInfo.Height = Image.height();
  FInfo.ColorProfile = Image.colorSpace().isValid() ? Image.colorSpace().iccProfile() : QByteArray();
  Bitmap.Assign(Image);
  ApplyPictureColorProfile(Bitmap, FInfo.ColorProfile);
}
