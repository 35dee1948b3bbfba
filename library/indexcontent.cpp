/*
 * Decides what is stored for one picture file: keywords from its metadata and, where wanted, a
 * small encoded thumbnail. ReadIndexedContent first asks KeywordFormatOf whether metadata is worth
 * reading, then uses the EXIF answer and the file size to decide whether MakeStoredThumbnail runs.
 * Failures while reading become empty values, so one bad file yields an entry without content
 * instead of an exception.
 */
#include "library/indexcontent.h"

#include "engine/pictures/raster.h"
#include "library/imagesearch.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/picturemeta.h"
#include "platform/imaging/picturereader.h"
#include "platform/imaging/pngcodec.h"
#include "platform/imaging/resample.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

bool IsPictureFile(const QString &FileName) {
  const TRasterClass *Class = FindRasterClassByFileName(FileName);
  return Class && (GetRasterFlags(Class) & rfLoadsFromStream);
}

TPictureFormat KeywordFormatOf(const QString &FileName) {
  static const struct {
    TPictureFormat Format;
    const char *Extensions;
  } Formats[] = {{TPictureFormat::pfJpeg, ".jpg;.jpeg;.jpe;.jif;"},
                 {TPictureFormat::pfTiff, ".tif;.tiff;.fax;.g3n;.g3f;.xif;"},
                 {TPictureFormat::pfPsd, ".psd;"}};
  // The added semicolon makes the lookup match whole extensions: ".jp;" is not found in
  // ".jpg;.jpeg;". A name without an extension gives just ";" and is turned away by the size test.
  const QString Extension = ExtractFileExt(FileName).toLower() + u';';
  QFile File(FileName);
  if (Extension.size() < 3 || !File.open(QIODevice::ReadOnly))
    return TPictureFormat::pfUnknown;
  const TPictureFormat Detected = DetectPictureFormat(&File);
  for (const auto &Entry : Formats)
    if (Entry.Format == Detected && QLatin1StringView(Entry.Extensions).contains(Extension))
      return Detected;
  return TPictureFormat::pfUnknown;
}

QByteArray MakeStoredThumbnail(const QString &FileName) {
  try {
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
      return {};
    std::unique_ptr<TPictureReader> Reader = TPictureReader::Open(&File);
    TBitmap32 Picture;
    Reader->Read(Picture, StoredThumbWidth, StoredThumbWidth);
    if (Picture.Empty())
      return {};
    // Rounds to the nearest pixel in 64 bits: 600 x 405 gives (405 * 60 + 300) / 600 = 41. Very
    // flat pictures would round to 0, so the height is held at 1.
    const int Height =
        std::max(1, int((int64_t(Picture.Height()) * StoredThumbWidth + Picture.Width() / 2) / Picture.Width()));
    TBitmap32 Thumb;
    ResampleLinear(Picture, Thumb, StoredThumbWidth, Height);
    const TColor32 *Bits = Thumb.Bits();
    const bool Alpha =
        std::any_of(Bits, Bits + Thumb.CellCount(), [](TColor32 C) { return (C.ARGB >> 24) != 0xFF; });
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    if (Alpha)
      WritePng(&Buffer, Thumb, TPngWriteSettings{});
    else
      WriteJpeg(&Buffer, Thumb, TJpegWriteSettings{});
    return Bytes;
  } catch (const Exception &) {
    return {};
  } catch (const std::bad_alloc &) {
    return {};
  }
}

TIndexedContent ReadIndexedContent(const QString &FileName) {
  TIndexedContent Content;
  if (KeywordFormatOf(FileName) != TPictureFormat::pfUnknown) {
    try {
      const TPictureMetadata Meta = ReadPictureMetadata(FileName);
      QStringList Keywords = Meta.IptcKeywords;
      if (!Meta.XpKeywords.isEmpty())
        Keywords.append(Meta.XpKeywords);
      Content.Keywords = JoinKeywords(Keywords);
      Content.HasExifThumbnail = Meta.HasExifThumbnail;
    } catch (const Exception &) {
    }
  }
  // When reading the metadata raised, HasExifThumbnail is still false, so a large file still gets
  // its thumbnail tried.
  if (!Content.HasExifThumbnail && QFileInfo(FileName).size() > StoredThumbMaxSkippedBytes)
    Content.Thumb = MakeStoredThumbnail(FileName);
  return Content;
}
