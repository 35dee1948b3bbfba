// Damaged, cut and hostile pictures, each made here: what is told of them, what is shown, and
// that no reader reads outside its data or sets aside what a header merely states.
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "platform/imaging/pngcodec.h"
#include "platform/imaging/psdmerged.h"
#include "tests/platform/peakmemory.h"
#include "tests/timebound.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <zlib.h>

void PrintTo(const QString &S, std::ostream *Out) { *Out << '"' << S.toStdString() << '"'; }

namespace {
TBitmap32 Pattern(int W, int H, bool Alpha = false) {
  std::mt19937 Rng(unsigned(W * 31 + H));
  TBitmap32 B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const int N = int(Rng() % 9) - 4;
      B.Pixel(X, Y) = TColor32::FromChannels(uint8_t(std::clamp(X * 255 / std::max(W - 1, 1) + N, 0, 255)),
                                             uint8_t(std::clamp(Y * 255 / std::max(H - 1, 1) + N, 0, 255)),
                                             uint8_t(std::clamp(128 + N * 8, 0, 255)),
                                             Alpha ? uint8_t(64 + (X + Y) % 192) : 255);
    }
  return B;
}

QByteArray Encode(const std::function<void(QIODevice *)> &Write) {
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Write(&Buffer);
  return Bytes;
}

struct TDecoded {
  TBitmap32 Bitmap;
  QString Warning;
  QString Error;
};

TDecoded Decode(const QByteArray &Bytes) {
  TDecoded D;
  QBuffer Buffer;
  Buffer.setData(Bytes);
  Buffer.open(QIODevice::ReadOnly);
  try {
    auto Reader = TPictureReader::Open(&Buffer);
    Reader->Read(D.Bitmap);
    D.Warning = Reader->Info().Warning;
  } catch (const EPictureError &E) {
    D.Error = E.Message();
  }
  return D;
}

bool RowEquals(const TBitmap32 &A, const TBitmap32 &B, int Y) {
  return std::equal(A.ScanLine(Y), A.ScanLine(Y) + A.Width(), B.ScanLine(Y),
                    [](TColor32 P, TColor32 Q) { return P.ARGB == Q.ARGB; });
}

bool RowEmpty(const TBitmap32 &A, int Y) {
  return std::all_of(A.ScanLine(Y), A.ScanLine(Y) + A.Width(), [](TColor32 P) { return P.ARGB == 0; });
}

QByteArray BigEndian(uint64_t V, int Bytes) {
  QByteArray B;
  for (int I = Bytes - 1; I >= 0; --I)
    B.append(char((V >> (8 * I)) & 0xFF));
  return B;
}

QByteArray LittleEndian(uint64_t V, int Bytes) {
  QByteArray B;
  for (int I = 0; I < Bytes; ++I)
    B.append(char((V >> (8 * I)) & 0xFF));
  return B;
}

// A PNG chunk: length, type, data and checksum; Length states another length than the data's.
QByteArray Chunk(const char *Type, const QByteArray &Data, int64_t Length = -1) {
  const QByteArray Body = QByteArray(Type, 4) + Data;
  const uint32_t Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(Body.constData()), uInt(Body.size())));
  return BigEndian(Length < 0 ? uint64_t(Data.size()) : uint64_t(Length), 4) + Body + BigEndian(Crc, 4);
}

const QByteArray PngSignature("\x89PNG\r\n\x1A\n", 8);

QByteArray PngHeader(int W, int H, int Interlace = 0) {
  return PngSignature + Chunk("IHDR", BigEndian(uint32_t(W), 4) + BigEndian(uint32_t(H), 4) +
                                          QByteArray("\x08\x06\0\0", 4) + char(Interlace));
}

// RGBA rows (filter type 0) compressed into one IDAT chunk.
QByteArray PngFile(const TBitmap32 &B, bool Interlaced) {
  if (!Interlaced) return Encode([&](QIODevice *D) { WritePng(D, B, {TPngFilter::pnfNone, 6, true, 0}); });
  // Adam7 by hand: each pass's rows of the pixels it holds.
  static constexpr int X0[7] = {0, 4, 0, 2, 0, 1, 0}, Y0[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int Dx[7] = {8, 8, 4, 4, 2, 2, 1}, Dy[7] = {8, 8, 8, 4, 4, 2, 2};
  QByteArray Raw;
  for (int P = 0; P < 7; ++P) {
    if (X0[P] >= B.Width()) continue;
    for (int Y = Y0[P]; Y < B.Height(); Y += Dy[P]) {
      Raw.append('\0');
      for (int X = X0[P]; X < B.Width(); X += Dx[P]) {
        const TColor32 C = B.Pixel(X, Y);
        Raw.append(char(C.R())).append(char(C.G())).append(char(C.B())).append(char(C.A()));
      }
    }
  }
  QByteArray Z(int(compressBound(uLong(Raw.size()))), '\0');
  uLongf Length = uLongf(Z.size());
  compress(reinterpret_cast<Bytef *>(Z.data()), &Length, reinterpret_cast<const Bytef *>(Raw.constData()),
           uLong(Raw.size()));
  Z.resize(qsizetype(Length));
  return PngHeader(B.Width(), B.Height(), 1) + Chunk("IDAT", Z) + Chunk("IEND", {});
}
} // namespace

// libjpeg warns of metadata it does not understand (an unknown JFIF revision, an ICC chunk
// numbered 0, an unknown Adobe colour transform); the picture itself is whole and is not
// called incomplete. Data behind the scan is still told.
TEST(JpegWarnings, OnlyDamagedImageDataIsTold) {
  const TBitmap32 Source = Pattern(64, 48);
  const QByteArray Jpeg = Encode([&](QIODevice *D) { WriteJpeg(D, Source, {}); });
  ASSERT_EQ(Jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
  const TDecoded Clean = Decode(Jpeg);
  ASSERT_EQ(Clean.Error, QString());
  ASSERT_EQ(Clean.Warning, QString());
  const qsizetype App0End = 4 + ((uchar(Jpeg[4]) << 8) | uchar(Jpeg[5]));
  auto Segment = [](int Marker, const QByteArray &Body) {
    return QByteArray(1, char(0xFF)) + char(Marker) + BigEndian(uint64_t(Body.size() + 2), 2) + Body;
  };
  QByteArray Jfif301 = Jpeg;
  Jfif301[11] = 3, Jfif301[12] = 1;
  const QByteArray Icc0 = Jpeg.left(App0End) +
                          Segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(0) + char(1) + QByteArray(128, 'p')) +
                          Jpeg.mid(App0End);
  // Without the JFIF segment, the Adobe segment's transform decides the colours.
  const QByteArray Adobe = Jpeg.left(2) + Segment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0\x07", 12)) + Jpeg.mid(App0End);
  struct {
    const char *What;
    QByteArray File;
    bool Told;
  } Cases[] = {
      {"JFIF revision 3.01", Jfif301, false},
      {"an ICC chunk numbered 0", Icc0, false},
      {"an unknown Adobe transform", Adobe, false},
      {"bytes between the scan and the end marker", Jpeg.left(Jpeg.size() - 2) + QByteArray(64, 'a') + Jpeg.right(2), true},
  };
  for (const auto &C : Cases) {
    const TDecoded D = Decode(C.File);
    ASSERT_EQ(D.Error, QString()) << C.What;
    EXPECT_EQ(D.Warning, C.Told ? PictureMessages::Incomplete() : QString()) << C.What;
    ASSERT_EQ(D.Bitmap.CellCount(), Clean.Bitmap.CellCount()) << C.What;
    EXPECT_TRUE(std::equal(D.Bitmap.Bits(), D.Bitmap.Bits() + D.Bitmap.CellCount(), Clean.Bitmap.Bits(),
                           [](TColor32 P, TColor32 Q) { return P.ARGB == Q.ARGB; }))
        << C.What;
  }
}

namespace {
// An 8-bit PSD: header, colour mode data, image resources, an empty layer section and the
// merged channels, uncompressed.
QByteArray Psd(int Mode, int Channels, int W, int H, const QByteArray &ModeData, const QByteArray &Resources,
               const QByteArray &Planes) {
  return QByteArray("8BPS\0\x01", 6) + QByteArray(6, '\0') + BigEndian(uint32_t(Channels), 2) +
         BigEndian(uint32_t(H), 4) + BigEndian(uint32_t(W), 4) + BigEndian(8, 2) + BigEndian(uint32_t(Mode), 2) +
         BigEndian(uint32_t(ModeData.size()), 4) + ModeData + BigEndian(uint32_t(Resources.size()), 4) + Resources +
         BigEndian(0, 4) + BigEndian(0, 2) + Planes;
}

QByteArray PsdResource(int Id, const QByteArray &Data) {
  QByteArray R = QByteArray("8BIM") + BigEndian(uint32_t(Id), 2) + QByteArray(2, '\0') +
                 BigEndian(uint32_t(Data.size()), 4) + Data;
  if (Data.size() % 2) R.append('\0');
  return R;
}
} // namespace

// A PSD cut inside its colour table is refused without reading past its bytes; an uncompressed
// 8-bit RGB file (its spot channels read after the merged picture) is read as it is, and its
// spot channel printed over it.
TEST(PsdMerged, LengthsAreCheckedBeforeReading) {
  const QByteArray Indexed = Psd(2, 1, 4, 2, QByteArray(768, '\x40'), {}, QByteArray(8, '\x01'));
  TBitmap32 B;
  ASSERT_TRUE(ReadPsdMergedPicture(Indexed, B));
  EXPECT_EQ(B.Pixel(3, 1).ARGB, TColor32::FromChannels(0x40, 0x40, 0x40).ARGB);
  const qsizetype Table = 26 + 4;
  for (const qsizetype Cut : {Table, Table + 100, Table + 767}) {
    // A copy of exactly the cut length, so that a read past it leaves the allocation.
    const QByteArray Short(Indexed.constData(), Cut);
    EXPECT_FALSE(ReadPsdMergedPicture(Short, B)) << Cut;
  }

  // 2 x 1 white RGB pixels and a spot channel of full red ink on the second one (stored inverted).
  const QByteArray DisplayInfo = BigEndian(1, 4) + BigEndian(0, 2) + BigEndian(0xFFFF, 2) + BigEndian(0, 2) +
                                 BigEndian(0, 2) + BigEndian(0, 2) + BigEndian(100, 2) + char(2);
  const QByteArray Rgb =
      Psd(3, 4, 2, 1, {}, PsdResource(1077, DisplayInfo), QByteArray(6, '\xFF') + QByteArray("\xFF\0", 2));
  TBitmap32 Picture(2, 1);
  std::fill(Picture.Bits(), Picture.Bits() + 2, clWhite32);
  ApplyPsdSpotChannels(Rgb, Picture);
  EXPECT_EQ(Picture.Pixel(0, 0).ARGB, clWhite32.ARGB);
  EXPECT_EQ(Picture.Pixel(1, 0).ARGB, TColor32::FromChannels(255, 0, 0).ARGB);
  // Without spot channels nothing changes.
  const QByteArray Plain = Psd(3, 3, 2, 1, {}, {}, QByteArray("\x10\x20\x30\x40\x50\x60", 6));
  ASSERT_TRUE(ReadPsdMergedPicture(Plain, Picture));
  ApplyPsdSpotChannels(Plain, Picture);
  EXPECT_EQ(Picture.Pixel(1, 0).ARGB, TColor32::FromChannels(0x20, 0x40, 0x60).ARGB);
}

namespace {
// A little-endian TIFF of one strip: the entries (tag, type, value) sorted by tag, then the data.
QByteArray Tiff(std::vector<std::array<uint32_t, 3>> Entries, const QByteArray &Data) {
  const uint32_t DataAt = 8 + 2 + uint32_t(Entries.size() + 2) * 12 + 4;
  Entries.push_back({273, 4, DataAt});
  Entries.push_back({279, 4, uint32_t(Data.size())});
  std::sort(Entries.begin(), Entries.end());
  QByteArray T = QByteArray("II*\0", 4) + LittleEndian(8, 4) + LittleEndian(Entries.size(), 2);
  for (const auto &E : Entries) {
    const int Size = E[1] == 3 ? 2 : 4;
    T += LittleEndian(E[0], 2) + LittleEndian(E[1], 2) + LittleEndian(1, 4) + LittleEndian(E[2], Size) +
         QByteArray(4 - Size, '\0');
  }
  return T + LittleEndian(0, 4) + Data;
}
} // namespace

// Samples of 64 bits (floats, and signed integers that no reader takes) and wider: decoded or
// refused, never a shift past the width of the value.
TEST(TiffReaderSamples, SixtyFourBitsAndWider) {
  const auto Grey = [](uint32_t Bits, uint32_t Format) {
    return std::vector<std::array<uint32_t, 3>>{{256, 3, 2}, {257, 3, 1}, {258, 3, Bits}, {259, 3, 1},
                                                {262, 3, 1}, {277, 3, 1}, {278, 3, 1},    {339, 3, Format}};
  };
  double Values[2] = {0.0, 1.0};
  QByteArray Doubles(reinterpret_cast<const char *>(Values), sizeof Values);
  const TDecoded Float = Decode(Tiff(Grey(64, 3), Doubles));
  ASSERT_EQ(Float.Error, QString());
  EXPECT_EQ(Float.Bitmap.Pixel(0, 0).ARGB, clBlack32.ARGB);
  EXPECT_EQ(Float.Bitmap.Pixel(1, 0).ARGB, clWhite32.ARGB);
  for (const uint32_t Bits : {64u, 65u, 127u, 200u}) {
    const TDecoded Signed = Decode(Tiff(Grey(Bits, 2), QByteArray(int((2 * Bits + 7) / 8), '\x11')));
    if (Signed.Error.isEmpty()) {
      EXPECT_EQ(Signed.Bitmap.Width(), 2) << Bits;
    }
  }
}

// Text, suggested-palette and calibration chunks stating a gigabyte, in files of 57 bytes:
// refused at once, without taking the memory; so are chunks of other kinds stating as much.
TEST(PngReaderChunks, StatedHugeLengthsAreRefusedAtOnce) {
  // The sanitizers' own bookkeeping grows with the first allocations.
#ifdef ORV_SLOW_CHECKS
  constexpr qint64 MemoryBoundKb = 256 * 1024;
#else
  constexpr qint64 MemoryBoundKb = 64 * 1024;
#endif
  const bool Memory = ResetPeakMemory();
  for (const char *Type : {"zTXt", "iTXt", "tEXt", "sPLT", "pCAL", "sCAL", "eXIf", "iCCP", "abCd", "IDAT"}) {
    const QByteArray File = PngHeader(2, 2) + Chunk(Type, QByteArray("Title\0\0\0hello!!!", 16), 0x40000000).left(24);
    ASSERT_EQ(File.size(), 57);
    const qint64 Before = PeakMemoryKb();
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_EQ(Decode(File).Error, PictureMessages::Corrupted()) << Type;
    EXPECT_LT(Clock.elapsed(), TimeBoundMs(300)) << Type;
    if (Memory && Before > 0) {
      EXPECT_LT(PeakMemoryKb() - Before, MemoryBoundKb) << Type;
    }
    ResetPeakMemory();
  }
  // The same chunks whole are passed over: the picture reads.
  const QByteArray Idat = PngFile(Pattern(4, 3, true), false).mid(33);
  const QByteArray Texts = Chunk("tEXt", QByteArray("Title\0a", 7)) + Chunk("zTXt", QByteArray("T\0\0x", 4));
  const TDecoded D = Decode(PngHeader(4, 3) + Texts + Idat);
  EXPECT_EQ(D.Error, QString());
  EXPECT_EQ(D.Warning, QString());
}

// A PNG cut inside its image data shows the rows that came, the rest empty, with the warning;
// interlaced, the pixels of the passes that came. Cut before its image data, or so early that
// a large picture would be nearly empty, it is refused.
TEST(PngReaderChunks, CutInsideTheImageDataShowsWhatCame) {
  const TBitmap32 Source = Pattern(64, 48, true);
  for (const bool Interlaced : {false, true}) {
    SCOPED_TRACE(Interlaced ? "interlaced" : "progressive");
    const QByteArray File = PngFile(Source, Interlaced);
    const TDecoded Whole = Decode(File);
    ASSERT_EQ(Whole.Error, QString());
    ASSERT_EQ(Whole.Warning, QString());
    const qsizetype Data = File.indexOf("IDAT") + 4;
    for (const int Percent : {10, 50, 90}) {
      const QByteArray Cut = File.left(Data + (File.size() - 12 - Data) * Percent / 100);
      const TDecoded D = Decode(Cut);
      ASSERT_EQ(D.Error, QString()) << Percent;
      EXPECT_EQ(D.Warning, PictureMessages::Incomplete()) << Percent;
      ASSERT_EQ(D.Bitmap.Width(), 64);
      ASSERT_EQ(D.Bitmap.Height(), 48);
      size_t Came = 0, Empty = 0;
      for (size_t I = 0; I < D.Bitmap.CellCount(); ++I) {
        const uint32_t P = D.Bitmap.Bits()[I].ARGB;
        ASSERT_TRUE(P == 0 || P == Whole.Bitmap.Bits()[I].ARGB) << Percent << "% pixel " << I;
        (P == 0 ? Empty : Came) += 1;
      }
      EXPECT_GT(Came, 0u) << Percent;
      EXPECT_GT(Empty, 0u) << Percent;
      if (!Interlaced) {
        // Whole rows, then empty ones.
        int Y = 0;
        while (Y < 48 && RowEquals(D.Bitmap, Whole.Bitmap, Y))
          ++Y;
        EXPECT_GT(Y, 48 * Percent / 100 - 8) << Percent;
        for (; Y < 48; ++Y)
          EXPECT_TRUE(RowEmpty(D.Bitmap, Y)) << Percent << "% row " << Y;
      }
    }
    // Inside the header, and before the image data.
    EXPECT_EQ(Decode(File.left(40)).Error, PictureMessages::Corrupted());
    EXPECT_EQ(Decode(File.left(Data - 8)).Error, PictureMessages::Corrupted());
  }
  // 3000 x 2000: cut within its first eighth it is refused, at the half shown.
  TBitmap32 Large(3000, 2000);
  for (int Y = 0; Y < Large.Height(); ++Y)
    std::fill(Large.ScanLine(Y), Large.ScanLine(Y) + Large.Width(), TColor32::FromChannels(uint8_t(Y), 20, 30));
  const QByteArray File = Encode([&](QIODevice *D) { WritePng(D, Large, {TPngFilter::pnfUp, 1, false, 0}); });
  const qsizetype Data = File.indexOf("IDAT") + 4;
  EXPECT_EQ(Decode(File.left(Data + (File.size() - Data) / 20)).Error, PictureMessages::Corrupted());
  const TDecoded Half = Decode(File.left(Data + (File.size() - Data) / 2));
  EXPECT_EQ(Half.Error, QString());
  EXPECT_EQ(Half.Warning, PictureMessages::Incomplete());
}
