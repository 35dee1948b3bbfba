// The GIF reader against Qt's GIF decoder, which read GIF before it: the same pixels at
// full size, and reduced reads within one step of the full-size picture resampled by
// ResampleLinear.
// Each test file is written here through giflib's encoder.
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/gifreader.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/resample.h"
#include "tests/timebound.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
struct TFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Local = false;
  bool Interlace = false;
  int Transparent = -1;
};

struct TGifFile {
  int ScreenWidth = 0, ScreenHeight = 0;
  int Background = 0;
  bool Global = true;
  std::vector<TFrame> Frames;
  int Colors = 256;
};

int Append(GifFileType *Gif, const GifByteType *Bytes, int Length) {
  static_cast<QByteArray *>(Gif->UserData)->append(reinterpret_cast<const char *>(Bytes), Length);
  return Length;
}

ColorMapObject *Palette(int Colors, int Variant) {
  ColorMapObject *Map = GifMakeMapObject(Colors, nullptr);
  for (int I = 0; I < Colors; ++I)
    Map->Colors[I] = {GifByteType(I * 7 + Variant), GifByteType(255 - I * 3), GifByteType(I * 13 + 5 * Variant)};
  return Map;
}

// The file; frame pixels are indices from a generator with a fixed start value, rows given
// in picture order (giflib interlaces them itself).
QByteArray Write(const TGifFile &F) {
  QByteArray Out;
  int Error = 0;
  GifFileType *Gif = EGifOpen(&Out, Append, &Error);
  EGifSetGifVersion(Gif, true);
  ColorMapObject *Global = F.Global ? Palette(F.Colors, 0) : nullptr;
  EGifPutScreenDesc(Gif, F.ScreenWidth, F.ScreenHeight, 8, F.Background, Global);
  std::mt19937 Rng(7);
  for (const TFrame &Fr : F.Frames) {
    if (Fr.Transparent >= 0) {
      GraphicsControlBlock Control{};
      Control.TransparentColor = Fr.Transparent;
      GifByteType Block[4];
      const int Length = int(EGifGCBToExtension(&Control, Block));
      EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, Length, Block);
    }
    ColorMapObject *Local = Fr.Local ? Palette(F.Colors, 3) : nullptr;
    EGifPutImageDesc(Gif, Fr.Left, Fr.Top, Fr.Width, Fr.Height, Fr.Interlace, Local);
    std::vector<GifPixelType> Rows(size_t(Fr.Width) * size_t(Fr.Height));
    for (int Y = 0; Y < Fr.Height; ++Y)
      for (int X = 0; X < Fr.Width; ++X)
        Rows[size_t(Y) * size_t(Fr.Width) + size_t(X)] = GifPixelType(((X / 3 + Y / 2) * 37 + Rng() % 5) % F.Colors);
    if (Fr.Interlace) {
      static constexpr int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
      for (int Pass = 0; Pass < 4; ++Pass)
        for (int Y = Start[Pass]; Y < Fr.Height; Y += Step[Pass])
          EGifPutLine(Gif, Rows.data() + size_t(Y) * size_t(Fr.Width), Fr.Width);
    } else {
      for (int Y = 0; Y < Fr.Height; ++Y)
        EGifPutLine(Gif, Rows.data() + size_t(Y) * size_t(Fr.Width), Fr.Width);
    }
    if (Local) GifFreeMapObject(Local);
  }
  EGifCloseFile(Gif, &Error);
  if (Global) GifFreeMapObject(Global);
  return Out;
}

TBitmap32 Read(const QByteArray &File, int MinW = 0, int MinH = 0) {
  QByteArray Copy = File;
  QBuffer Buffer(&Copy);
  Buffer.open(QIODevice::ReadOnly);
  TGifReader Reader(&Buffer);
  TBitmap32 B;
  Reader.Read(B, MinW, MinH);
  return B;
}

// The picture with the reader's warning.
struct TTold {
  TBitmap32 Bitmap;
  QString Warning;
};

TTold ReadTold(const QByteArray &File, int MinW = 0, int MinH = 0) {
  QByteArray Copy = File;
  QBuffer Buffer(&Copy);
  Buffer.open(QIODevice::ReadOnly);
  TGifReader Reader(&Buffer);
  TTold T;
  Reader.Read(T.Bitmap, MinW, MinH);
  T.Warning = Reader.Info().Warning;
  return T;
}

bool SameRow(const TBitmap32 &A, int Ya, const TBitmap32 &B, int Yb) {
  return std::equal(A.ScanLine(Ya), A.ScanLine(Ya) + A.Width(), B.ScanLine(Yb),
                    [](TColor32 P, TColor32 Q) { return P.ARGB == Q.ARGB; });
}

QString ReadError(const QByteArray &File, int MinW = 0, int MinH = 0) {
  try {
    Read(File, MinW, MinH);
  } catch (const EPictureError &E) {
    return E.Message();
  }
  return QString();
}

// Qt's first picture, as the program read GIF before.
TBitmap32 QtRead(const QByteArray &File) {
  QByteArray Copy = File;
  QBuffer Buffer(&Copy);
  Buffer.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buffer, "gif");
  QImage Image;
  EXPECT_TRUE(Reader.read(&Image));
  TBitmap32 B;
  B.Assign(Image);
  return B;
}

// The largest difference of a channel; pixels transparent in both compare equal, whatever
// colour they keep.
int MaxDiff(const TBitmap32 &A, const TBitmap32 &B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return 1000;
  int D = 0;
  for (size_t I = 0; I < A.CellCount(); ++I) {
    const TColor32 P = A.Bits()[I], Q = B.Bits()[I];
    if (P.A() == 0 && Q.A() == 0) continue;
    D = std::max({D, std::abs(P.R() - Q.R()), std::abs(P.G() - Q.G()), std::abs(P.B() - Q.B()),
                  std::abs(P.A() - Q.A())});
  }
  return D;
}
} // namespace

TEST(GifReader, FirstPictureAsQtDecodedIt) {
  struct {
    const char *What;
    TGifFile File;
  } Cases[] = {
      {"whole screen", {30, 20, 1, true, {{0, 0, 30, 20}}}},
      {"offset on a background", {30, 20, 5, true, {{4, 3, 17, 11}}}},
      {"transparent index", {30, 20, 5, true, {{4, 3, 17, 11, false, false, 37}}}},
      {"transparent index of the background", {30, 20, 37, true, {{0, 0, 30, 20, false, false, 37}}}},
      {"local table, no global one", {30, 20, 2, false, {{3, 0, 20, 20, true}}}},
      {"local table and transparency", {30, 20, 2, true, {{3, 0, 20, 20, true, false, 74}}}},
      {"screen without a size", {0, 0, 2, true, {{5, 2, 12, 9}}}},
      {"picture larger than the screen", {12, 9, 2, true, {{0, 0, 20, 15}}}},
      {"picture partly off the screen", {12, 9, 2, true, {{7, 4, 10, 10}}}},
      {"interlaced", {13, 29, 2, true, {{0, 0, 13, 29, false, true}}}},
      {"interlaced and offset", {20, 30, 2, true, {{2, 5, 13, 19, false, true, 0}}}},
      {"background beyond the table", {10, 6, 9, true, {{0, 0, 5, 6}}, 8}},
      {"animation", {16, 12, 0, true, {{0, 0, 16, 12}, {3, 3, 5, 5, false, false, 1}, {1, 1, 4, 4}}}},
  };
  for (const auto &C : Cases) {
    const QByteArray File = Write(C.File);
    const TBitmap32 Ours = Read(File), Qt = QtRead(File);
    EXPECT_EQ(MaxDiff(Ours, Qt), 0) << C.What;
  }
  // An interlaced picture running off the screen: Qt places its rows by the clipped height;
  // they go where the rows of the same picture stored plainly go.
  const TGifFile Off{40, 40, 1, true, {{5, 30, 40, 33, false, true}}};
  TGifFile Plain = Off;
  Plain.Frames[0].Interlace = false;
  EXPECT_EQ(MaxDiff(Read(Write(Off)), Read(Write(Plain))), 0);
}

TEST(GifReader, ReducedReadsResampleWhileDecoding) {
  struct {
    const char *What;
    TGifFile File;
    int MinW, MinH;
    QSize Size;
  } Cases[] = {
      {"to an exact target", {90, 60, 1, true, {{0, 0, 90, 60}}}, 30, 20, {30, 20}},
      {"into a box", {90, 60, 1, true, {{0, 0, 90, 60}}}, 25, 25, {37, 25}},
      {"offset, transparent", {90, 60, 1, true, {{10, 7, 50, 40, false, false, 37}}}, 45, 30, {45, 30}},
      {"interlaced", {40, 77, 1, true, {{0, 0, 40, 77, false, true}}}, 13, 20, {13, 25}},
      {"interlaced, partly off the screen", {40, 40, 1, true, {{5, 30, 40, 33, false, true}}}, 9, 9, {9, 9}},
      {"nothing smaller asked", {30, 20, 1, true, {{0, 0, 30, 20}}}, 30, 10, {30, 20}},
  };
  for (const auto &C : Cases) {
    const QByteArray File = Write(C.File);
    const TBitmap32 Ours = Read(File, C.MinW, C.MinH);
    ASSERT_EQ(QSize(Ours.Width(), Ours.Height()), C.Size) << C.What;
    TBitmap32 Expected;
    ResampleLinear(Read(File), Expected, C.Size.width(), C.Size.height());
    EXPECT_LE(MaxDiff(Ours, Expected), 1) << C.What;
  }
}

TEST(GifReader, ReducedSizes) {
  struct {
    int W, H, MinW, MinH;
    QSize Size;
  } Rows[] = {
      {1000, 333, 100, 33, {100, 33}}, // the aspect kept, rounded down: one resampling
      {1000, 500, 200, 200, {400, 200}}, // a box: at least both sides
      {500, 1000, 200, 200, {200, 400}},
      {300, 200, 300, 100, {300, 200}}, // one side would be full size: no reduction
      {300, 200, 0, 100, {300, 200}},
      {4000, 1, 100, 1, {4000, 1}}, // already as low as asked
  };
  for (const auto &R : Rows)
    EXPECT_EQ(ReducedDecodeSize(R.W, R.H, R.MinW, R.MinH), R.Size) << R.W << "x" << R.H;
}

TEST(GifReader, ThePictureCapHoldsForTheSizeDecoded) {
  // 35 bytes with a 16000 x 16000 screen around one pixel: refused at full size, quick and
  // small when reduced.
  QByteArray Bomb("GIF89a", 6);
  Bomb += QByteArray("\x80\x3E\x80\x3E\x00\x00\x00", 7);
  Bomb += QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3B", 16);
  EXPECT_EQ(ReadError(Bomb), QStringLiteral("Picture is too large"));
  QElapsedTimer Clock;
  Clock.start();
  const TBitmap32 Small = Read(Bomb, 100, 100);
  EXPECT_LT(Clock.elapsed(), TimeBoundMs(3000));
  EXPECT_EQ(Small.Width(), 100);
  EXPECT_EQ(Small.Pixel(99, 99).ARGB, clBlack32.ARGB); // no table: a black screen

  const QByteArray File = Write({40, 20, 1, true, {{0, 0, 40, 20}}});
  const QByteArray Interlaced = Write({40, 20, 1, true, {{0, 0, 40, 20, false, true}}});
  SetPictureMaxPixels(799);
  EXPECT_EQ(ReadError(File), QStringLiteral("Picture is too large"));
  EXPECT_EQ(ReadError(File, 20, 10), QString());
  EXPECT_EQ(ReadError(Interlaced, 20, 10), QString()); // 800 indices: 200 pixels of the cap
  SetPictureMaxPixels(199);
  EXPECT_EQ(ReadError(File, 20, 10), QStringLiteral("Picture is too large"));
  SetPictureMaxPixels(DefaultPictureMaxPixels);
}

TEST(GifReader, DamagedFilesRaise) {
  const QByteArray File = Write({30, 20, 1, true, {{0, 0, 30, 20}}});
  for (int Cut : {10, 13, 781, 790})
    for (int Min : {0, 10})
      EXPECT_EQ(ReadError(File.left(Cut), Min, Min), QStringLiteral("Picture data is corrupted")) << Cut;
  // A screen with no picture at all.
  EXPECT_EQ(ReadError(Write({30, 20, 1, true, {}})), QStringLiteral("Picture data is corrupted"));
}

// Cut inside its picture data, a GIF shows the rows that came and the background below them,
// with the warning; interlaced, a row that did not come repeats the nearest one above it in its
// band of eight, or shows the background. Reduced reads take the same rows. A large screen of
// which less than an eighth came is refused.
TEST(GifReader, CutFilesShowWhatCame) {
  for (const bool Interlace : {false, true}) {
    SCOPED_TRACE(Interlace ? "interlaced" : "progressive");
    // Below the picture, two rows of the screen's background.
    const QByteArray File = Write({40, 34, 1, true, {{0, 0, 40, 32, false, Interlace}}});
    const TBitmap32 Whole = Read(File);
    const int Data = 13 + 768 + 10 + 1;
    for (const int Percent : {0, 30, 60, 95}) {
      const QByteArray Cut = File.left(Data + (File.size() - 2 - Data) * Percent / 100);
      const TTold T = ReadTold(Cut);
      EXPECT_EQ(T.Warning, PictureMessages::Incomplete()) << Percent;
      ASSERT_EQ(T.Bitmap.Width(), 40);
      ASSERT_EQ(T.Bitmap.Height(), 34);
      int Came = 0, Missing = 0;
      for (int Y = 0; Y < 34; ++Y) {
        if (SameRow(T.Bitmap, Y, Whole, Y)) {
          ++Came;
          // Without interlacing, the rows that came are the first ones.
          if (!Interlace && Y < 32) {
            EXPECT_EQ(Missing, 0) << Percent << "% row " << Y;
          }
          continue;
        }
        ++Missing;
        bool Stands = SameRow(T.Bitmap, Y, Whole, 33); // the background
        for (int K = Y & ~7; Interlace && K < Y && !Stands; ++K)
          Stands = SameRow(T.Bitmap, Y, Whole, K);
        EXPECT_TRUE(Stands) << Percent << "% row " << Y;
      }
      EXPECT_LT(Came, 34) << Percent;
      if (Percent >= 60) {
        EXPECT_GT(Came, 2 + 32 * (Percent - 30) / 100) << Percent;
      }
      const TTold Reduced = ReadTold(Cut, 20, 17);
      EXPECT_EQ(Reduced.Warning, PictureMessages::Incomplete()) << Percent;
      EXPECT_EQ(Reduced.Bitmap.Width(), 20);
    }
  }
  // A screen of 3000 x 2000 with a picture 16 rows high: cut after its first row, too little
  // of it came; after three quarters, it shows.
  const QByteArray Large = Write({3000, 2000, 1, true, {{0, 0, 3000, 16}}});
  const int Data = 13 + 768 + 10 + 1;
  EXPECT_EQ(ReadError(Large.left(Data + (Large.size() - Data) / 16)), QStringLiteral("Picture data is corrupted"));
  EXPECT_EQ(ReadTold(Large.left(Data + (Large.size() - Data) * 3 / 4)).Warning, PictureMessages::Incomplete());
}

// Writers that start the codes at 12 bits (a minimum code size of 9 to 11, which giflib
// refuses): a screen of 5 x 3 from four colours, coded as such a writer lays it out, with a
// string from the table and one made by the code being defined (1 2 1, "KwKwK"), the rest
// literal codes; interlaced, rows 0 and 2 come in the first passes, row 1 last.
TEST(GifReader, TwelveBitFirstCodes) {
  const GifByteType Colours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  auto File = [&](int MinBits, bool Interlace, const std::vector<int> &Codes) {
    QByteArray F("GIF89a\x05\0\x03\0\x81\0\0", 13);
    for (const auto &C : Colours)
      F.append(reinterpret_cast<const char *>(C), 3);
    F.append("\x2C\0\0\0\0\x05\0\x03\0", 9).append(char(Interlace ? 0x40 : 0)).append(char(MinBits));
    QByteArray Data;
    uint32_t Bits = 0;
    int Count = 0;
    for (int Code : Codes) {
      Bits |= uint32_t(Code) << Count;
      for (Count += 12; Count >= 8; Count -= 8, Bits >>= 8)
        Data.append(char(Bits & 0xFF));
    }
    if (Count > 0) Data.append(char(Bits & 0xFF));
    F.append(char(Data.size())).append(Data).append('\0').append(';');
    return F;
  };
  const int Clear = 2048, End = 2049;
  // 1 2 "12" "121", then literals.
  const std::vector<int> Codes = {Clear, 1, 2, 2050, 2052, 0, 0, 0, 0, 3, 3, 3, 3, End};
  const int Rows[3][5] = {{1, 2, 1, 2, 1}, {2, 1, 0, 0, 0}, {0, 3, 3, 3, 3}};
  for (bool Interlace : {false, true}) {
    SCOPED_TRACE(Interlace ? "interlaced" : "progressive");
    const TBitmap32 B = Read(File(11, Interlace, Codes));
    ASSERT_EQ(B.Width(), 5);
    ASSERT_EQ(B.Height(), 3);
    for (int Y = 0; Y < 3; ++Y)
      for (int X = 0; X < 5; ++X) {
        // Interlaced, the decoded rows land on screen rows 0, 2, 1.
        const int *Row = Rows[Interlace ? (Y == 0 ? 0 : Y == 2 ? 1 : 2) : Y];
        const GifByteType *C = Colours[Row[X]];
        EXPECT_EQ(B.Pixel(X, Y).ARGB, TColor32::FromChannels(C[0], C[1], C[2]).ARGB) << X << "," << Y;
      }
  }
  // Cut before its last codes, or with a code past the table, it shows the rows decoded before
  // with the warning; codes starting wider than 12 bits are refused.
  const QByteArray Whole = File(11, false, Codes);
  const TTold Cut = ReadTold(Whole.left(Whole.size() - 12));
  EXPECT_EQ(Cut.Warning, PictureMessages::Incomplete());
  ASSERT_EQ(Cut.Bitmap.Height(), 3);
  for (int X = 0; X < 5; ++X) {
    const GifByteType *C = Colours[Rows[0][X]];
    EXPECT_EQ(Cut.Bitmap.Pixel(X, 0).ARGB, TColor32::FromChannels(C[0], C[1], C[2]).ARGB) << X;
  }
  EXPECT_EQ(ReadTold(File(11, false, {Clear, 1, 4000, End})).Warning, PictureMessages::Incomplete());
  EXPECT_EQ(ReadError(File(12, false, Codes)), QStringLiteral("Picture data is corrupted"));
}
