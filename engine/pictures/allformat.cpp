/*
 * Decodes pictures into 32-bit bitmaps no larger than their use needs and writes bitmaps back as
 * PNG or JPEG. TdtpAllFormat rewinds the stream, hands the work to LoadBitmap32FromStream and
 * keeps the resulting size and warning. DecodeTarget settles the size for both the decode and
 * DecodedPictureSize, so a size foretold from a header follows the same rules, though a decode
 * with KeepReducedSize may come out larger. In ReducedPictureSize and DecodeTarget an invalid
 * QSize means that the picture keeps its own size. LoadBitmap32FromStream takes the height in
 * millimetres before the width, the size functions the width first.
 */
#include "engine/pictures/allformat.h"

#include "platform/core/numeric.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "platform/imaging/pngcodec.h"
#include "platform/imaging/resample.h"

#include <QIODevice>
#include <algorithm>

QString AllFormatExtensions() {
  return QStringLiteral(".TIF;.TIFF;.FAX;.G3N;.G3F;.XIF;.GIF;.JPG;.JPEG;.JPE;.JIF;.PCX;.BMP;.Dib;.RLE;.ICO;.CUR; "
                        ".PNG;.DCM;.DIC;.DICOM;.WMF;.EMF;.TGA;.TARGA;.VDA;.ICB;.VST;.PIX;.PXM;.PPM;.PGM;.PBM;.WBMP;"
                        ".JP2;.J2K;.JPC;.J2C;.PS;.EPS;.PDF;.DCX;.CRW;.CR2;.NEF;.RAW;.PEF;.RAF;.X3F;.BAY;.ORF;.SRF;"
                        ".MRW;.DCR;.SR2;.PSD;.WDP;.HDP;.WEBP;.msk;");
}

void TdtpAllFormat::LoadFromStream(QIODevice *Stream, TBitmap32 *Bitmap, QSize MaxSize, int Page, float WidthMm,
                                   float HeightMm, float Dpi) {
  if (Page > 0) throw ERasterError(QStringLiteral("Requested non-existing page"));
  if (!Stream || !Stream->seek(0)) throw ERasterError(QStringLiteral("Stream to read/write is unassigned"));
  // Cleared here because a load that fails or finds a filled bitmap writes no warning, and an old
  // one would remain.
  FWarning.clear();
  LoadBitmap32FromStream(Bitmap, Stream, Dpi, HeightMm, WidthMm, MaxSize, KeepReducedSize(), &FWarning);
  if (Bitmap) FWidth = Bitmap->Width(), FHeight = Bitmap->Height();
}

void TdtpAllFormat::SaveToStream(QIODevice *Stream, TBitmap32 *Bitmap) { SaveBitmap32ToStream(Bitmap, Stream); }

QSize ReducedPictureSize(int Width, int Height, float Dpi, float WidthMm, float HeightMm) {
  const double D = std::min<double>(Dpi, 300);
  // The negated form also turns away NaN sizes, for which these comparisons are false.
  if (!(WidthMm > 0 && HeightMm > 0 && D > 0) || Width <= 0 || Height <= 0) return QSize();
  // A 4000 x 3000 picture for 100 x 75 mm at 300 dpi has targets of 1181 and 886; its width is the
  // longer side, so it becomes 1181 x 885, as 3000 * 1181 / 4000 is cut to 885.
  const int64_t TW = Round(double(WidthMm) * D / 25.4), TH = Round(D * double(HeightMm) / 25.4);
  if (!(TW < Width && TH < Height)) return QSize();
  // A very long picture would otherwise shrink to no pixels at all on its short side.
  if (Height < Width) return QSize(int(TW), int(std::max<int64_t>(int64_t(Height) * TW / Width, 1)));
  return QSize(int(std::max<int64_t>(int64_t(Width) * TH / Height, 1)), int(TH));
}

namespace {
// The size Width x Height is reduced to: ReducedPictureSize, and no larger than MaxSize (when
// valid), the aspect kept. Invalid when the picture keeps its size.
QSize DecodeTarget(int Width, int Height, float Dpi, float WidthMm, float HeightMm, QSize MaxSize) {
  QSize Target = ReducedPictureSize(Width, Height, Dpi, WidthMm, HeightMm);
  if (!MaxSize.isValid() || MaxSize.isEmpty() || Width <= 0 || Height <= 0) return Target;
  const QSize Current = Target.isValid() ? Target : QSize(Width, Height);
  if (Current.width() <= MaxSize.width() && Current.height() <= MaxSize.height()) return Target;
  // An 8000 x 6000 picture without a physical size and with a limit of 4000 x 4000 gives 0.5, so
  // 4000 x 3000. One factor for both sides keeps the aspect.
  const double S = std::min(double(MaxSize.width()) / Current.width(), double(MaxSize.height()) / Current.height());
  return QSize(std::max(1, int(Current.width() * S)), std::max(1, int(Current.height() * S)));
}
} // namespace

QSize DecodedPictureSize(int Width, int Height, float Dpi, float WidthMm, float HeightMm, QSize MaxSize) {
  const QSize Target = DecodeTarget(Width, Height, Dpi, WidthMm, HeightMm, MaxSize);
  return Target.isValid() ? Target : QSize(Width, Height);
}

namespace {

// Moves the pixels of Source into Target, keeping Target's drawing settings and handler.
void TakePixels(TBitmap32 &Target, TBitmap32 &Source) {
  const TDrawMode DrawMode = Target.DrawMode;
  const TCombineMode CombineMode = Target.CombineMode;
  const TResamplerKind Resampler = Target.Resampler;
  const uint8_t MasterAlpha = Target.MasterAlpha;
  const TColor32 OuterColor = Target.OuterColor;
  // The move would bring Source's drawing settings along, so Target's are saved before it and put
  // back after.
  Target = std::move(Source);
  Target.DrawMode = DrawMode;
  Target.CombineMode = CombineMode;
  Target.Resampler = Resampler;
  Target.MasterAlpha = MasterAlpha;
  Target.OuterColor = OuterColor;
}
} // namespace

void LoadBitmap32FromStream(TBitmap32 *Bitmap, QIODevice *Stream, float Dpi, float HeightMm, float WidthMm,
                            QSize MaxSize, bool KeepReducedSize, QString *Warning) {
  if (!Bitmap) throw ERasterError(QStringLiteral("Input bitmap not assigned"));
  if (!Bitmap->Empty()) return;
  if (!Stream) throw ERasterError(QStringLiteral("Stream to read/write is unassigned"));
  try {
    std::unique_ptr<TPictureReader> Reader = TPictureReader::Open(Stream);
    QSize Target = DecodeTarget(Reader->Info().Width, Reader->Info().Height, Dpi, WidthMm, HeightMm, MaxSize);
    TBitmap32 Picture;
    // A view, a print or an export waits for its picture: a large JPEG decodes on the row pool.
    if (auto *Jpeg = dynamic_cast<TJpegReader *>(Reader.get())) Jpeg->SetStripDecode(true);
    Reader->Read(Picture, Target.width(), Target.height());
    if (Warning) *Warning = Reader->Info().Warning;
    // Readers without a header size learn it while decoding.
    Target = DecodeTarget(Reader->Info().Width, Reader->Info().Height, Dpi, WidthMm, HeightMm, MaxSize);
    // For a target of 1000 x 750 a picture decoded at 1500 x 1125 stays as it is, while one of
    // 2100 x 1575 is resampled down. An invalid target has sides of -1, which fail the upper
    // limits; the validity test below then leaves the picture at its own size.
    const bool CloseEnough = KeepReducedSize && Picture.Width() >= Target.width() && Picture.Height() >= Target.height() &&
                             Picture.Width() <= 2 * Target.width() && Picture.Height() <= 2 * Target.height();
    if (Target.isValid() && !CloseEnough &&
        (Target.width() != Picture.Width() || Target.height() != Picture.Height())) {
      TBitmap32 Reduced;
      ResampleLinear(Picture, Reduced, Target.width(), Target.height());
      TakePixels(*Bitmap, Reduced);
    } else {
      TakePixels(*Bitmap, Picture);
    }
  } catch (const ERasterError &) {
    throw;
  } catch (const Exception &E) {
    // Empties the bitmap so that a later attempt is not turned away by the test for a filled one.
    Bitmap->Delete();
    throw ERasterError(E.Message());
  }
  // Outside the try block, so an exception from a change handler is not turned into ERasterError.
  Bitmap->Changed();
}

void SaveBitmap32ToStream(TBitmap32 *Bitmap, QIODevice *Stream) {
  if (!Bitmap) throw ERasterError(QStringLiteral("Input bitmap not assigned"));
  if (!Stream) throw ERasterError(QStringLiteral("Stream to read/write is unassigned"));
  const TColor32 *Bits = Bitmap->Bits();
  // JPEG holds no alpha, so a single pixel below 255 decides for PNG; the search stops there.
  const bool Translucent = std::any_of(Bits, Bits + Bitmap->CellCount(), [](TColor32 C) { return C.A() != 255; });
  try {
    if (Translucent) {
      TPngWriteSettings S;
      S.Filter = TPngFilter::pnfNone;
      S.CompressionLevel = 0;
      S.Alpha = true;
      WritePng(Stream, *Bitmap, S);
    } else {
      TJpegWriteSettings S;
      S.Quality = 100;
      S.Subsampling = TJpegSubsampling::jss444;
      S.OptimizeCoding = false;
      WriteJpeg(Stream, *Bitmap, S);
    }
  } catch (const Exception &E) {
    throw ERasterError(E.Message());
  }
}
