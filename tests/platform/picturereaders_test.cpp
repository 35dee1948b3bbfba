// The readers behind libraries made for one family of formats: camera raw (LibRaw), JPEG XR
// (jxrlib), PDF (Poppler), PSD, PCX and fax (ImageMagick), DICOM (DCMTK), and enhanced and
// Windows metafiles (our player). Each test file is made here,
// small; each has a twin whose header claims a picture far over the pixel cap.
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jp2codec.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "tests/engine/emfwriter.h"
#include "tests/platform/allocationwatch.h"
#include "tests/platform/pdfsample.h"
#include "tests/platform/testbytes.h"
#include "tests/platform/wmfwriter.h"
#include "tests/timebound.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

void PrintTo(const QString &S, std::ostream *Out) { *Out << '"' << S.toStdString() << '"'; }

namespace {
uint8_t Sample(int X, int Y, int Channel) { return uint8_t((X * 40 + Y * 25 + Channel * 90) & 0xFF); }

// The JPEG 2000 code stream of the program's own JP2 file of Bitmap (what a DICOM frame holds).
QByteArray Jp2CodeStream(const TBitmap32 &Bitmap) {
  QByteArray Jp2;
  QBuffer Out(&Jp2);
  Out.open(QIODevice::WriteOnly);
  WriteJp2(&Out, Bitmap, false);
  return Jp2.mid(Jp2.indexOf("jp2c") + 4);
}

// An RGB Photoshop file with raw planar channels.
QByteArray Psd(uint32_t W, uint32_t H, bool WithPixels = true) {
  TBytes P;
  P.Raw(QByteArray("8BPS", 4)).Be(1, 2).Be(0, 6).Be(3, 2).Be(H, 4).Be(W, 4).Be(8, 2).Be(3, 2);
  P.Be(0, 4).Be(0, 4).Be(0, 4).Be(0, 2);
  if (WithPixels)
    for (int C = 0; C < 3; ++C)
      for (uint32_t Y = 0; Y < H; ++Y)
        for (uint32_t X = 0; X < W; ++X)
          P.B.append(char(Sample(int(X), int(Y), C)));
  return P.B;
}

// A Photoshop file of one colour mode, as Photoshop writes it: mode data (an indexed
// picture's palette), image resources, an empty layer section and the merged channels,
// PackBits-coded row by row (or raw).
QByteArray PsdOfMode(int Mode, uint32_t W, uint32_t H, const std::vector<QByteArray> &Channels,
                     const QByteArray &ModeData = {}, const QByteArray &Resources = {}, bool Rle = true) {
  TBytes P;
  P.Raw(QByteArray("8BPS", 4)).Be(1, 2).Be(0, 6).Be(Channels.size(), 2).Be(H, 4).Be(W, 4).Be(8, 2).Be(Mode, 2);
  P.Be(ModeData.size(), 4).Raw(ModeData).Be(Resources.size(), 4).Raw(Resources).Be(0, 4);
  P.Be(Rle ? 1 : 0, 2);
  if (!Rle) {
    for (const QByteArray &C : Channels)
      P.Raw(C);
    return P.B;
  }
  std::vector<QByteArray> Rows;
  for (const QByteArray &C : Channels)
    for (uint32_t Y = 0; Y < H; ++Y) {
      // Runs of equal bytes as repeats, the rest as literals.
      const QByteArray Row = C.mid(qsizetype(Y * W), qsizetype(W));
      QByteArray Packed;
      for (qsizetype I = 0; I < Row.size();) {
        qsizetype N = 1;
        while (I + N < Row.size() && N < 128 && Row[I + N] == Row[I])
          ++N;
        if (N >= 2) {
          Packed.append(char(1 - N)).append(Row[I]);
        } else {
          Packed.append(char(0)).append(Row[I]);
        }
        I += N;
      }
      Rows.push_back(Packed);
    }
  for (const QByteArray &R : Rows)
    P.Be(R.size(), 2);
  for (const QByteArray &R : Rows)
    P.Raw(R);
  return P.B;
}

// An image resource block.
QByteArray PsdResource(int Id, const QByteArray &Data) {
  TBytes R;
  R.Raw(QByteArray("8BIM", 4)).Be(Id, 2).Be(0, 2).Be(Data.size(), 4).Raw(Data);
  if (Data.size() & 1) R.Be(0, 1);
  return R.B;
}

// A 24-bit PCX file (three planes, run-length coded).
QByteArray Pcx(uint32_t W, uint32_t H, bool WithPixels = true) {
  const uint32_t Line = (W + 1) & ~1u;
  TBytes P;
  P.Le(0x0A, 1).Le(5, 1).Le(1, 1).Le(8, 1).Le(0, 2).Le(0, 2).Le(W - 1, 2).Le(H - 1, 2).Le(72, 2).Le(72, 2);
  P.Raw(QByteArray(48, 0)).Le(0, 1).Le(3, 1).Le(Line, 2).Le(1, 2).Raw(QByteArray(58, 0));
  if (WithPixels)
    for (uint32_t Y = 0; Y < H; ++Y)
      for (int C = 0; C < 3; ++C)
        for (uint32_t X = 0; X < Line; ++X) {
          const uint8_t V = X < W ? Sample(int(X), int(Y), C) : 0;
          if (V >= 0xC0) P.Le(0xC1, 1);
          P.Le(V, 1);
        }
  return P.B;
}

// A digital negative of W x H 16-bit sensor values under an RGGB filter, with an orientation tag.
QByteArray Dng(uint32_t W, uint32_t H, uint16_t Orientation = 1, bool WithPixels = true) {
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
  };
  const uint32_t Entries = 17, After = 8 + 2 + Entries * 12 + 4;
  const QByteArray Extra = QByteArray("Canon\0Test\0\0", 12); // maker at After, model at After + 6
  const uint32_t Data = After + uint32_t(Extra.size()), DataBytes = W * H * 2;
  const TEntry Table[Entries] = {{254, 4, 1, 0},
                                 {256, 4, 1, W},
                                 {257, 4, 1, H},
                                 {258, 3, 1, 16},
                                 {259, 3, 1, 1},
                                 {262, 3, 1, 32803},
                                 {271, 2, 6, After},
                                 {272, 2, 5, After + 6},
                                 {273, 4, 1, Data},
                                 {274, 3, 1, Orientation},
                                 {277, 3, 1, 1},
                                 {278, 4, 1, H},
                                 {279, 4, 1, DataBytes},
                                 {33421, 3, 2, 0x00020002},
                                 {33422, 1, 4, 0x02010100},
                                 {50706, 1, 4, 0x00000401},
                                 {50717, 3, 1, 4095}};
  TBytes P;
  P.Raw(QByteArray("II*\0", 4)).Le(8, 4).Le(Entries, 2);
  for (const TEntry &E : Table)
    P.Le(E.Tag, 2).Le(E.Type, 2).Le(E.Count, 4).Le(E.Value, 4);
  P.Le(0, 4).Raw(Extra);
  if (WithPixels)
    for (uint32_t Y = 0; Y < H; ++Y)
      for (uint32_t X = 0; X < W; ++X)
        P.Le(X % 2 == 0 && Y % 2 == 0 ? 1000 + X * 90 : 2000, 2);
  return P.B;
}

// A 5 x 3 JPEG XR file (made by JxrEncApp, lossless, from a picture whose pixel (x, y) is red 200,
// green 200 - 100 y, blue 50 x).
QByteArray Jxr() {
  return QByteArray::fromBase64(
      "SUm8ASAAAAAkw91vA07+S7GFPXd2jckMAAAAAAAAAAAIAAG8AQAQAAAACAAAAAK8BAABAAAAAAAAAIC8BAABAAAABQAAAIG8BAAB"
      "AAAAAwAAAIK8CwABAAAAnASQQoO8CwABAAAAnASQQsC8BAABAAAAhgAAAMG8BAABAAAA2gEAAAAAAABXTVBIT1RPABFFwHEABAAC"
      "YADAAAAMAAAAwAAAAAABAAAACQA9//8AAAEBaPzB9VoAAAEC+KZYiGRFg75AQGEgkIEcMBIBEMQ6IwD9omRAGeQGOABhCqYQghhA"
      "OUBAYNAwMEAQAAABA1G5glKMIcJEEVDCDCOMELmEBiMMEIv04JUCFggiERLBkKmsEGEJJmTvhQjUuQHBKQcNIIg+PZxwSoGUYogi"
      "4Q4wAhxCDHMWM493joMISTMnaFCNS6BHCDRwziMIouPjEGSCKN9cKPDxEbBOc4IlEE7w0ZRBK0QRMMICMCIIYIIogwgIi+BxOEIE"
      "E34zDHIJBI8MhUpuCNRtIVhXSfpwZsx8Moh0gnHSCQWQZ8XiiCdMYQMQQsQSgGELEELGEKEECGEEGEEgggXiQnTTit89mvBGo2kL"
      "FZhM04M2Y8ZcEwRaPCMIIEMYQ4zjFECEYxHtbhCBGEcwEe0cPBumnFb57NY77ika3u2yPhKEYQgUMImGDGEGGEHGEGGCGEJGDIF4"
      "18EZiBiCACCDkyLGYZhkE5sJV4YQVPtqoIgSCCwDWEq8MILPv1UEQIggoBuEnxGGEAGETDCECBiCDCCDDBDCGkEEmbJgjMYMYMQQ"
      "cRTURRFFx0A=");
}

// The JPEG XR file with both its directory and its codestream claiming 65535 x 65535 pixels.
QByteArray JxrBomb() {
  QByteArray B = Jxr();
  for (const char *Tag : {"\x80\xBC\x04\x00", "\x81\xBC\x04\x00"}) {
    const qsizetype At = B.indexOf(QByteArray(Tag, 4));
    B[At + 8] = char(0xFF), B[At + 9] = char(0xFF);
  }
  const qsizetype Code = B.indexOf("WMPHOTO") + 12;
  B[Code] = B[Code + 1] = B[Code + 2] = B[Code + 3] = char(0xFF);
  B[Code + 1] = B[Code + 3] = char(0xFE);
  return B;
}

// A red square on a 50 x 20 mm metafile frame (1000 x 400 reference pixels).
QByteArray Emf(int32_t FrameW = 5000, int32_t FrameH = 2000) {
  TEmfWriter W(FrameW, FrameH, 1000, 50);
  W.Brush(1, 0, 0x0000FF).Select(1).Pen(2, 5, 0, 0).Select(2).Rectangle(0, 0, 200, 200);
  return W.Finish();
}

// A red square on a 1 x 0.5 inch Windows metafile box (1000 x 500 units at 1000 per inch).
QByteArray Wmf(int W = 1000, int H = 500, uint16_t Inch = 1000) {
  TWmfWriter M;
  M.Brush(0x0000FF).Select(0).NullPen().Select(1).Rectangle(0, 0, 200, 200);
  return M.Finish(W, H, Inch);
}

// A DICOM file (explicit little-endian) of W x H 8-bit grey samples Sample(x, y, 0), with a
// window that shows them as stored; WithPixels false leaves the pixel data empty.
// Frame, when given, is the encapsulated first frame (a JPEG 2000 code stream, JPEG 2000
// lossless transfer syntax); else the pixels are native grey bytes.
QByteArray Dicom(uint16_t W, uint16_t H, bool WithPixels = true, const QByteArray &Frame = {}) {
  auto Element = [](TBytes &P, uint16_t Group, uint16_t Tag, const char *Vr, QByteArray Value) {
    if (Value.size() % 2) Value.append(Vr[0] == 'U' && Vr[1] == 'I' ? '\0' : ' ');
    P.Le(Group, 2).Le(Tag, 2).Raw(QByteArray(Vr, 2));
    if (Vr[0] == 'O')
      P.Le(0, 2).Le(uint64_t(Value.size()), 4);
    else
      P.Le(uint64_t(Value.size()), 2);
    P.Raw(Value);
  };
  auto U16 = [](uint16_t V) { return TBytes().Le(V, 2).B; };
  TBytes Meta, Data, File;
  Element(Meta, 2, 1, "OB", QByteArray("\0\1", 2));
  Element(Meta, 2, 2, "UI", "1.2.840.10008.5.1.4.1.1.7");
  Element(Meta, 2, 3, "UI", "1.2.3.4");
  Element(Meta, 2, 0x10, "UI", Frame.isEmpty() ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2.4.90");
  File.Raw(QByteArray(128, '\0')).Raw("DICM");
  Element(File, 2, 0, "UL", TBytes().Le(uint64_t(Meta.B.size()), 4).B);
  File.Raw(Meta.B);
  Element(Data, 0x28, 2, "US", U16(1));
  Element(Data, 0x28, 4, "CS", "MONOCHROME2");
  Element(Data, 0x28, 0x10, "US", U16(H));
  Element(Data, 0x28, 0x11, "US", U16(W));
  Element(Data, 0x28, 0x100, "US", U16(8));
  Element(Data, 0x28, 0x101, "US", U16(8));
  Element(Data, 0x28, 0x102, "US", U16(7));
  Element(Data, 0x28, 0x103, "US", U16(0));
  Element(Data, 0x28, 0x1050, "DS", "128");
  Element(Data, 0x28, 0x1051, "DS", "256");
  QByteArray Pixels;
  if (WithPixels)
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        Pixels.append(char(Sample(X, Y, 0)));
  if (!Frame.isEmpty()) {
    // Undefined length: an empty offset table, the frame's fragment, the sequence's end.
    QByteArray Fragment = Frame;
    if (Fragment.size() % 2) Fragment.append('\0');
    Data.Le(0x7FE0, 2).Le(0x10, 2).Raw("OB").Le(0, 2).Le(0xFFFFFFFFu, 4);
    Data.Le(0xFFFE, 2).Le(0xE000, 2).Le(0, 4);
    Data.Le(0xFFFE, 2).Le(0xE000, 2).Le(uint64_t(Fragment.size()), 4).Raw(Fragment);
    Data.Le(0xFFFE, 2).Le(0xE0DD, 2).Le(0, 4);
    return File.Raw(Data.B).B;
  }
  Element(Data, 0x7FE0, 0x10, "OB", Pixels);
  return File.Raw(Data.B).B;
}

// A headerless Group 3 fax of 1728-pixel lines, all white but for black pixels 64..127 on
// lines 2 and 3.
QByteArray Fax() {
  const QByteArray Eol = "000000000001", White = "010011011" "00110101",
                   Marked = "11011" "00110101" "0000001111" "0000110111" "010011010" "00110101";
  QByteArray Bits;
  for (int Y = 0; Y < 6; ++Y)
    Bits += Eol + (Y == 2 || Y == 3 ? Marked : White);
  for (int I = 0; I < 6; ++I)
    Bits += Eol;
  while (Bits.size() % 8)
    Bits += '0';
  QByteArray Bytes;
  for (qsizetype I = 0; I < Bits.size(); I += 8)
    Bytes.append(char(Bits.mid(I, 8).toUInt(nullptr, 2)));
  return Bytes;
}

// Decodes Bytes (asking for MinW x MinH); the error message, empty on success.
QString Decode(const QByteArray &Bytes, TBitmap32 &Out, int MinW = 0, int MinH = 0) {
  QByteArray Copy = Bytes;
  QBuffer Buffer(&Copy);
  Buffer.open(QIODevice::ReadOnly);
  try {
    TPictureReader::Open(&Buffer)->Read(Out, MinW, MinH);
    return QString();
  } catch (const EPictureError &E) {
    return E.Message();
  }
}

QString DecodeError(const QByteArray &Bytes) {
  TBitmap32 Unused;
  return Decode(Bytes, Unused);
}

struct TSample {
  const char *Name;
  TPictureFormat Format;
  QByteArray Bytes;
  QSize Size;
  QByteArray Bomb;
};

std::vector<TSample> Samples() {
  return {
      {"psd", TPictureFormat::pfPsd, Psd(7, 5), QSize(7, 5), Psd(30000, 30000, false)},
      {"pcx", TPictureFormat::pfPcx, Pcx(7, 5), QSize(7, 5), Pcx(65535, 65535, false)},
      {"dng", TPictureFormat::pfTiff, Dng(32, 24), QSize(32, 24), Dng(20000, 10000, 1, false)},
      {"dng turned", TPictureFormat::pfTiff, Dng(32, 24, 6), QSize(24, 32), Dng(16000, 16000, 6, false)},
      {"jpeg xr", TPictureFormat::pfJpegXr, Jxr(), QSize(5, 3), JxrBomb()},
      // 72 x 36 points at 300 dpi.
      {"pdf", TPictureFormat::pfPdf, Pdf(72, 36), QSize(300, 150), Pdf(200000, 200000)},
      // 50 x 20 mm at 300 dpi.
      {"emf", TPictureFormat::pfEmf, Emf(), QSize(591, 236), Emf(1000000000, 1000000000)},
      // 1 x 0.5 inch at 300 dpi.
      {"wmf", TPictureFormat::pfWmf, Wmf(), QSize(300, 150), Wmf(32767, 32767, 1)},
      {"dicom", TPictureFormat::pfDicom, Dicom(7, 5), QSize(7, 5), Dicom(65535, 65535, false)},
  };
}

bool Near(TColor32 C, int R, int G, int B, int Tolerance = 6) {
  return std::abs(C.R() - R) <= Tolerance && std::abs(C.G() - G) <= Tolerance && std::abs(C.B() - B) <= Tolerance;
}
} // namespace

TEST(LibraryReaders, EachFormatDecodesToItsSize) {
  for (const TSample &S : Samples()) {
    SCOPED_TRACE(S.Name);
    EXPECT_EQ(DetectPictureFormat(S.Bytes.constData(), S.Bytes.size()), S.Format);
    TBitmap32 B;
    ASSERT_EQ(Decode(S.Bytes, B), QString());
    EXPECT_EQ(QSize(B.Width(), B.Height()), S.Size);
  }
}

TEST(LibraryReaders, PixelsComeThroughInPlace) {
  TBitmap32 B;
  // The raster formats keep every sample.
  for (const auto &[Name, Bytes] : {std::pair{"psd", Psd(7, 5)}, std::pair{"pcx", Pcx(7, 5)}}) {
    SCOPED_TRACE(Name);
    ASSERT_EQ(Decode(Bytes, B), QString());
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 7; ++X) {
        const TColor32 C = B.Pixel(X, Y);
        ASSERT_TRUE(Near(C, Sample(X, Y, 0), Sample(X, Y, 1), Sample(X, Y, 2), 0))
            << X << "," << Y << " " << std::hex << C.ARGB;
      }
  }
  ASSERT_EQ(Decode(Jxr(), B), QString());
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 5; ++X)
      EXPECT_TRUE(Near(B.Pixel(X, Y), 200, 200 - 100 * Y, 50 * X, 0)) << X << "," << Y;
  // The PDF's blue square covers its lower left half on white paper.
  ASSERT_EQ(Decode(Pdf(72, 36), B), QString());
  EXPECT_TRUE(Near(B.Pixel(75, 75), 0, 0, 255));
  EXPECT_TRUE(Near(B.Pixel(225, 75), 255, 255, 255));
  EXPECT_EQ(B.Pixel(75, 75).A(), 255);
  // The metafiles' red squares on a transparent ground.
  for (const QByteArray &Metafile : {Emf(), Wmf()}) {
    ASSERT_EQ(Decode(Metafile, B), QString());
    EXPECT_TRUE(Near(B.Pixel(50, 50), 255, 0, 0));
    EXPECT_EQ(B.Pixel(50, 50).A(), 255);
    EXPECT_EQ(B.Pixel(280, 140).A(), 0);
  }
  // DICOM with a JPEG 2000 frame, which the toolkit has no codec for.
  {
    TBitmap32 Grey(7, 5);
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 7; ++X)
        Grey.Pixel(X, Y) = TColor32::FromChannels(Sample(X, Y, 0), Sample(X, Y, 0), Sample(X, Y, 0));
    const QByteArray CodeStream = Jp2CodeStream(Grey);
    ASSERT_EQ(Decode(Dicom(7, 5, false, CodeStream), B), QString());
    ASSERT_EQ(QSize(B.Width(), B.Height()), QSize(7, 5));
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 7; ++X)
        EXPECT_TRUE(Near(B.Pixel(X, Y), Sample(X, Y, 0), Sample(X, Y, 0), Sample(X, Y, 0), 2)) << X << "," << Y;
  }
  // DICOM grey samples through their window.
  ASSERT_EQ(Decode(Dicom(7, 5), B), QString());
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 7; ++X)
      EXPECT_TRUE(Near(B.Pixel(X, Y), Sample(X, Y, 0), Sample(X, Y, 0), Sample(X, Y, 0), 1)) << X << "," << Y;
}

TEST(LibraryReaders, PhotoshopColourModesBecomeSrgb) {
  auto Plane = [](std::initializer_list<int> V) {
    QByteArray B;
    for (int X : V)
      B.append(char(X));
    return B;
  };
  // CMYK samples are stored inverted (255 no ink): cyan, black, white, yellow.
  const QByteArray Cmyk = PsdOfMode(4, 4, 1, {Plane({0, 255, 255, 255}), Plane({255, 255, 255, 255}),
                                             Plane({255, 255, 255, 0}), Plane({255, 0, 255, 255})});
  // A spot channel (display information: RGB red, a spot ink) over white paper.
  TBytes Display;
  Display.Be(1, 4).Be(0, 2).Be(0xFFFF, 2).Be(0, 2).Be(0, 2).Be(0, 2).Be(100, 2).Be(2, 1);
  const QByteArray White = Plane({255, 255});
  const QByteArray Spot = PsdOfMode(4, 2, 1, {White, White, White, White, Plane({0, 255})}, {},
                                    PsdResource(1077, Display.B));
  // Lab: L 0..255, a and b offset by 128: white, black, mid grey (which stays neutral).
  const QByteArray Lab = PsdOfMode(9, 3, 1, {Plane({255, 0, 128}), Plane({128, 128, 128}), Plane({128, 128, 128})});
  // Indexed colour (which ImageMagick refuses), its index 2 transparent.
  QByteArray Palette(768, '\0');
  Palette[1] = char(255), Palette[256 + 1] = char(128), Palette[512 + 2] = char(255);
  TBytes Transparent;
  Transparent.Be(2, 2);
  const QByteArray Indexed = PsdOfMode(2, 3, 1, {Plane({1, 2, 0})}, Palette, PsdResource(1047, Transparent.B), false);
  struct TCase {
    const char *Name;
    QByteArray Bytes;
    std::vector<TColor32> Want;
    int Tolerance;
  };
  auto C = [](int R, int G, int B, int A = 255) { return TColor32::FromChannels(uint8_t(R), uint8_t(G), uint8_t(B), uint8_t(A)); };
  const TCase Cases[] = {
      {"cmyk", Cmyk, {C(0, 255, 255), C(0, 0, 0), C(255, 255, 255), C(255, 255, 0)}, 1},
      {"spot ink", Spot, {C(255, 0, 0), C(255, 255, 255)}, 1},
      {"lab", Lab, {C(255, 255, 255), C(0, 0, 0), C(119, 119, 119)}, 2},
      {"indexed", Indexed, {C(255, 128, 0), C(0, 0, 255, 0), C(0, 0, 0)}, 0},
  };
  for (const TCase &T : Cases) {
    SCOPED_TRACE(T.Name);
    TBitmap32 B;
    ASSERT_EQ(Decode(T.Bytes, B), QString());
    ASSERT_EQ(B.Width(), int(T.Want.size()));
    for (int X = 0; X < B.Width(); ++X) {
      EXPECT_TRUE(Near(B.Pixel(X, 0), T.Want[size_t(X)].R(), T.Want[size_t(X)].G(), T.Want[size_t(X)].B(), T.Tolerance))
          << X << " " << std::hex << B.Pixel(X, 0).ARGB;
      EXPECT_EQ(B.Pixel(X, 0).A(), T.Want[size_t(X)].A()) << X;
    }
  }
}

TEST(LibraryReaders, HeaderlessFaxDecodesAtTheStandardWidth) {
  const QByteArray G3 = Fax();
  EXPECT_EQ(DetectPictureFormat(G3.constData(), G3.size()), TPictureFormat::pfUnknown);
  TBitmap32 B;
  ASSERT_EQ(Decode(G3, B), QString());
  EXPECT_EQ(QSize(B.Width(), B.Height()), QSize(1728, 6));
  EXPECT_TRUE(Near(B.Pixel(70, 2), 0, 0, 0, 0));
  EXPECT_TRUE(Near(B.Pixel(130, 2), 255, 255, 255, 0));
  EXPECT_TRUE(Near(B.Pixel(70, 4), 255, 255, 255, 0));
  // Cut short, or only a line end and noise: an error, never a crash.
  EXPECT_FALSE(DecodeError(G3.left(3)).isEmpty());
  EXPECT_FALSE(DecodeError(QByteArrayLiteral("\0\x14 this is no fax at all")).isEmpty());
  // The pixel cap counts the decoded lines.
  SetPictureMaxPixels(1728 * 6 - 1);
  EXPECT_EQ(DecodeError(G3), PictureMessages::TooLarge());
  SetPictureMaxPixels(DefaultPictureMaxPixels);
}

TEST(LibraryReaders, VectorPicturesRenderAtTheSizeAsked) {
  TBitmap32 B;
  ASSERT_EQ(Decode(Pdf(72, 36), B, 100, 40), QString());
  EXPECT_EQ(QSize(B.Width(), B.Height()), QSize(100, 50));
  EXPECT_TRUE(Near(B.Pixel(25, 25), 0, 0, 255));
  ASSERT_EQ(Decode(Emf(), B, 60, 60), QString());
  EXPECT_EQ(QSize(B.Width(), B.Height()), QSize(151, 60));
  // Nothing larger than the natural size.
  ASSERT_EQ(Decode(Pdf(72, 36), B, 3000, 3000), QString());
  EXPECT_EQ(QSize(B.Width(), B.Height()), QSize(300, 150));
  EXPECT_EQ(ReducedVectorSize(QSize(300, 150), 0, 40), QSize(300, 150));
}

TEST(LibraryReaders, CameraRawDevelopsAtHalfSizeWhenThatIsEnough) {
  TBitmap32 B;
  ASSERT_EQ(Decode(Dng(64, 48), B, 30, 20), QString());
  EXPECT_EQ(QSize(B.Width(), B.Height()), QSize(32, 24));
  ASSERT_EQ(Decode(Dng(64, 48), B, 40, 20), QString());
  EXPECT_EQ(QSize(B.Width(), B.Height()), QSize(64, 48));
}

TEST(LibraryReaders, HugeHeadersAreRefusedBeforeDecoding) {
  for (const TSample &S : Samples()) {
    SCOPED_TRACE(S.Name);
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_EQ(DecodeError(S.Bomb), PictureMessages::TooLarge());
    EXPECT_LT(Clock.elapsed(), TimeBoundMs(2000));
  }
}

TEST(LibraryReaders, DicomLengthsPastTheFileAreRefusedBeforeTheyAreSetAside) {
  const QByteArray Good = Dicom(7, 5);
  auto WithLength = [&](qsizetype At, uint32_t Length) {
    QByteArray D = Good;
    for (int I = 0; I < 4; ++I)
      D[At + I] = char(Length >> (8 * I));
    return D;
  };
  // The pixel element ends the file: 36 bytes of value (35 padded) behind a 32-bit length.
  const qsizetype PixelLength = Good.size() - 36 - 4;
  ASSERT_EQ(DecodeError(WithLength(PixelLength, 36)), QString());
  for (const uint32_t Length : {0xE4E4E4E4u, 0x10000000u, 40u}) {
    SCOPED_TRACE(Length);
    ResetLargestAllocation();
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_EQ(DecodeError(WithLength(PixelLength, Length)), PictureMessages::Corrupted());
    EXPECT_LT(Clock.elapsed(), TimeBoundMs(2000));
    EXPECT_LT(LargestAllocation(), size_t(64) << 20);
  }
}

namespace {
// A DICOM file whose meta information names Syntax, an explicit-VR transfer syntax, while its
// data set is written in implicit VR, as some writers leave it; the toolkit cannot parse such a
// data set. PixelData follows the pixel data's tag: its length and value as written.
QByteArray MismatchedDicom(const char *Syntax, const QByteArray &PixelData, uint16_t W = 8, uint16_t H = 6) {
  auto Explicit = [](TBytes &P, uint16_t Tag, const char *Vr, QByteArray Value) {
    if (Value.size() % 2) Value.append('\0');
    P.Le(2, 2).Le(Tag, 2).Raw(QByteArray(Vr, 2));
    if (Vr[0] == 'O')
      P.Le(0, 2).Le(uint64_t(Value.size()), 4);
    else
      P.Le(uint64_t(Value.size()), 2);
    P.Raw(Value);
  };
  auto Implicit = [](TBytes &P, uint16_t Group, uint16_t Tag, QByteArray Value) {
    if (Value.size() % 2) Value.append(' ');
    P.Le(Group, 2).Le(Tag, 2).Le(uint64_t(Value.size()), 4).Raw(Value);
  };
  auto U16 = [](uint16_t V) { return TBytes().Le(V, 2).B; };
  TBytes Meta, File;
  Explicit(Meta, 1, "OB", QByteArray("\0\1", 2));
  Explicit(Meta, 2, "UI", "1.2.840.10008.5.1.4.1.1.7");
  Explicit(Meta, 3, "UI", "1.2.3.4");
  Explicit(Meta, 0x10, "UI", Syntax);
  File.Raw(QByteArray(128, '\0')).Raw("DICM");
  Explicit(File, 0, "UL", TBytes().Le(uint64_t(Meta.B.size()), 4).B);
  File.Raw(Meta.B);
  Implicit(File, 8, 8, "DERIVED\\SECONDARY\\OTHER");
  Implicit(File, 0x28, 2, U16(3));
  Implicit(File, 0x28, 4, "RGB");
  Implicit(File, 0x28, 0x10, U16(H));
  Implicit(File, 0x28, 0x11, U16(W));
  Implicit(File, 0x28, 0x100, U16(8));
  return File.Le(0x7FE0, 2).Le(0x10, 2).Raw(PixelData).B;
}

// Encapsulated pixel data: the undefined length, the offset table's item, each fragment's item
// (padded to an even length), the sequence's end.
QByteArray Encapsulated(const std::vector<QByteArray> &Fragments, const std::vector<uint32_t> &Offsets = {}) {
  TBytes P;
  P.Le(0xFFFFFFFFu, 4).Le(0xFFFE, 2).Le(0xE000, 2).Le(uint64_t(Offsets.size() * 4), 4);
  for (uint32_t O : Offsets) P.Le(O, 4);
  for (QByteArray F : Fragments) {
    if (F.size() % 2) F.append('\0');
    P.Le(0xFFFE, 2).Le(0xE000, 2).Le(uint64_t(F.size()), 4).Raw(F);
  }
  return P.Le(0xFFFE, 2).Le(0xE0DD, 2).Le(0, 4).B;
}

// A W x H picture of the samples (brightened by Lift), as a JPEG of the program's encoder.
QByteArray SampleJpeg(int W, int H, int Lift = 0) {
  TBitmap32 B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      B.Pixel(X, Y) = TColor32::FromChannels(uint8_t(std::min(255, Sample(X, Y, 0) + Lift)),
                                             uint8_t(std::min(255, Sample(X, Y, 1) + Lift)),
                                             uint8_t(std::min(255, Sample(X, Y, 2) + Lift)));
  QByteArray Bytes;
  QBuffer Out(&Bytes);
  Out.open(QIODevice::WriteOnly);
  WriteJpeg(&Out, B, TJpegWriteSettings{100, TJpegSubsampling::jss444, false});
  return Bytes;
}
} // namespace

// A data set the toolkit refuses still gives the first frame of its encapsulated pixel data:
// found in the bytes with every length checked, decoded by the program's own readers.
TEST(LibraryReaders, DicomTheToolkitRefusesGivesItsFirstEncapsulatedFrame) {
  const QByteArray First = SampleJpeg(8, 6), Second = SampleJpeg(4, 4, 60);
  const qsizetype FirstItem = 8 + First.size() + First.size() % 2;
  QByteArray CodeStream;
  {
    TBitmap32 B(8, 6);
    for (int Y = 0; Y < 6; ++Y)
      for (int X = 0; X < 8; ++X)
        B.Pixel(X, Y) = TColor32::FromChannels(Sample(X, Y, 0), Sample(X, Y, 1), Sample(X, Y, 2));
    CodeStream = Jp2CodeStream(B);
  }
  const char *Jpeg = "1.2.840.10008.1.2.4.50", *Jpeg2000 = "1.2.840.10008.1.2.4.90";
  const QByteArray Cut = MismatchedDicom(Jpeg, Encapsulated({First}));
  struct TCase {
    const char *Name;
    QByteArray File;
    QString Error; // empty: decodes to the first picture
  } Cases[] = {
      {"a JPEG frame", MismatchedDicom(Jpeg, Encapsulated({First})), {}},
      {"a JPEG 2000 code stream", MismatchedDicom(Jpeg2000, Encapsulated({CodeStream})), {}},
      {"one frame in two fragments", MismatchedDicom(Jpeg, Encapsulated({First.left(100), First.mid(100)})), {}},
      {"two frames with offsets", MismatchedDicom(Jpeg, Encapsulated({First, Second}, {0, uint32_t(FirstItem)})), {}},
      {"two frames without offsets", MismatchedDicom(Jpeg, Encapsulated({First, Second})), {}},
      {"explicit VR pixel data", MismatchedDicom(Jpeg, QByteArray("OB\0\0", 4) + Encapsulated({First})), {}},
      {"no encapsulated pixel data", MismatchedDicom(Jpeg, TBytes().Le(4, 4).Le(0, 4).B), PictureMessages::Corrupted()},
      {"an offset table past the end",
       MismatchedDicom(Jpeg, TBytes().Le(0xFFFFFFFFu, 4).Le(0xFFFE, 2).Le(0xE000, 2).Le(0x7FFFFFF0u, 4).Le(0, 8).B),
       PictureMessages::Corrupted()},
      {"a fragment of undefined length",
       MismatchedDicom(Jpeg, TBytes().Le(0xFFFFFFFFu, 4).Le(0xFFFE, 2).Le(0xE000, 2).Le(0, 4).Le(0xFFFE, 2).Le(0xE000, 2)
                                 .Le(0xFFFFFFFFu, 4).Raw(First).B),
       PictureMessages::Corrupted()},
      {"a fragment that is no picture", MismatchedDicom(Jpeg, Encapsulated({QByteArray(64, 'x')})),
       PictureMessages::Corrupted()},
      {"the first item cut off", MismatchedDicom(Jpeg, TBytes().Le(0xFFFFFFFFu, 4).Le(0xFFFE, 2).B),
       PictureMessages::Corrupted()},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap32 B;
    ASSERT_EQ(Decode(C.File, B), C.Error);
    if (!C.Error.isEmpty()) continue;
    ASSERT_EQ(QSize(B.Width(), B.Height()), QSize(8, 6));
    for (int Y = 0; Y < 6; ++Y)
      for (int X = 0; X < 8; ++X)
        EXPECT_TRUE(Near(B.Pixel(X, Y), Sample(X, Y, 0), Sample(X, Y, 1), Sample(X, Y, 2), 12)) << X << "," << Y;
  }
  // A file cut inside its fragment shows what it holds, with the warning.
  QByteArray Short = Cut.left(Cut.size() - 8 - 20);
  QBuffer Buffer(&Short);
  Buffer.open(QIODevice::ReadOnly);
  const std::unique_ptr<TPictureReader> Reader = TPictureReader::Open(&Buffer);
  EXPECT_EQ(Reader->Info().Width, 8);
  TBitmap32 B;
  Reader->Read(B);
  EXPECT_EQ(Reader->Info().Warning, PictureMessages::Incomplete());
  EXPECT_EQ(Reader->Info().Format, TPictureFormat::pfDicom);
}

TEST(LibraryReaders, EveryReaderHonoursTheCap) {
  for (const TSample &S : Samples()) {
    SCOPED_TRACE(S.Name);
    SetPictureMaxPixels(int64_t(S.Size.width()) * S.Size.height() - 1);
    EXPECT_EQ(DecodeError(S.Bytes), PictureMessages::TooLarge());
    SetPictureMaxPixels(int64_t(S.Size.width()) * S.Size.height());
    EXPECT_EQ(DecodeError(S.Bytes), QString());
  }
  SetPictureMaxPixels(DefaultPictureMaxPixels);
}

namespace {

// A stream that remembers the largest read it was asked for.
class TAskedStream : public QIODevice {
public:
  explicit TAskedStream(QByteArray Bytes) : FBytes(std::move(Bytes)) { open(ReadOnly | Unbuffered); }
  qint64 Largest = 0;
  qint64 size() const override { return FBytes.size(); }

protected:
  qint64 readData(char *Data, qint64 Max) override {
    Largest = std::max(Largest, Max);
    const qint64 N = std::min<qint64>(Max, FBytes.size() - pos());
    std::memcpy(Data, FBytes.constData() + pos(), size_t(N));
    return N;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  QByteArray FBytes;
};

} // namespace

// The readers that need the whole file read it by what the stream holds, not by their limit
// (a gigabyte set aside for every small picture).
TEST(LibraryReaders, WholeFileReadsAskForWhatTheStreamHolds) {
  TAskedStream Small(QByteArray(200000, 'x'));
  EXPECT_EQ(ReadPictureBytes(&Small, qint64(1) << 30).size(), 200000);
  EXPECT_LE(Small.Largest, 1 << 16);
  TAskedStream Over(QByteArray(5000, 'x'));
  EXPECT_THROW(ReadPictureBytes(&Over, 4999), EPictureError);
}

TEST(LibraryReaders, TruncatedAndDamagedFilesRaiseThePictureError) {
  std::mt19937 Rng(5);
  std::vector<TSample> All = Samples();
  // One sample of each format.
  All.erase(
      std::unique(All.begin(), All.end(), [](const TSample &A, const TSample &B) { return A.Format == B.Format; }),
      All.end());
  for (const TSample &S : All) {
    SCOPED_TRACE(S.Name);
    // A metafile cut between records plays the records it still has.
    const bool Metafile = S.Format == TPictureFormat::pfEmf || S.Format == TPictureFormat::pfWmf;
    for (int Percent : {2, 10, 50})
      if (!Metafile || Percent < 50) {
        EXPECT_FALSE(DecodeError(S.Bytes.left(std::max<qsizetype>(S.Bytes.size() * Percent / 100, 2))).isEmpty())
            << Percent << "%";
      }
    // Deeper damage is the fuzz target's job; developing a raw file or starting the JPEG XR
    // decoder takes a while.
    const int Rounds = S.Format == TPictureFormat::pfTiff ? 4 : S.Format == TPictureFormat::pfJpegXr ? 6 : 30;
    for (int Round = 0; Round < Rounds; ++Round) {
      QByteArray Bad = S.Bytes;
      for (int I = 0, N = 1 + int(Rng() % 6); I < N; ++I)
        Bad[int(Rng() % Bad.size())] = char(Rng());
      DecodeError(Bad); // either outcome, but no crash
    }
  }
}

TEST(LibraryReaders, PlainTiffIsNotTakenForRaw) {
  // A TIFF naming a camera maker but holding an ordinary picture goes to the TIFF reader.
  QByteArray Tiff = Dng(32, 24);
  const qsizetype Photometric = Tiff.indexOf(QByteArray("\x06\x01\x03\x00\x01\x00\x00\x00\x23\x80", 10));
  ASSERT_GT(Photometric, 0);
  Tiff[Photometric + 8] = 1, Tiff[Photometric + 9] = 0; // black is zero, one grey sample
  const qsizetype Dng = Tiff.indexOf(QByteArray("\x12\xC6", 2));
  ASSERT_GT(Dng, 0);
  Tiff[Dng] = char(0xFF), Tiff[Dng + 1] = char(0xFE); // no raw format version
  TBitmap32 B;
  EXPECT_EQ(Decode(Tiff, B), QString());
  EXPECT_EQ(QSize(B.Width(), B.Height()), QSize(32, 24));
}
