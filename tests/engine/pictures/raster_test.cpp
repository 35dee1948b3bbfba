/*
 * Checks how pictures are recognised, loaded, reduced and saved through the format registry, the
 * image filer and the formats themselves. The registry outlives a single test, so the fixture
 * empties and refills it before each of its tests and empties it afterwards; the registration
 * order matters because tests index the list. Pictures are generated by Smooth, encoded in memory
 * by Jpeg or Png, and read back through a QBuffer or a file in a temporary folder. Failures arrive
 * as ERasterError, which RasterError turns into text that can be compared.
 */
#include "engine/pictures/allformat.h"
#include "engine/pictures/hckimage.h"
#include "engine/pictures/imagefiler.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/rasterformats.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/pngcodec.h"
#include "tests/platform/pdfsample.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <zlib.h>

// GoogleTest finds PrintTo through argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the anonymous namespace below.
void PrintTo(const QString &S, std::ostream *Out) { *Out << '"' << S.toStdString() << '"'; }

namespace {
// A stand-in for a second, signature-checked format registered after TdtpAllFormat: its
// files are "TST\0" followed by one opaque grey level.
class TTestRaster : public TdtpRaster {
public:
  static QString ClassName() { return QStringLiteral("TTestRaster"); }
  // Peeking leaves the stream position alone, so LoadFromStream still sees the signature. The
  // explicit length 4 keeps the NUL byte, and a stream shorter than four bytes simply compares
  // unequal.
  static bool CanRead(QIODevice *Stream) {
    if (!Stream) return false;
    return Stream->peek(4) == QByteArray("TST\0", 4);
  }
  // Consumes exactly five bytes from the current position, which is why the filer later reports a
  // byte count of 5. Short input throws before the bitmap is sized, so the bitmap stays as it was.
  void LoadFromStream(QIODevice *Stream, TBitmap32 *Bitmap, QSize, int, float, float, float) override {
    const QByteArray B = Stream->read(5);
    if (B.size() != 5) throw ERasterError(QStringLiteral("Image file is corrupted"));
    Bitmap->SetSize(1, 1);
    Bitmap->Pixel(0, 0) = TColor32::FromChannels(uint8_t(B[4]), uint8_t(B[4]), uint8_t(B[4]));
  }
  // Writes five bytes whatever the bitmap's size: the signature and the green channel of the first
  // pixel. An empty bitmap has no pixel to read and is stored as level 0.
  void SaveToStream(QIODevice *Stream, TBitmap32 *Bitmap) override {
    Stream->write(QByteArray("TST\0", 4) + char(Bitmap->Empty() ? 0 : Bitmap->Pixel(0, 0).G()));
  }
};

class RasterTest : public ::testing::Test {
protected:
  // Clearing first gives a known start whatever was registered before. The test format comes after
  // the built-in ones, so it is the last entry in the list and in the filter.
  void SetUp() override {
    UnregisterRasterFormats();
    RegisterRasterFormats();
    RegisterRasterFormat(RasterClassOf<TTestRaster>(), QStringLiteral("Test Image"), QStringLiteral(".tst;"), 0x006F);
    ASSERT_TRUE(Dir.isValid());
  }
  void TearDown() override { UnregisterRasterFormats(); }

  QString Path(const char *Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
  // A failed ASSERT here returns from this helper only; the calling test goes on. The file is
  // closed when F goes out of scope, so its bytes are on disk before the caller opens it.
  void WriteFile(const QString &Name, const QByteArray &Bytes) const {
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
  }
  // Made anew for each test and removed with its files when the fixture object is destroyed.
  QTemporaryDir Dir;
};

// A gradient scaled to the picture's size, so the same relative position has nearly the same
// colour at any size. At width 4000, red runs from 0 to 3999 * 255 / 4000 = 254. The gentle slope
// keeps JPEG loss small.
TBitmap32 Smooth(int W, int H, uint8_t Alpha = 255) {
  TBitmap32 B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      B.Pixel(X, Y) = TColor32::FromChannels(uint8_t(X * 255 / W), uint8_t(Y * 255 / H), 90, Alpha);
  return B;
}

// Lossy and without alpha, so pixels read back from it are compared with a tolerance.
QByteArray Jpeg(const TBitmap32 &B) {
  QByteArray Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  WriteJpeg(&Buf, B, {85, TJpegSubsampling::jss420});
  return Bytes;
}

QByteArray Png(const TBitmap32 &B) {
  QByteArray Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  WritePng(&Buf, B, {});
  return Bytes;
}

// Returns an empty string when nothing is thrown, so a test expecting a message also fails if the
// call succeeds. Other exception types pass through to GoogleTest.
QString RasterError(const std::function<void()> &Run) {
  try {
    Run();
  } catch (const ERasterError &E) {
    return E.Message();
  }
  return QString();
}

// The height comes before the width: (150, 80, 100) means 150 dpi, 80 mm high and 100 mm wide. The
// bitmap has to start empty, because a filled one makes the load do nothing.
TBitmap32 LoadFromBytes(const QByteArray &Bytes, float Dpi, float HeightMm, float WidthMm) {
  QBuffer Buf;
  Buf.setData(Bytes);
  Buf.open(QIODevice::ReadOnly);
  TBitmap32 B;
  LoadBitmap32FromStream(&B, &Buf, Dpi, HeightMm, WidthMm);
  return B;
}
} // namespace

TEST_F(RasterTest, LookupsByFileName) {
  // The rows show that case is ignored, that the last suffix counts ("a.tar.JPE"), and that a dot
  // in a folder name does not. Without a registered suffix the lookup gives null.
  const TRasterClass *All = RasterClassOf<TdtpAllFormat>(), *Test = RasterClassOf<TTestRaster>();
  struct TRow {
    const char *Name;
    const TRasterClass *Class;
  } Rows[] = {{"a.PNG", All},
              {"photo.jpg", All},
              {"x/y/scan.TIFF", All},
              {"a.tst", Test},
              {"b.HCK", RasterClassOf<THckImage>()},
              {"a.xyz", nullptr},
              {"", nullptr},
              {"noext", nullptr},
              {"dir.png/file", nullptr},
              {"a.if", nullptr}, // the lookup includes the dot, so ".if;" is no part of ".jif;"
              {"a.tar.JPE", All},
              {"a.msk", All},
              {"a.jp2", All}};
  for (const TRow &R : Rows)
    EXPECT_EQ(FindRasterClassByFileName(QString::fromUtf8(R.Name)), R.Class) << R.Name;
  EXPECT_EQ(GetRasterFlags(All), 0x0E1F);
  EXPECT_EQ(GetRasterFlags(Test), 0x006F);
  // The base class is not registered, and its flags read as 0 instead of raising an error.
  EXPECT_EQ(GetRasterFlags(RasterClassOf<TdtpRaster>()), 0);
  EXPECT_EQ(CreateRaster(All)->Flags(), 0x0E1F);
  // Registering again overwrites in place.
  RegisterRasterFormat(All, QStringLiteral("All images"), AllFormatExtensions(), 0x0E1B);
  const std::vector<TRasterClassHolder> Formats = RasterFormats();
  ASSERT_EQ(Formats.size(), 3u); // all images, .hck, the test format
  // Still first although it was registered last, which shows that the entry was replaced and not
  // moved to the end.
  EXPECT_EQ(Formats[0].RasterClass, All);
  EXPECT_EQ(Formats[0].Flags, 0x0E1B);
  EXPECT_EQ(Formats[0].ClassName, QStringLiteral("TdtpAllFormat"));
  EXPECT_TRUE(Formats[0].Extensions.contains(QStringLiteral(".cur; .png;.dcm;")));
}

TEST_F(RasterTest, FilterTrimsBlanksButRegistryKeepsThem) {
  const QStringList Parts = GetRasterFilter().split(QLatin1Char('|'));
  // Three formats, each giving a description and a mask list, make 6 parts. This is an ASSERT
  // because the lines below index up to 5.
  ASSERT_EQ(Parts.size(), 6);
  EXPECT_EQ(Parts[2] + QLatin1Char('|') + Parts[3], QStringLiteral("HCK Image (*.hck)|*.hck"));
  EXPECT_EQ(Parts[4] + QLatin1Char('|') + Parts[5], QStringLiteral("Test Image (*.tst)|*.tst"));
  EXPECT_TRUE(Parts[0].startsWith(QStringLiteral("All images (*.tif;*.tiff;*.fax;")));
  const QStringList Masks = Parts[1].split(QLatin1Char(';'));
  // The registered lists end in a semicolon. If the filter kept it, the split would yield an empty
  // 61st mask and last() below would be empty.
  EXPECT_EQ(Masks.size(), 60);
  EXPECT_TRUE(Masks.contains(QStringLiteral("*.png")));
  EXPECT_TRUE(Masks.contains(QStringLiteral("*.webp")));
  EXPECT_FALSE(Parts[1].contains(QLatin1Char(' ')));
  EXPECT_EQ(Masks.last(), QStringLiteral("*.msk"));
  EXPECT_TRUE(RasterFormats()[0].Extensions.contains(QStringLiteral(" .png;")));
}

TEST_F(RasterTest, FilerPicksFormatByExtensionThenContent) {
  const QByteArray Picture = Png(Smooth(7, 5));
  // An unregistered extension: the content test over all classes picks TdtpAllFormat.
  WriteFile(Path("pic.xyz"), Picture);
  TdtpImageFiler A;
  A.SetFileName(Path("pic.xyz"));
  TBitmap32 B;
  A.LoadBitmap(&B);
  EXPECT_EQ(B.Width(), 7);
  // The extension stays the one from the file name, even though the content chose the format.
  EXPECT_EQ(A.Extension(), QStringLiteral(".xyz"));
  EXPECT_EQ(A.ByteCount(), Picture.size());
  EXPECT_EQ(A.PageCount(), 1);
  // A signature-checked extension whose file holds something else falls back to content.
  WriteFile(Path("pic.tst"), Picture);
  TdtpImageFiler C;
  C.SetFileName(Path("pic.tst"));
  TBitmap32 B2;
  C.LoadBitmap(&B2);
  EXPECT_EQ(B2.Width(), 7);
  // The flags tell which class did the work: 0x0E1F belongs to TdtpAllFormat, while TTestRaster
  // has 0x006F.
  EXPECT_EQ(C.Raster()->Flags(), 0x0E1F);
  // The same through a stream and no file name: no content test, so the load fails.
  QBuffer Buf;
  Buf.setData(Picture);
  Buf.open(QIODevice::ReadOnly);
  TBitmap32 B3;
  EXPECT_EQ(RasterError([&] { LoadImage(&Buf, QStringLiteral(".tst"), &B3, 0, 0, 0, 0, QSize()); }),
            QStringLiteral("Unknown raster format \".tst\""));
  // A stream that does hold the format is read at its position.
  QBuffer Own;
  // The length 5 is given because the text contains a NUL. The last byte, 0x7F, is the grey level
  // 127 expected below.
  Own.setData(QByteArray("TST\0\x7F", 5));
  Own.open(QIODevice::ReadOnly);
  TdtpImageFiler D;
  D.SetExtension(QStringLiteral(".TST"));
  D.SetStream(&Own);
  TBitmap32 B4;
  D.LoadBitmap(&B4);
  EXPECT_EQ(B4.Pixel(0, 0), TColor32::FromChannels(127, 127, 127));
  EXPECT_EQ(D.ByteCount(), 5);
  // Changing the extension drops the chosen raster.
  EXPECT_NE(D.Raster(), nullptr);
  D.SetExtension(QStringLiteral(".png"));
  EXPECT_EQ(D.Raster(), nullptr);
}

TEST_F(RasterTest, ErrorsAndMessages) {
  TdtpImageFiler F;
  F.SetExtension(QStringLiteral(".jpg"));
  // Neither a file name nor a stream is set here, yet the missing bitmap is what gets reported, so
  // it is checked first.
  EXPECT_EQ(RasterError([&] { F.LoadBitmap(nullptr); }), QStringLiteral("Input bitmap not assigned"));
  EXPECT_EQ(RasterError([&] { F.SaveBitmap(nullptr); }), QStringLiteral("Input bitmap not assigned"));
  TBitmap32 B(2, 2);
  EXPECT_EQ(RasterError([&] { SaveImage(Path("x.xyz"), &B); }), QStringLiteral("Cannot save format \".xyz\""));
  QBuffer Buf;
  Buf.setData(Jpeg(Smooth(8, 8)));
  Buf.open(QIODevice::ReadOnly);
  TBitmap32 E;
  // Pages count from zero: a JPEG holds one page, so index 1 is already past the end.
  EXPECT_EQ(RasterError([&] { LoadImage(&Buf, QStringLiteral(".jpg"), &E, 0, 0, 0, 1, QSize()); }),
            QStringLiteral("Requested non-existing page"));
  EXPECT_EQ(RasterError([&] { LoadBitmap32FromStream(&E, nullptr, 0, 0, 0); }),
            QStringLiteral("Stream to read/write is unassigned"));
  THckImage Hck;
  EXPECT_EQ(RasterError([&] { Hck.SaveToStream(nullptr, &B); }), QStringLiteral("Stream to read/write is unassigned"));
  // Damaged pictures and content of no known format.
  struct TRow {
    // All rows but the last begin like a known format and then break off or lack data, so they are
    // recognised and reported as corrupted. The last matches no format and gets the other message.
    QByteArray Bytes;
    const char *Message;
  } Rows[] = {{QByteArray("8BPS\0\1\0\0\0\0\0\0", 12), "Picture data is corrupted"},
              {QByteArray("%!PS-Adobe-3.0 EPSF-3.0\n"), "Picture data is corrupted"}, // no bounding box
              {QByteArray("\xD7\xCD\xC6\x9A\0\0", 6), "Picture data is corrupted"},
              {Jpeg(Smooth(32, 32)).left(300), "Picture data is corrupted"},
              {Png(Smooth(32, 32)).left(40), "Picture data is corrupted"}, // cut before its image data
              {QByteArray("plain text"), "Unknown picture format"}};
  for (const TRow &R : Rows) {
    TBitmap32 T;
    QBuffer S;
    S.setData(R.Bytes);
    S.open(QIODevice::ReadOnly);
    // All rows load under ".psd", so the differing messages come from the bytes and not from the
    // extension.
    EXPECT_EQ(RasterError([&] { LoadImage(&S, QStringLiteral(".psd"), &T, 0, 0, 0, 0, QSize()); }),
              QString::fromUtf8(R.Message));
    EXPECT_TRUE(T.Empty());
  }
  // A bitmap that is not empty is left alone and nothing is read.
  QBuffer Again;
  Again.setData(Jpeg(Smooth(8, 8)));
  Again.open(QIODevice::ReadOnly);
  TBitmap32 Full(3, 3);
  LoadBitmap32FromStream(&Full, &Again, 0, 0, 0);
  EXPECT_EQ(Full.Width(), 3);
  EXPECT_EQ(Again.pos(), 0);
}

TEST_F(RasterTest, BaseRasterRaisesItsMessages) {
  TdtpRaster R;
  TBitmap32 B(1, 1);
  QBuffer Buf;
  EXPECT_EQ(RasterError([&] { R.LoadFromStream(&Buf, &B, QSize(), 0, 0, 0, 0); }),
            QStringLiteral("Loading from stream is not implemented"));
  EXPECT_EQ(RasterError([&] { R.SaveToStream(&Buf, &B); }), QStringLiteral("Method not implemented"));
  EXPECT_EQ(RasterError([&] { R.SaveToFile(Path("a.bin"), &B); }), QStringLiteral("Method not implemented"));
  // The file does not exist either, but the missing implementation is reported and not the missing
  // file.
  EXPECT_EQ(RasterError([&] { R.LoadFromFile(Path("a.bin"), &B, 0, QSize()); }),
            QStringLiteral("Method not implemented"));
  // The failed SaveToFile above must leave nothing behind under the target name.
  EXPECT_FALSE(QFileInfo::exists(Path("a.bin")));
}

// Millimetres become pixels by mm * dpi / 25.4, rounded: at 150 dpi, 100 mm gives 590.55, so 591,
// and 80 mm gives 472. A picture is reduced only if it exceeds both targets. The side derived from
// the other is cut, not rounded: 3000 * 1181 / 4000 = 885.75 becomes 885.
TEST(ReducedPictureSize, DecodeSizeRule) {
  struct TRow {
    int W, H;
    // Width before height here, the reverse of LoadBitmap32FromStream.
    float Dpi, WidthMm, HeightMm;
    // A default QSize stands for "no reduction", which also covers an unknown resolution or
    // measure (0).
    QSize Expected;
  } Rows[] = {
      {4000, 3000, 150, 100, 80, QSize(591, 443)}, // width fixed, height 3000 x 591 div 4000
      {3000, 4000, 150, 80, 100, QSize(443, 591)},
      {600, 460, 150, 100, 80, QSize()},            // not taller than 472
      {591, 3000, 150, 100, 80, QSize()},           // not wider than 591
      {4000, 3000, 600, 100, 80, QSize(1181, 885)}, // resolution capped at 300
      {4000, 3000, 0, 100, 80, QSize()},
      {4000, 3000, 150, 0, 80, QSize()},
      {60000, 10, 25.4f, 10, 5, QSize(10, 1)}, // never below one pixel
      {6000, 4000, 300, 150, 100, QSize(1772, 1181)},
  };
  for (const TRow &R : Rows)
    EXPECT_EQ(ReducedPictureSize(R.W, R.H, R.Dpi, R.WidthMm, R.HeightMm), R.Expected) << R.W << "x" << R.H;
}

TEST_F(RasterTest, LoadsAtTheSizeTheDocumentNeeds) {
  const TBitmap32 Photo = Smooth(4000, 3000);
  const QByteArray JpegPhoto = Jpeg(Photo);
  TBitmap32 B = LoadFromBytes(JpegPhoto, 150, 80, 100);
  EXPECT_EQ(B.Width(), 591);
  EXPECT_EQ(B.Height(), 443);
  // The reduced picture is the photo, not some other part of it: compare a few points.
  for (auto [X, Y] : {std::pair{10, 10}, {580, 20}, {300, 220}, {20, 430}}) {
    // Maps a reduced point back to the photo: X = 10 gives 10 * 4000 / 591 = 67. The tolerance of
    // 12 covers JPEG loss and the averaging of neighbouring pixels.
    const TColor32 P = B.Pixel(X, Y), Q = Photo.Pixel(X * 4000 / 591, Y * 3000 / 443);
    EXPECT_NEAR(P.R(), Q.R(), 12);
    EXPECT_NEAR(P.G(), Q.G(), 12);
  }
  // A PNG has no reduced decode but follows the same rule through resampling.
  TBitmap32 P = LoadFromBytes(Png(Smooth(800, 600, 128)), 150, 80, 100);
  // The targets are 591 x 472. Both sides of 800 x 600 exceed them, and 600 * 591 / 800 = 443.25
  // gives the height 443.
  EXPECT_EQ(P.Width(), 591);
  EXPECT_EQ(P.Height(), 443);
  EXPECT_NEAR(P.Pixel(100, 100).A(), 128, 1);
  // Smaller pictures keep their size; no size given means full size.
  EXPECT_EQ(LoadFromBytes(Jpeg(Smooth(600, 460)), 150, 80, 100).Width(), 600);
  EXPECT_EQ(LoadFromBytes(JpegPhoto, 0, 0, 0).Width(), 4000);
  // The image filer passes the size and resolution through.
  QBuffer Buf;
  Buf.setData(JpegPhoto);
  Buf.open(QIODevice::ReadOnly);
  TBitmap32 F;
  // The maximum of 4000 x 4000 does not bind a 4000 x 3000 photo, so the 591 x 443 result has to
  // come from the resolution and the millimetres.
  LoadImage(&Buf, QStringLiteral(".jpg"), &F, 150, 80, 100, 0, QSize(4000, 4000));
  EXPECT_EQ(F.Width(), 591);
  EXPECT_EQ(F.Height(), 443);
}

namespace {
// Reads the header without decoding pixels. Bytes must be a complete JPEG header, since libjpeg's
// standard error handler ends the process on a fatal error.
void JpegSampling(const QByteArray &Bytes, int &H, int &V, int &MaxQuant) {
  jpeg_decompress_struct C;
  jpeg_error_mgr E;
  C.err = jpeg_std_error(&E);
  jpeg_create_decompress(&C);
  jpeg_mem_src(&C, reinterpret_cast<const unsigned char *>(Bytes.constData()), (unsigned long)Bytes.size());
  jpeg_read_header(&C, TRUE);
  H = C.comp_info[0].h_samp_factor;
  V = C.comp_info[0].v_samp_factor;
  MaxQuant = 0;
  // Looks at tables 0 and 1, so the file must define both, as a colour JPEG with separate
  // luminance and chrominance tables does.
  for (int T = 0; T < 2; ++T)
    for (int I = 0; I < DCTSIZE2; ++I)
      MaxQuant = std::max<int>(MaxQuant, C.quant_tbl_ptrs[T]->quantval[I]);
  jpeg_destroy_decompress(&C);
}
} // namespace

TEST_F(RasterTest, PdfPageIsRenderedAtTheSizeTheDocumentNeeds) {
  // A page of 2 x 1 inches shown 25.4 x 12.7 mm at 200 dpi: rendered at 200 x 100, not
  // rendered at 600 x 300 and reduced.
  QBuffer S;
  S.setData(Pdf(144, 72));
  S.open(QIODevice::ReadOnly);
  TBitmap32 B;
  LoadImage(&S, QStringLiteral(".pdf"), &B, 200, 12.7f, 25.4f, 0, QSize());
  EXPECT_EQ(B.Width(), 200);
  EXPECT_EQ(B.Height(), 100);
  // The blue square of half an inch at the lower left, sharp at its edge.
  EXPECT_EQ(B.Pixel(10, 90), TColor32::FromChannels(0, 0, 255));
  EXPECT_EQ(B.Pixel(60, 90), TColor32::FromChannels(255, 255, 255));
  EXPECT_EQ(B.Pixel(10, 40), TColor32::FromChannels(255, 255, 255));
}

TEST_F(RasterTest, SavesPngWithAlphaUncompressedElseJpeg100) {
  // Opaque: JPEG, quality 100 (every quantiser 1), 4:4:4.
  TBitmap32 Opaque = Smooth(24, 16);
  // The name says .bmp, yet JPEG bytes are expected: for this extension the picture's alpha
  // decides the encoding.
  SaveImage(Path("x.bmp"), &Opaque);
  QFile F(Path("x.bmp"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QByteArray J = F.readAll();
  ASSERT_TRUE(J.startsWith("\xFF\xD8\xFF"));
  int H, V, Q;
  JpegSampling(J, H, V, Q);
  EXPECT_EQ(H, 1);
  EXPECT_EQ(V, 1);
  EXPECT_EQ(Q, 1);
  // One translucent pixel: PNG, every row unfiltered, stored deflate blocks.
  TBitmap32 Glass = Smooth(24, 16);
  // One pixel with alpha 254 among 384 is enough to rule out JPEG, which cannot store alpha.
  Glass.Pixel(3, 3) = TColor32::FromChannels(1, 2, 3, 254);
  QByteArray P;
  QBuffer Out(&P);
  Out.open(QIODevice::WriteOnly);
  // Four bytes ahead of the picture show that the filer writes at the current position and counts
  // only its own bytes.
  Out.write("head");
  TdtpImageFiler Filer;
  Filer.SetExtension(QStringLiteral(".jpg"));
  Filer.SetStream(&Out);
  Filer.SaveBitmap(&Glass);
  EXPECT_EQ(Filer.ByteCount(), P.size() - 4);
  P = P.mid(4);
  ASSERT_TRUE(P.startsWith("\x89PNG"));
  const int Idat = P.indexOf("IDAT");
  ASSERT_GT(Idat, 0);
  // The chunk's data starts right after its name: two zlib header bytes, with the level in the top
  // two bits of the second, then the first deflate block, with its type in bits 1 and 2.
  const QByteArray Z = P.mid(Idat + 4, 3);
  EXPECT_EQ(uint8_t(Z[1]) >> 6, 0);       // zlib level 0
  EXPECT_EQ((uint8_t(Z[2]) >> 1) & 3, 0); // stored block
  // One filter byte plus 24 pixels of 4 bytes make 97 bytes a row, and 16 rows make 1552.
  QByteArray Raw(16 * (24 * 4 + 1), '\0');
  uLongf RawLen = uLongf(Raw.size());
  // A PNG chunk stores its length big-endian in the four bytes before its name. The uint8_t casts
  // stop a byte above 127 from being sign-extended.
  const uint32_t Len = uint32_t(uint8_t(P[Idat - 4])) << 24 | uint32_t(uint8_t(P[Idat - 3])) << 16 |
                       uint32_t(uint8_t(P[Idat - 2])) << 8 | uint8_t(P[Idat - 1]);
  // Z_OK also proves that this one chunk holds the entire zlib stream, as uncompress fails on a
  // truncated one.
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(Raw.data()), &RawLen,
                       reinterpret_cast<const Bytef *>(P.constData() + Idat + 4), Len),
            Z_OK);
  for (int Row = 0; Row < 16; ++Row)
    EXPECT_EQ(Raw[Row * (24 * 4 + 1)], 0) << Row;
  // Both read back through the filer, PNG exactly.
  QBuffer In;
  In.setData(P);
  In.open(QIODevice::ReadOnly);
  TBitmap32 Back;
  LoadImage(&In, QStringLiteral(".jpg"), &Back, 0, 0, 0, 0, QSize());
  EXPECT_EQ(Back.Pixel(3, 3), Glass.Pixel(3, 3));
  EXPECT_EQ(Back.Pixel(20, 10), Glass.Pixel(20, 10));
  // Saving a registered format by extension writes through the temporary-file path.
  TBitmap32 One(1, 1);
  One.Pixel(0, 0) = TColor32::FromChannels(9, 9, 9);
  SaveImage(Path("one.tst"), &One);
  // Five bytes are the signature and one grey level, so the registered format wrote the file and
  // not the JPEG or PNG fallback.
  EXPECT_EQ(QFileInfo(Path("one.tst")).size(), 5);
}

TEST_F(RasterTest, OrientationComesBeforeTheSizeRule) {
  // A 40 x 30 JPEG stored sideways (orientation 6): upright it is 30 x 40.
  QByteArray J = Jpeg(Smooth(40, 30));
  // The length is given because the data is full of NUL bytes, at which a plain C string would
  // end.
  const QByteArray Tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
  const QByteArray Payload = QByteArray("Exif\0\0", 6) + Tiff;
  QByteArray Segment("\xFF\xE1", 2);
  // A segment's length counts its own two bytes: 32 + 2 = 34. The high byte is fixed at 0, so this
  // works for payloads up to 253 bytes.
  Segment.append(char(0)).append(char(Payload.size() + 2)).append(Payload);
  // The segment goes directly after the two-byte start marker.
  J = J.left(2) + Segment + J.mid(2);
  const TBitmap32 Full = LoadFromBytes(J, 0, 0, 0);
  EXPECT_EQ(Full.Width(), 30);
  EXPECT_EQ(Full.Height(), 40);
  // 8 x 10 mm at 50.8 dpi: targets 16 x 20, so 30 x 40 becomes 15 x 20.
  const TBitmap32 Small = LoadFromBytes(J, 50.8f, 10, 8);
  // The height is fixed at 20 and the width is 30 * 20 / 40 = 15. Sizing the sideways 40 x 30
  // first would give 16 x 12, and 12 x 16 after turning.
  EXPECT_EQ(Small.Width(), 15);
  EXPECT_EQ(Small.Height(), 20);
}

TEST(TempFile, CreatesAnEmptyFileWithThePrefix) {
  const QString Name = CreateTempFileName();
  const QFileInfo Info(Name);
  EXPECT_TRUE(Info.exists());
  EXPECT_TRUE(Info.fileName().startsWith(QStringLiteral("~TMP")));
  EXPECT_EQ(Info.size(), 0);
  // The first file still exists at this point, so the second call has to find another name.
  EXPECT_NE(CreateTempFileName(), Name);
  QFile::remove(Name);
}

TEST_F(RasterTest, AllFormatsHonourTheMaximumSize) {
  struct Row {
    QByteArray Bytes;
    QSize Max, Out;
  } rows[] = {{Png(Smooth(500, 200)), QSize(400, 400), QSize(400, 160)},
              {Jpeg(Smooth(800, 800)), QSize(100, 100), QSize(100, 100)},
              {Png(Smooth(50, 20)), QSize(400, 400), QSize(50, 20)}};
  for (const Row &r : rows) {
    QBuffer buffer;
    buffer.setData(r.Bytes);
    buffer.open(QIODevice::ReadOnly);
    TdtpAllFormat format;
    TBitmap32 b;
    // Calls the format directly, without filer or registry. The zero resolution and measures
    // switch the document rule off, leaving the maximum alone: 500 x 200 within 400 x 400 gives
    // 200 * 400 / 500 = 160 high, and a smaller picture is not enlarged.
    format.LoadFromStream(&buffer, &b, r.Max, 0, 0, 0, 0);
    EXPECT_EQ(QSize(b.Width(), b.Height()), r.Out);
  }
}
