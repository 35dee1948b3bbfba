/*
 * Maps file names to picture formats and saves a bitmap in the format found. SaveToFile picks the
 * format, opens a temporary file, passes it to the codec for that format or to Qt's image writer,
 * and commits only at the end. An exception on the way skips the commit, so the existing file is
 * not replaced.
 */
#include "platform/imaging/imageenio.h"

#include "platform/core/savefile.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jp2codec.h"
#include "platform/imaging/pictureerror.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

const std::vector<TPictureFileType> &PictureFileTypes() {
  using F = TPictureFormat;
  auto L = [](std::initializer_list<const char *> Names) {
    QStringList List;
    for (const char *Name : Names)
      List.append(QString::fromLatin1(Name));
    return List;
  };
  // Built once, on the first call. The entries marked as writable are the formats that SaveToFile
  // has a case for, so a change to either belongs in both.
  static const std::vector<TPictureFileType> Types = {
      {F::pfTiff, QStringLiteral("TIFF Bitmap"), L({"tif", "tiff"}), true, true, true},
      {F::pfGif, QStringLiteral("CompuServe Bitmap"), L({"gif"}), true, false, true},
      {F::pfJpeg, QStringLiteral("JPEG Bitmap"), L({"jpg", "jpeg", "jpe", "jif"}), true, true, true},
      {F::pfPcx, QStringLiteral("PaintBrush"), L({"pcx"}), false, false, true},
      {F::pfBmp, QStringLiteral("Windows Bitmap"), L({"bmp", "dib", "rle"}), true, true, true},
      {F::pfIco, QStringLiteral("Windows Icon"), L({"ico", "cur"}), true, false, true},
      {F::pfPng, QStringLiteral("Portable Network Graphics"), L({"png"}), true, true, true},
      {F::pfTga, QStringLiteral("Targa Bitmap"), L({"tga", "targa", "vda", "icb", "vst", "pix"}), true, false, true},
      {F::pfPnm, QStringLiteral("Portable PixMap"), L({"pxm", "ppm", "pgm", "pbm"}), true, true, true},
      {F::pfWbmp, QStringLiteral("Wireless Bitmap"), L({"wbmp"}), true, false, true},
      {F::pfJp2, QStringLiteral("JPEG2000"), L({"jp2"}), true, true, true},
      {F::pfJ2k, QStringLiteral("JPEG2000 Code Stream"), L({"j2k", "jpc", "j2c"}), true, false, true},
      {F::pfPsd, QStringLiteral("Adobe PSD"), L({"psd"}), false, false, true},
      {F::pfWebp, QStringLiteral("WebP"), L({"webp"}), true, false, true},
      {F::pfPdf, QStringLiteral("Adobe PDF"), L({"pdf"}), false, true, false},
  };
  return Types;
}

TPictureFormat PictureFormatOfFileName(const QString &FileName) {
  // Only the part after the last dot counts, in lower case to match the table: "Scan.old.TIF"
  // gives "tif".
  const QString Extension = QFileInfo(FileName).suffix().toLower();
  if (Extension.isEmpty())
    return TPictureFormat::pfUnknown;
  for (const TPictureFileType &Type : PictureFileTypes())
    if (Type.Extensions.contains(Extension))
      return Type.Format;
  return TPictureFormat::pfUnknown;
}

bool HasWriterOptions(TPictureFormat Format) {
  return Format == TPictureFormat::pfJpeg || Format == TPictureFormat::pfPng;
}

namespace {
bool HasTransparency(const TBitmap32 &Bitmap) {
  const TColor32 *P = Bitmap.Bits();
  // Stops at the first pixel that is not opaque; an opaque picture is scanned to its end.
  return std::any_of(P, P + Bitmap.CellCount(), [](TColor32 C) { return C.A() != 255; });
}
} // namespace

void TImageEnIO::SaveToFile(const QString &FileName, const TBitmap32 &Bitmap) const {
  TPictureFormat Format = PictureFormatOfFileName(FileName);
  if (Format == TPictureFormat::pfUnknown)
    Format = Params.FileType;
  // Checked before the file is opened, so an empty bitmap never touches the disk.
  if (Bitmap.Empty())
    throw EPictureError(PictureMessages::WriteFailed());
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly))
    throw EPictureError(PictureMessages::WriteFailed());
  const bool Alpha = HasTransparency(Bitmap);
  switch (Format) {
  case TPictureFormat::pfJpeg:
    WriteJpeg(&File, Bitmap, Params.Jpeg);
    break;
  case TPictureFormat::pfPng: {
    TPngWriteSettings Png = Params.Png;
    // Alpha is written only if the settings ask for it and some pixel needs it. The change is made
    // on a copy, as the caller's parameters must stay as they are.
    Png.Alpha = Png.Alpha && Alpha;
    WritePng(&File, Bitmap, Png);
    break;
  }
  case TPictureFormat::pfJp2:
    WriteJp2(&File, Bitmap, Alpha, Params.Resolution);
    break;
  case TPictureFormat::pfPdf:
    WritePdfPicture(&File, Bitmap, Params.Pdf);
    break;
  case TPictureFormat::pfTiff:
  case TPictureFormat::pfBmp:
  case TPictureFormat::pfPnm: {
    // These are the names by which Qt picks its writer. The portable formats share one entry in
    // the table, so the suffix decides between them below: "pgm" and "pbm" keep their own name,
    // and another suffix such as "pxm" is written as "ppm".
    QByteArray Name = Format == TPictureFormat::pfTiff ? "tiff" : Format == TPictureFormat::pfBmp ? "bmp" : "ppm";
    const QString Suffix = QFileInfo(FileName).suffix().toLower();
    if (Format == TPictureFormat::pfPnm && (Suffix == u"pgm" || Suffix == u"pbm"))
      Name = Suffix.toLatin1();
    // Qt's writers record the image's dots per metre (TIFF in whole inches when they give a
    // whole number of dots per inch) and write alpha only for a format that has it.
    QImage Image = Bitmap.AsQImage();
    // An image format without an alpha channel keeps Qt from recording a needless one.
    if (!Alpha) Image = Image.convertToFormat(QImage::Format_RGB32);
    if (Params.Resolution > 0) {
      // An inch is 0.0254 metres: 300 dots per inch become 11811.02, rounded to 11811 per metre.
      const int PerMetre = int(std::lround(Params.Resolution / 0.0254));
      Image.setDotsPerMeterX(PerMetre);
      Image.setDotsPerMeterY(PerMetre);
    }
    QImageWriter Writer(&File, Name);
    if (!Writer.write(Image))
      throw EPictureError(PictureMessages::WriteFailed());
    break;
  }
  default:
    throw EPictureError(PictureMessages::Unsupported(PictureFormatName(Format)));
  }
  // Until this commit the data is only in the temporary file, which QSaveFile discards if it is
  // destroyed uncommitted.
  if (!CommitSaveFile(File))
    throw EPictureError(PictureMessages::WriteFailed());
}
