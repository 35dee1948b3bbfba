/*
 * Builds repeatable picture data for tests and carries it to disk. A bitmap of gradients and noise
 * is encoded into a byte array in memory, can be padded to an exact length, and is then written to
 * a file. Metadata goes in last, because exiv2 opens the file by name, changes the data in memory
 * and rewrites the file. That rewrite can alter the length, so a padded size holds just until
 * then.
 */
#include "tests/platform/testpictures.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/pngcodec.h"

#include <QBuffer>
#include <QFile>

#include <exiv2/exiv2.hpp>

#include <random>
#include <stdexcept>

TBitmap32 PhotoLike(int Width, int Height, unsigned Start) {
  TBitmap32 Bitmap(Width, Height);
  std::mt19937 Random(Start);
  std::uniform_int_distribution<int> Noise(-24, 24);
  for (int Y = 0; Y < Height; ++Y) {
    TColor32 *Row = Bitmap.ScanLine(Y);
    for (int X = 0; X < Width; ++X) {
      // The clamp keeps noise from spilling into the next channel's bits: 250 + 24 gives 255. Red,
      // green and blue draw from one generator in this order, so reordering the calls changes the
      // picture.
      auto Channel = [&](int Base) { return uint32_t(std::clamp(Base + Noise(Random), 0, 255)); };
      // The lower bound of 1 avoids a division by zero when the picture is one pixel wide.
      const uint32_t R = Channel(X * 255 / std::max(1, Width - 1));
      const uint32_t G = Channel(Y * 255 / std::max(1, Height - 1));
      const uint32_t B = Channel(int(Start * 37 % 256));
      Row[X] = TColor32(0xFF000000u | R << 16 | G << 8 | B);
    }
  }
  return Bitmap;
}

QByteArray JpegOf(const TBitmap32 &Bitmap, int Quality) {
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  TJpegWriteSettings Settings;
  Settings.Quality = Quality;
  WriteJpeg(&Buffer, Bitmap, Settings);
  return Bytes;
}

QByteArray PngOf(const TBitmap32 &Bitmap) {
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  WritePng(&Buffer, Bitmap, TPngWriteSettings{});
  return Bytes;
}

QByteArray PaddedTo(QByteArray Bytes, qsizetype Size) {
  if (Bytes.size() > Size)
    throw std::runtime_error("picture larger than the size asked");
  Bytes.append(Size - Bytes.size(), '\0');
  return Bytes;
}

bool WriteBytes(const QString &FileName, const QByteArray &Bytes) {
  QFile File(FileName);
  // A short write counts as failure too.
  return File.open(QIODevice::WriteOnly | QIODevice::Truncate) && File.write(Bytes) == Bytes.size();
}

QByteArray ReadBytes(const QString &FileName) {
  QFile File(FileName);
  // A file that can't be opened gives the same result as an empty one.
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void SetTestMetadata(const QString &FileName, const QList<QByteArray> &IptcKeywords, const QByteArray &ExifThumbnail,
                     const QString &XpKeywords) {
  Exiv2::Image::AutoPtr Image = Exiv2::ImageFactory::open(QFile::encodeName(FileName).toStdString());
  Image->readMetadata();
  for (const QByteArray &Keyword : IptcKeywords) {
    Exiv2::StringValue Value(Keyword.toStdString());
    Image->iptcData().add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &Value);
  }
  if (!ExifThumbnail.isEmpty())
    Exiv2::ExifThumb(Image->exifData())
        .setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(ExifThumbnail.constData()), long(ExifThumbnail.size()));
  if (!XpKeywords.isEmpty()) {
    // UTF-16 units, low byte first, closed by two zero bytes: "A" becomes 41 00 00 00.
    QByteArray Ucs2;
    for (const QChar C : XpKeywords)
      Ucs2.append(char(C.unicode() & 0xFF)).append(char(C.unicode() >> 8));
    Ucs2.append(2, '\0');
    Exiv2::DataValue Value(Exiv2::unsignedByte);
    Value.read(reinterpret_cast<const Exiv2::byte *>(Ucs2.constData()), long(Ucs2.size()));
    Image->exifData().add(Exiv2::ExifKey("Exif.Image.XPKeywords"), &Value);
  }
  Image->writeMetadata();
}
