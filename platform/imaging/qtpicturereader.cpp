/*
 * Reads pictures through QImageReader, but only with plugins named in a fixed table. The
 * constructor settles the format, checks any size the header gives and fills FInfo; Decode then
 * reads the pixels, corrects the size and applies the embedded colour profile. The reader goes on
 * using the stream in Decode, so the stream must outlive the constructor call.
 */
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
    {"webp", TPictureFormat::pfWebp},
    {"wbmp", TPictureFormat::pfWbmp},
};

// Null for a format outside the table, which sends the constructor on to probing.
const char *QtNameOf(TPictureFormat F) {
  for (const TQtFormat &A : AllowedFormats)
    if (A.Format == F) return A.Name;
  return nullptr;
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
      // canRead may have moved the stream, so go back before another reader is made on it.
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
  if (!FReader->canRead())
    throw EPictureError(PictureMessages::Corrupted());
  QSize Size = FReader->size();
  if (Size.isValid()) {
    CheckPictureSize(Size.width(), Size.height());
    // The reader reports the stored size, while Decode delivers the turned one. This bit is set in
    // both quarter turns: 640 x 480 becomes 480 x 640.
    if (FReader->transformation() & QImageIOHandler::TransformationRotate90) Size.transpose();
  }
  FInfo.Format = Format;
  // Zero stands for a size not known before Decode.
  FInfo.Width = Size.isValid() ? Size.width() : 0;
  FInfo.Height = Size.isValid() ? Size.height() : 0;
}

TQtPictureReader::~TQtPictureReader() = default;

void TQtPictureReader::Decode(TBitmap32 &Bitmap, int, int) {
  QImage Image;
  if (!FReader->read(&Image) || Image.isNull()) throw EPictureError(PictureMessages::Corrupted());
  // Checked again because the header may have given no size.
  CheckPictureSize(Image.width(), Image.height());
  FInfo.Width = Image.width();
  FInfo.Height = Image.height();
  FInfo.ColorProfile = Image.colorSpace().isValid() ? Image.colorSpace().iccProfile() : QByteArray();
  Bitmap.Assign(Image);
  ApplyPictureColorProfile(Bitmap, FInfo.ColorProfile);
}
