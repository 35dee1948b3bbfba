/*
 * Turns picture files, byte arrays and project files into QImages. Both picture loaders wrap their
 * source in a QIODevice and hand it to one decoder, which answers a std::exception with a null
 * image. ProjectPreview relies on that null to step from one source to the next, so an unreadable
 * picture costs a fallback and not an error.
 */
#include "output/projectpreview.h"

#include "engine/storage/sdstorage.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/picturereader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

QImage Decode(QIODevice &Device, QSize MinSize) {
  try {
    std::unique_ptr<TPictureReader> reader = TPictureReader::Open(&Device);
    TBitmap32 bitmap;
    reader->Read(bitmap, MinSize.width(), MinSize.height());
    // copy() gives the result pixels of its own, since the local bitmap is destroyed on return.
    return bitmap.AsQImage().copy();
  } catch (const std::exception &) {
    return {};
  }
}

} // namespace

QImage LoadPreviewPicture(const QString &FileName, QSize MinSize) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return Decode(file, MinSize);
}

QImage DecodePreviewPicture(const QByteArray &Bytes, QSize MinSize) {
  QByteArray copy = Bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return Decode(buffer, MinSize);
}

QByteArray ReadProjectThumb(const QString &ProjectFile) {
  QByteArray bytes;
  try {
    TsdStorage storage;
    storage.OpenFile(ProjectFile);
    if (storage.StreamExists(QStringLiteral("thumb"))) {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadWrite);
      storage.ReadStream(QStringLiteral("thumb"), buffer);
    }
    storage.Clear();
  } catch (const std::exception &) {
    // A stream that failed halfway must not be passed on as a thumb, so the bytes read so far are
    // dropped.
    bytes.clear();
  }
  return bytes;
}

// completeBaseName cuts off the last extension alone: "card.v2.ovp" gives "card.v2.jpg" in the
// same folder.
QString BesideJpeg(const QString &ProjectFile) {
  const QFileInfo info(ProjectFile);
  return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".jpg");
}

QImage ProjectPreview(const QString &ProjectFile, const QString &NoImageFile, QSize MinSize, TPreviewSource *Source) {
  auto from = [Source](TPreviewSource Kind, QImage Image) {
    if (Source) *Source = Kind;
    return Image;
  };
  const QString jpeg = BesideJpeg(ProjectFile);
  if (QFileInfo(jpeg).isFile())
    if (QImage image = LoadPreviewPicture(jpeg, MinSize); !image.isNull()) return from(TPreviewSource::psBesideJpeg, image);
  if (QImage image = DecodePreviewPicture(ReadProjectThumb(ProjectFile), MinSize); !image.isNull())
    return from(TPreviewSource::psThumb, image);
  // The last resort is reported as psNoImage even when that file cannot be read either, so a
  // caller still has to expect a null image.
  return from(TPreviewSource::psNoImage, LoadPreviewPicture(NoImageFile, MinSize));
}
