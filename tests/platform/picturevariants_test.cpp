// The variants of each picture format as the format defines them, in tables of small files
// made here byte by byte, each compared with the picture it must give or with the message
// it must raise. Hostile headers are refused within a time bound and without setting aside
// what they declare.
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "platform/imaging/postscriptreader.h"
#include "tests/platform/allocationwatch.h"
#include "tests/platform/picturedecode.h"
#include "tests/platform/testbytes.h"
#include "tests/platform/tifffields.h"
#include "tests/timebound.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <tiffio.h>

void PrintTo(const QString &S, std::ostream *Out) { *Out << '"' << S.toStdString() << '"'; }

namespace {
using TPixels = std::vector<std::vector<TColor32>>; // rows, top first

TColor32 Rgba(int R, int G, int B, int A = 255) { return TColor32::FromChannels(uint8_t(R), uint8_t(G), uint8_t(B), uint8_t(A)); }

// Decodes Bytes at full size; the message of the picture error in Error, else empty.
TBitmap32 Decode(const QByteArray &Bytes, QString *Error = nullptr) {
  TBitmap32 B;
  const QString Said = DecodeInto(Bytes, B);
  if (!Error && !Said.isEmpty()) throw EPictureError(Said);
  if (Error) *Error = Said;
  return B;
}

QString DecodeError(const QByteArray &Bytes) {
  QString Error;
  Decode(Bytes, &Error);
  return Error;
}

// The largest difference of any channel between the decoded bitmap and the expected rows
// (1000 for a different size).
int MaxDiff(const TBitmap32 &B, const TPixels &P) {
  if (P.empty() || B.Height() != int(P.size()) || B.Width() != int(P[0].size())) return 1000;
  int D = 0;
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      const TColor32 Q = B.Pixel(X, Y), E = P[size_t(Y)][size_t(X)];
      D = std::max({D, std::abs(Q.R() - E.R()), std::abs(Q.G() - E.G()), std::abs(Q.B() - E.B()), std::abs(Q.A() - E.A())});
    }
  return D;
}

// A refused hostile file: the message, within 2 s, with no single allocation of 256 MB.
void ExpectBoundedRefusal(const char *Name, const QByteArray &Bytes, const QString &Message) {
  SCOPED_TRACE(Name);
  ResetLargestAllocation();
  QElapsedTimer Clock;
  Clock.start();
  EXPECT_EQ(DecodeError(Bytes), Message);
  EXPECT_LT(Clock.elapsed(), TimeBoundMs(2000));
  EXPECT_LT(LargestAllocation(), size_t(256) << 20);
}

// Decodes each case's file (made by File, with the picture it must give) and compares.
template <class TCase, size_t N>
void ExpectVariants(const TCase (&Cases)[N], const std::function<QByteArray(const TCase &, TPixels *)> &File,
                    int Tolerance = 0) {
  for (const TCase &T : Cases) {
    SCOPED_TRACE(T.Name);
    TPixels Expected;
    const QByteArray Bytes = File(T, &Expected);
    QString Error;
    const TBitmap32 B = Decode(Bytes, &Error);
    ASSERT_EQ(Error, QString());
    EXPECT_LE(MaxDiff(B, Expected), Tolerance);
  }
}

// ---- TGA ----

// Five by three pixels; the last two of the top row and the first two of the next are equal,
// so run-length packets cross a row end.
TPixels TgaSource() {
  return {{Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 128), Rgba(0, 0, 255, 0), Rgba(40, 80, 120, 200), Rgba(40, 80, 120, 200)},
          {Rgba(40, 80, 120, 200), Rgba(40, 80, 120, 200), Rgba(255, 255, 255, 255), Rgba(8, 16, 24, 64), Rgba(0, 0, 0, 255)},
          {Rgba(200, 100, 50, 255), Rgba(1, 2, 3, 4), Rgba(1, 2, 3, 4), Rgba(1, 2, 3, 4), Rgba(250, 250, 0, 255)}};
}

uint8_t Five(uint8_t V) { return uint8_t(V >> 3); }
uint8_t FiveTo8(uint8_t V) { return uint8_t((V << 3) | (V >> 2)); }

struct TTgaCase {
  const char *Name;
  int Type;       // 1, 2, 3 raw; 9, 10, 11 run-length coded
  int Bits;       // bits per pixel
  int Descriptor; // alpha bits, bit 4 right-to-left, bit 5 top-down
  int MapBits = 0;
  bool Footer = false;
  int ExtensionAlpha = -1; // attributes type in a 2.0 extension area; -1 none
  int IdLength = 0;
};

// The pixel bytes of C for the case (for colour-mapped pictures, C's index in Map).
QByteArray TgaPixel(const TTgaCase &T, TColor32 C, const std::vector<TColor32> &Map, int MapFirst) {
  TBytes P;
  auto Word16 = [](TColor32 C, bool Alpha) {
    return (Alpha && C.A() >= 128 ? 0x8000u : 0u) | uint32_t(Five(C.R())) << 10 | uint32_t(Five(C.G())) << 5 | Five(C.B());
  };
  auto Entry = [&](TColor32 C, int Bits) {
    if (Bits == 15 || Bits == 16) P.Le(Word16(C, Bits == 16), 2);
    else if (Bits == 24) P.Le(C.B(), 1).Le(C.G(), 1).Le(C.R(), 1);
    else P.Le(C.B(), 1).Le(C.G(), 1).Le(C.R(), 1).Le(C.A(), 1);
  };
  switch (T.Type & 7) {
  case 1:
    P.Le(uint64_t(std::find(Map.begin(), Map.end(), C) - Map.begin() + MapFirst), T.Bits / 8);
    break;
  case 3:
    P.Le(C.R(), 1);
    if (T.Bits == 16) P.Le(C.A(), 1);
    break;
  default:
    Entry(C, T.Bits);
  }
  return P.B;
}

std::vector<TColor32> DistinctColours(const TPixels &P) {
  std::vector<TColor32> Map;
  for (const auto &Row : P)
    for (TColor32 C : Row)
      if (std::find(Map.begin(), Map.end(), C) == Map.end()) Map.push_back(C);
  return Map;
}

QByteArray TgaFile(const TTgaCase &T, const TPixels &P, int MapFirst = 3) {
  const int W = int(P[0].size()), H = int(P.size());
  const std::vector<TColor32> Map = DistinctColours(P);
  const bool Mapped = (T.Type & 7) == 1;
  TBytes F;
  F.Le(T.IdLength, 1).Le(Mapped || T.MapBits ? 1 : 0, 1).Le(T.Type, 1);
  F.Le(Mapped || T.MapBits ? MapFirst : 0, 2).Le(Mapped || T.MapBits ? Map.size() : 0, 2).Le(T.MapBits, 1);
  F.Le(0, 2).Le(0, 2).Le(W, 2).Le(H, 2).Le(T.Bits, 1).Le(T.Descriptor, 1);
  F.Raw(QByteArray(T.IdLength, 'i'));
  if (Mapped || T.MapBits) {
    TTgaCase MapCase = T;
    MapCase.Type = 2;
    MapCase.Bits = T.MapBits;
    for (TColor32 C : Map)
      F.Raw(TgaPixel(MapCase, C, Map, 0));
  }
  // Pixels in stored order.
  std::vector<QByteArray> Stored;
  const bool RightToLeft = T.Descriptor & 0x10, TopDown = T.Descriptor & 0x20;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      Stored.push_back(TgaPixel(T, P[size_t(TopDown ? Y : H - 1 - Y)][size_t(RightToLeft ? W - 1 - X : X)], Map, MapFirst));
  if (T.Type < 9) {
    for (const QByteArray &S : Stored)
      F.Raw(S);
  } else {
    // Runs of equal pixels as run packets, the rest as raw packets.
    for (size_t I = 0; I < Stored.size();) {
      size_t Run = 1;
      while (I + Run < Stored.size() && Stored[I + Run] == Stored[I] && Run < 128)
        ++Run;
      if (Run > 1) {
        F.Le(0x80 | (Run - 1), 1).Raw(Stored[I]);
        I += Run;
        continue;
      }
      size_t Raw = 1;
      while (I + Raw < Stored.size() && Raw < 128 && !(I + Raw + 1 < Stored.size() && Stored[I + Raw + 1] == Stored[I + Raw]))
        ++Raw;
      F.Le(Raw - 1, 1);
      for (size_t K = 0; K < Raw; ++K)
        F.Raw(Stored[I + K]);
      I += Raw;
    }
  }
  if (T.Footer || T.ExtensionAlpha >= 0) {
    int64_t Extension = 0;
    if (T.ExtensionAlpha >= 0) {
      Extension = F.B.size();
      QByteArray Area(495, '\0');
      Area[0] = char(495 & 255), Area[1] = char(495 >> 8);
      Area[494] = char(T.ExtensionAlpha);
      F.Raw(Area);
    }
    F.Le(uint64_t(Extension), 4).Le(0, 4).Raw(QByteArray("TRUEVISION-XFILE.\0", 18));
  }
  return F.B;
}

// The picture the case must give of the source.
TPixels TgaExpected(const TTgaCase &T, TPixels P) {
  const bool AlphaBits = (T.Descriptor & 15) > 0 || ((T.Type & 7) == 2 && T.Bits == 32);
  const bool Meant = T.ExtensionAlpha != 1 && T.ExtensionAlpha != 2;
  const bool Alpha = AlphaBits && Meant;
  const int ColourBits = (T.Type & 7) == 1 ? T.MapBits : T.Bits;
  for (auto &Row : P)
    for (TColor32 &C : Row) {
      if ((T.Type & 7) == 3) C = Rgba(C.R(), C.R(), C.R(), T.Bits == 16 && Alpha ? C.A() : 255);
      else if (ColourBits <= 16)
        // A 16-bit colour's alpha bit counts when the descriptor declares one alpha bit.
        C = Rgba(FiveTo8(Five(C.R())), FiveTo8(Five(C.G())), FiveTo8(Five(C.B())),
                 ColourBits == 16 && Meant && (T.Descriptor & 15) == 1 ? (C.A() >= 128 ? 255 : 0) : 255);
      else if (ColourBits == 24 || !((T.Type & 7) == 1 ? Meant : Alpha))
        C = Rgba(C.R(), C.G(), C.B());
    }
  return P;
}

TEST(TgaVariants, EachVariantGivesItsPicture) {
  const TTgaCase Cases[] = {
      {"true colour 24, bottom-left origin, no footer", 2, 24, 0x00},
      {"true colour 24, top-left", 2, 24, 0x20},
      {"true colour 24, bottom-right", 2, 24, 0x10},
      {"true colour 24, top-right, footer", 2, 24, 0x30, 0, true},
      {"true colour 32 with alpha", 2, 32, 0x08},
      {"true colour 32, alpha bits not declared (alpha kept)", 2, 32, 0x00},
      {"true colour 32, extension says alpha to ignore", 2, 32, 0x08, 0, true, 1},
      // An extension area left zero ("no alpha") beside alpha the pixels mean, as writers make it.
      {"true colour 32, extension area of zeros", 2, 32, 0x08, 0, true, 0},
      {"true colour 32, extension says useful alpha", 2, 32, 0x28, 0, true, 3},
      {"true colour 16, no alpha bits", 2, 16, 0x00},
      {"true colour 16 with its alpha bit", 2, 16, 0x21},
      // Eight alpha bits declared for 16-bit pixels: the top bit's meaning is unknown.
      {"true colour 16, eight alpha bits declared: opaque", 2, 16, 0x08},
      {"true colour 15", 2, 15, 0x00},
      {"true colour with an unused colour map and an id field", 2, 24, 0x20, 24, false, -1, 7},
      {"grey 8", 3, 8, 0x00},
      {"grey 16 with alpha", 3, 16, 0x28},
      {"colour-mapped, 24-bit map", 1, 8, 0x00, 24},
      {"colour-mapped, 16-bit indices into a 32-bit map", 1, 16, 0x28, 32},
      {"colour-mapped, 15-bit map, top-left", 1, 8, 0x20, 15},
      {"colour-mapped, 16-bit map with alpha bit", 1, 8, 0x01, 16},
      {"colour-mapped, 16-bit map, eight alpha bits declared: opaque", 1, 8, 0x08, 16},
      {"run-length true colour 24", 10, 24, 0x00},
      {"run-length true colour 32, top-left, footer", 10, 32, 0x28, 0, true},
      // As common writers lay them out: alpha in every pixel, no alpha bits declared, an
      // extension area of zeros.
      {"run-length true colour 32, no alpha bits, bottom-left", 10, 32, 0x00, 0, true, 0},
      {"run-length true colour 32, no alpha bits, bottom-right", 10, 32, 0x10, 0, true, 0},
      {"run-length true colour 32, no alpha bits, top-right", 10, 32, 0x30, 0, true, 0},
      {"run-length true colour 16", 10, 16, 0x20},
      {"run-length grey 8", 11, 8, 0x20},
      {"run-length grey 16 with alpha", 11, 16, 0x08},
      {"run-length colour-mapped", 9, 8, 0x10, 24, true},
  };
  const TPixels Source = TgaSource();
  ExpectVariants<TTgaCase>(Cases, [&](const TTgaCase &T, TPixels *Expected) {
    *Expected = TgaExpected(T, Source);
    return TgaFile(T, Source);
  });
}

TEST(TgaVariants, PremultipliedAlphaIsUndone) {
  TPixels Stored = {{Rgba(100, 50, 0, 128), Rgba(0, 0, 0, 0)}};
  const QByteArray File = TgaFile({"premultiplied", 2, 32, 0x28, 0, true, 4}, Stored);
  EXPECT_EQ(MaxDiff(Decode(File), {{Rgba(199, 100, 0, 128), Rgba(0, 0, 0, 0)}}), 0);
}

TEST(TgaVariants, AlphaAllZeroMeansOpaque) {
  TPixels Stored = {{Rgba(10, 20, 30, 0), Rgba(40, 50, 60, 0)}};
  EXPECT_EQ(MaxDiff(Decode(TgaFile({"32-bit", 2, 32, 0x28}, Stored)), {{Rgba(10, 20, 30), Rgba(40, 50, 60)}}), 0);
}

TEST(TgaVariants, DamagedAndHostileFilesAreRefused) {
  const TPixels Source = TgaSource();
  const QString Corrupted = PictureMessages::Corrupted();
  const QByteArray Raw = TgaFile({"raw", 2, 24, 0x20}, Source);
  const QByteArray Rle = TgaFile({"rle", 10, 24, 0x20}, Source);
  QByteArray Mapped = TgaFile({"mapped", 1, 8, 0x20, 24}, Source, 0);
  Mapped[int(Mapped.size()) - 1] = char(200); // an index past the map
  QByteArray Bomb = Raw.left(18);
  Bomb[12] = Bomb[13] = Bomb[14] = Bomb[15] = char(0xFF);
  QByteArray RleBomb = Bomb;
  RleBomb[2] = 10;
  RleBomb.append(QByteArray(64, char(0xFF)));
  QByteArray Interleaved = Raw;
  Interleaved[17] = char(0x40);
  ExpectBoundedRefusal("raw pixels cut", Raw.left(Raw.size() - 2), Corrupted);
  ExpectBoundedRefusal("run-length packets cut", Rle.left(Rle.size() - 2), Corrupted);
  ExpectBoundedRefusal("colour index past the map", Mapped, Corrupted);
  ExpectBoundedRefusal("map cut", TgaFile({"mapped", 1, 8, 0x20, 24}, Source).left(30), Corrupted);
  ExpectBoundedRefusal("header of 65535 x 65535, no pixels", Bomb, PictureMessages::TooLarge());
  ExpectBoundedRefusal("run-length header of 65535 x 65535", RleBomb, PictureMessages::TooLarge());
  ExpectBoundedRefusal("interleaved rows", Interleaved, PictureMessages::Unsupported(QStringLiteral("TGA")));
  SetPictureMaxPixels(65535LL * 65535);
  ExpectBoundedRefusal("run-length bomb under a high cap", RleBomb, Corrupted);
  SetPictureMaxPixels(DefaultPictureMaxPixels);
}
} // namespace

// ---- TIFF ----
namespace {
struct TTiffCase {
  const char *Name;
  uint16_t Bits = 8, Samples = 3, Format = SAMPLEFORMAT_UINT, Planar = PLANARCONFIG_CONTIG;
  uint16_t Photometric = PHOTOMETRIC_RGB;
  int Extra = -1; // the ExtraSamples kind of the last sample, -1 none
  bool Tiled = false, Big = false;
  uint16_t Orientation = ORIENTATION_TOPLEFT;
};

constexpr int TiffW = 20, TiffH = 18;

// Sample S of pixel (X, Y) of the source as a fraction 0..1; alpha stays high enough that
// undoing premultiplication keeps one step of eight bits.
double TiffSource(int X, int Y, int S, bool IsAlpha) {
  if (IsAlpha) return (128 + (X * 7 + Y * 3) % 128) / 255.0;
  return ((X * 37 + Y * 11 + S * 71) % 256) / 255.0;
}

// Writes the case's file (through libtiff) and returns its bytes and the picture it must give.
QByteArray TiffFile(const TTiffCase &T, TPixels *Expected, const QString &Folder) {
  const QString Path = Folder + QStringLiteral("/t.tif");
  TIFF *Out = TIFFOpen(Path.toLocal8Bit().constData(), T.Big ? "w8" : "w");
  EXPECT_TRUE(Out);
  if (!Out) return {};
  TIFFSetField(Out, TIFFTAG_IMAGEWIDTH, uint32_t(TiffW));
  TIFFSetField(Out, TIFFTAG_IMAGELENGTH, uint32_t(TiffH));
  TIFFSetField(Out, TIFFTAG_BITSPERSAMPLE, T.Bits);
  TIFFSetField(Out, TIFFTAG_SAMPLESPERPIXEL, T.Samples);
  TIFFSetField(Out, TIFFTAG_SAMPLEFORMAT, T.Format);
  TIFFSetField(Out, TIFFTAG_PLANARCONFIG, T.Planar);
  TIFFSetField(Out, TIFFTAG_PHOTOMETRIC, T.Photometric);
  TIFFSetField(Out, TIFFTAG_ORIENTATION, T.Orientation);
  TIFFSetField(Out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  if (T.Extra >= 0) {
    const uint16_t Kind = uint16_t(T.Extra);
    TIFFSetField(Out, TIFFTAG_EXTRASAMPLES, uint16_t(1), &Kind);
  }
  const int Colours = T.Photometric == PHOTOMETRIC_RGB || T.Photometric == PHOTOMETRIC_CIELAB ? 3 : 1;
  const int AlphaAt = T.Extra == EXTRASAMPLE_ASSOCALPHA || T.Extra == EXTRASAMPLE_UNASSALPHA ? Colours : -1;
  const bool Separate = T.Planar == PLANARCONFIG_SEPARATE;
  const int PerPixel = Separate ? 1 : T.Samples;
  // One row of sample plane P (or of all samples), packed as the file stores it.
  auto Row = [&](int Y, int P, int Width, int X0) {
    QByteArray B;
    uint64_t Acc = 0;
    int AccBits = 0;
    for (int X = X0; X < X0 + Width; ++X)
      for (int K = 0; K < PerPixel; ++K) {
        const int S = Separate ? P : K;
        const int Sx = std::min(X, TiffW - 1);
        double V = TiffSource(Sx, Y, S, S == AlphaAt);
        if (T.Extra == EXTRASAMPLE_ASSOCALPHA && S < Colours) V *= TiffSource(Sx, Y, AlphaAt, true);
        if (T.Format == SAMPLEFORMAT_IEEEFP) {
          if (T.Bits == 32) {
            const float F = float(V);
            B.append(reinterpret_cast<const char *>(&F), 4);
          } else {
            B.append(reinterpret_cast<const char *>(&V), 8);
          }
        } else if (T.Bits == 16) {
          const uint16_t W = uint16_t(std::lround(V * 65535));
          B.append(reinterpret_cast<const char *>(&W), 2);
        } else if (T.Bits == 8 && T.Photometric == PHOTOMETRIC_CIELAB) {
          B.append(char(S == 0 ? std::lround(V * 255) : 0)); // grey: L* only
        } else {
          Acc = (Acc << T.Bits) | uint64_t(std::lround(V * ((1 << T.Bits) - 1)));
          AccBits += T.Bits;
          while (AccBits >= 8) {
            B.append(char(Acc >> (AccBits - 8)));
            AccBits -= 8;
          }
        }
      }
    if (AccBits > 0) B.append(char(Acc << (8 - AccBits)));
    return B;
  };
  const int Planes = Separate ? T.Samples : 1;
  if (T.Tiled) {
    TIFFSetField(Out, TIFFTAG_TILEWIDTH, uint32_t(16));
    TIFFSetField(Out, TIFFTAG_TILELENGTH, uint32_t(16));
    for (int P = 0; P < Planes; ++P)
      for (int Y0 = 0; Y0 < TiffH; Y0 += 16)
        for (int X0 = 0; X0 < TiffW; X0 += 16) {
          QByteArray Tile;
          for (int Y = Y0; Y < Y0 + 16; ++Y)
            Tile += Row(std::min(Y, TiffH - 1), P, 16, X0);
          TIFFWriteTile(Out, Tile.data(), uint32_t(X0), uint32_t(Y0), 0, uint16_t(P));
        }
  } else {
    TIFFSetField(Out, TIFFTAG_ROWSPERSTRIP, uint32_t(5));
    for (int P = 0; P < Planes; ++P)
      for (int Y = 0; Y < TiffH; ++Y) {
        QByteArray R = Row(Y, P, TiffW, 0);
        TIFFWriteScanline(Out, R.data(), uint32_t(Y), uint16_t(P));
      }
  }
  TIFFClose(Out);
  // The stored picture, then turned upright.
  TBitmap32 Stored(TiffW, TiffH);
  for (int Y = 0; Y < TiffH; ++Y)
    for (int X = 0; X < TiffW; ++X) {
      auto Channel = [&](int S) {
        double V = TiffSource(X, Y, S, false);
        if (T.Format == SAMPLEFORMAT_UINT && T.Bits < 8) V = std::round(V * ((1 << T.Bits) - 1)) / ((1 << T.Bits) - 1);
        if (T.Photometric == PHOTOMETRIC_MINISWHITE) V = 1 - V;
        return uint8_t(std::lround(V * 255));
      };
      const uint8_t A = AlphaAt >= 0 ? uint8_t(std::lround(TiffSource(X, Y, AlphaAt, true) * 255)) : 255;
      Stored.Pixel(X, Y) = Colours == 1 ? Rgba(Channel(0), Channel(0), Channel(0), A) : Rgba(Channel(0), Channel(1), Channel(2), A);
    }
  if (T.Orientation == ORIENTATION_BOTRIGHT) {
    TBitmap32 Turned(TiffW, TiffH);
    for (int Y = 0; Y < TiffH; ++Y)
      for (int X = 0; X < TiffW; ++X)
        Turned.Pixel(X, Y) = Stored.Pixel(TiffW - 1 - X, TiffH - 1 - Y);
    Stored = Turned;
  }
  Expected->assign(size_t(TiffH), std::vector<TColor32>(size_t(TiffW)));
  for (int Y = 0; Y < TiffH; ++Y)
    for (int X = 0; X < TiffW; ++X)
      (*Expected)[size_t(Y)][size_t(X)] = Stored.Pixel(X, Y);
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly));
  return File.readAll();
}
} // namespace

TEST(TiffVariants, EachVariantGivesItsPicture) {
  TIFFSetWarningHandler(nullptr);
  const TTiffCase Cases[] = {
      {"8-bit RGB"},
      {"16-bit RGB", 16},
      {"16-bit RGBA, planes separate, unassociated alpha", 16, 4, SAMPLEFORMAT_UINT, PLANARCONFIG_SEPARATE,
       PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA},
      {"16-bit RGBA, associated alpha", 16, 4, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, PHOTOMETRIC_RGB,
       EXTRASAMPLE_ASSOCALPHA},
      {"8-bit RGBA, associated alpha, planes separate", 8, 4, SAMPLEFORMAT_UINT, PLANARCONFIG_SEPARATE,
       PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA},
      {"12-bit grey", 12, 1, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, PHOTOMETRIC_MINISBLACK},
      {"12-bit RGB", 12, 3},
      {"4-bit grey, white is zero", 4, 1, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, PHOTOMETRIC_MINISWHITE},
      {"32-bit float RGB", 32, 3, SAMPLEFORMAT_IEEEFP},
      {"64-bit float grey", 64, 1, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG, PHOTOMETRIC_MINISBLACK},
      {"16-bit grey with alpha", 16, 2, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, PHOTOMETRIC_MINISBLACK,
       EXTRASAMPLE_UNASSALPHA},
      {"16-bit RGB in tiles", 16, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, PHOTOMETRIC_RGB, -1, true},
      {"8-bit RGBA in tiles, planes separate", 8, 4, SAMPLEFORMAT_UINT, PLANARCONFIG_SEPARATE, PHOTOMETRIC_RGB,
       EXTRASAMPLE_UNASSALPHA, true},
      {"BigTIFF 8-bit RGB", 8, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, PHOTOMETRIC_RGB, -1, false, true},
      {"BigTIFF 16-bit RGB, turned half round", 16, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, PHOTOMETRIC_RGB, -1,
       false, true, ORIENTATION_BOTRIGHT},
  };
  QTemporaryDir Folder;
  ExpectVariants<TTiffCase>(
      Cases, [&](const TTiffCase &T, TPixels *Expected) { return TiffFile(T, Expected, Folder.path()); }, 1);
}

TEST(TiffVariants, LabAndPalettes) {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath(QStringLiteral("p.tif"));
  auto Bytes = [&] {
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return F.readAll();
  };
  auto Begin = [&](uint16_t Bits, uint16_t Samples, uint16_t Photometric, uint32_t W = 2, uint32_t H = 1) {
    TIFF *Out = TIFFOpen(Path.toLocal8Bit().constData(), "w");
    SetTiffFields(Out, W, H, Bits, Samples, Photometric);
    return Out;
  };
  // CIELab: black, white and mid grey.
  TIFF *Out = Begin(8, 3, PHOTOMETRIC_CIELAB, 3);
  const uint8_t Lab[] = {0, 0, 0, 255, 0, 0, 128, 0, 0};
  TIFFWriteScanline(Out, const_cast<uint8_t *>(Lab), 0, 0);
  TIFFClose(Out);
  const TBitmap32 LabPicture = Decode(Bytes());
  EXPECT_LE(MaxDiff(LabPicture, {{Rgba(0, 0, 0), Rgba(255, 255, 255), Rgba(119, 119, 119)}}), 1);
  // Palette: 16-bit map entries.
  Out = Begin(8, 1, PHOTOMETRIC_PALETTE);
  std::vector<uint16_t> Red(256, 0), Green(256, 0), Blue(256, 0);
  Red[1] = 0xFFFF, Green[1] = 0x8080, Blue[2] = 0xFFFF;
  TIFFSetField(Out, TIFFTAG_COLORMAP, Red.data(), Green.data(), Blue.data());
  const uint8_t Indices[] = {1, 2};
  TIFFWriteScanline(Out, const_cast<uint8_t *>(Indices), 0, 0);
  TIFFClose(Out);
  EXPECT_LE(MaxDiff(Decode(Bytes()), {{Rgba(255, 128, 0), Rgba(0, 0, 255)}}), 1);
  // Palette: 16-bit indices.
  Out = Begin(16, 1, PHOTOMETRIC_PALETTE);
  std::vector<uint16_t> WideRed(65536, 0), WideGreen(65536, 0), WideBlue(65536, 0);
  WideRed[300] = 0xFFFF, WideGreen[40000] = 0xFFFF;
  TIFFSetField(Out, TIFFTAG_COLORMAP, WideRed.data(), WideGreen.data(), WideBlue.data());
  const uint16_t WideIndices[] = {300, 40000};
  TIFFWriteScanline(Out, const_cast<uint16_t *>(WideIndices), 0, 0);
  TIFFClose(Out);
  EXPECT_LE(MaxDiff(Decode(Bytes()), {{Rgba(255, 0, 0), Rgba(0, 255, 0)}}), 1);
}

TEST(TiffVariants, SampleKindsOfOtherWriters) {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath(QStringLiteral("s.tif"));
  // One row of samples (Row, native order, as libtiff takes them) written as the kind given.
  auto Write = [&](uint16_t Bits, uint16_t Samples, uint16_t Format, uint16_t Photometric, const void *Row,
                   uint32_t W, int Extra = -1) {
    TIFF *Out = TIFFOpen(Path.toLocal8Bit().constData(), "w");
    TIFFSetField(Out, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(Out, TIFFTAG_IMAGELENGTH, uint32_t(1));
    TIFFSetField(Out, TIFFTAG_BITSPERSAMPLE, Bits);
    TIFFSetField(Out, TIFFTAG_SAMPLESPERPIXEL, Samples);
    TIFFSetField(Out, TIFFTAG_SAMPLEFORMAT, Format);
    TIFFSetField(Out, TIFFTAG_PHOTOMETRIC, Photometric);
    TIFFSetField(Out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (Extra >= 0) {
      const uint16_t Kind = uint16_t(Extra);
      TIFFSetField(Out, TIFFTAG_EXTRASAMPLES, uint16_t(1), &Kind);
    }
    TIFFWriteScanline(Out, const_cast<void *>(Row), 0, 0);
    TIFFClose(Out);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return F.readAll();
  };
  const int16_t Signed16[] = {-32768, 0, 32767};
  const int8_t Signed8[] = {-128, 0, 127};
  const uint8_t Wide24[] = {0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF}; // little-endian 24-bit values
  const uint32_t Counts[] = {1000, 2000, 3000};
  const int32_t Levels[] = {0, 32768, 65535};
  const float Phases[] = {-3.0f, 0.0f, 3.0f};
  const uint16_t Cmyk16[] = {65535, 0, 0, 0, 0, 0, 0, 65535, 0, 0, 0, 0};
  const uint8_t CmykAlpha[] = {255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255};
  const float CmykFloat[] = {0, 0, 1, 0, 0, 0, 0, 0};
  const TColor32 Black = Rgba(0, 0, 0), Mid = Rgba(128, 128, 128), White = Rgba(255, 255, 255);
  struct TCase {
    const char *Name;
    QByteArray Bytes;
    std::vector<TColor32> Want;
  };
  const TCase Cases[] = {
      // Signed samples as other readers show them: 16-bit ones offset by half their range,
      // 8-bit ones levels of 0..127, negative ones black.
      {"16-bit signed grey", Write(16, 1, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK, Signed16, 3), {Black, Mid, White}},
      {"8-bit signed grey", Write(8, 1, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK, Signed8, 3),
       {Black, Black, Rgba(127, 127, 127)}},
      {"24-bit grey", Write(24, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, Wide24, 3), {Black, Mid, White}},
      // 32-bit integers and floats past 0..1 stretched over their own range.
      {"32-bit counts", Write(32, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, Counts, 3), {Black, Mid, White}},
      {"32-bit signed levels", Write(32, 1, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK, Levels, 3), {Black, Mid, White}},
      {"float phases", Write(32, 1, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, Phases, 3), {Black, Mid, White}},
      // CMYK of every depth, its alpha kept.
      {"16-bit CMYK", Write(16, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, Cmyk16, 3),
       {Rgba(0, 255, 255), Black, White}},
      {"8-bit CMYK with alpha", Write(8, 5, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, CmykAlpha, 3, EXTRASAMPLE_UNASSALPHA),
       {Rgba(0, 255, 255), Rgba(255, 0, 255, 0), Rgba(0, 0, 0, 255)}},
      {"float CMYK", Write(32, 4, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_SEPARATED, CmykFloat, 2), {Rgba(255, 255, 0), White}},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    QString Error;
    const TBitmap32 B = Decode(C.Bytes, &Error);
    ASSERT_EQ(Error, QString());
    ASSERT_EQ(B.Width(), int(C.Want.size()));
    for (int X = 0; X < B.Width(); ++X) {
      const TColor32 P = B.Pixel(X, 0), W = C.Want[size_t(X)];
      EXPECT_LE(std::max({std::abs(P.R() - W.R()), std::abs(P.G() - W.G()), std::abs(P.B() - W.B())}), 1)
          << X << " " << std::hex << P.ARGB;
      EXPECT_EQ(P.A(), W.A()) << X;
    }
  }
}

TEST(TiffVariants, BilevelOverTheCapDecodesReduced) {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath(QStringLiteral("fax.tif"));
  // 64 x 64, Group 4: the left half black, the right half white.
  TIFF *Out = TIFFOpen(Path.toLocal8Bit().constData(), "w");
  TIFFSetField(Out, TIFFTAG_IMAGEWIDTH, uint32_t(64));
  TIFFSetField(Out, TIFFTAG_IMAGELENGTH, uint32_t(64));
  TIFFSetField(Out, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
  TIFFSetField(Out, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(Out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(Out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(Out, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
  const uint8_t Line[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  for (uint32_t Y = 0; Y < 64; ++Y)
    TIFFWriteScanline(Out, const_cast<uint8_t *>(Line), Y, 0);
  TIFFClose(Out);
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QByteArray Bytes = F.readAll();
  SetPictureMaxPixels(1000);
  QString Error;
  const TBitmap32 B = Decode(Bytes, &Error);
  SetPictureMaxPixels(DefaultPictureMaxPixels);
  ASSERT_EQ(Error, QString());
  // 3 is the smallest factor that fits 1000 pixels: 22 x 22; column 10 holds two black pixels
  // of three.
  ASSERT_EQ(QSize(B.Width(), B.Height()), QSize(22, 22));
  EXPECT_EQ(B.Pixel(0, 5), Rgba(0, 0, 0));
  EXPECT_EQ(B.Pixel(21, 5), Rgba(255, 255, 255));
  EXPECT_EQ(B.Pixel(10, 5), Rgba(85, 85, 85));
}

TEST(TiffVariants, DamagedFilesAreRefused) {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath(QStringLiteral("p.tif"));
  auto Bytes = [&] {
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return F.readAll();
  };
  auto Begin = [&](uint16_t Bits, uint16_t Samples, uint16_t Photometric, uint32_t W = 2, uint32_t H = 1) {
    TIFF *Out = TIFFOpen(Path.toLocal8Bit().constData(), "w");
    SetTiffFields(Out, W, H, Bits, Samples, Photometric);
    return Out;
  };
  TIFF *Out = nullptr;
  // Cut pixel data, and a header claiming 100000 x 100000 pixels.
  Out = Begin(8, 3, PHOTOMETRIC_RGB, 64, 64);
  std::vector<uint8_t> Line(64 * 3, 0x55);
  for (uint32_t Y = 0; Y < 64; ++Y)
    TIFFWriteScanline(Out, Line.data(), Y, 0);
  TIFFClose(Out);
  const QByteArray Whole = Bytes();
  const int Pixels = Whole.indexOf(QByteArray(64, 0x55));
  ASSERT_GT(Pixels, 0);
  ExpectBoundedRefusal("pixels cut", Whole.left(Pixels + 100), PictureMessages::Corrupted());
  Out = Begin(8, 3, PHOTOMETRIC_RGB, 100000, 100000);
  TIFFSetField(Out, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
  std::vector<uint8_t> WideLine(100000 * 3, 0x55);
  TIFFWriteScanline(Out, WideLine.data(), 0, 0);
  TIFFClose(Out);
  ExpectBoundedRefusal("header of 100000 x 100000", Bytes(), PictureMessages::TooLarge());
}

// ---- PCX and DCX ----
namespace {
struct TPcxCase {
  const char *Name;
  int Bits, Planes, Version = 5, Encoding = 1;
  bool Palette256 = true;
  int LinePad = 0; // bytes a line holds beyond the even count its width needs
};

constexpr int PcxW = 13, PcxH = 4;

// Colour index (or channel value) of the source at (X, Y) for plane layouts of N colours.
int PcxIndex(int X, int Y, int Colours) { return (X * 3 + Y * 5) % Colours; }
uint8_t PcxChannel(int X, int Y, int C) { return uint8_t((X * 19 + Y * 41 + C * 97) & 0xFF); }

TColor32 PcxHeaderColour(int I) { return Rgba(I * 16, 255 - I * 16, (I * 40) & 0xFF); }
TColor32 PcxBigColour(int I) { return Rgba(I, (I * 7) & 0xFF, 255 - I); }

QByteArray PcxFile(const TPcxCase &T, TPixels *Expected) {
  const int LineBytes = (((PcxW * T.Bits + 7) / 8 + 1) & ~1) + T.LinePad;
  TBytes F;
  F.Le(0x0A, 1).Le(T.Version, 1).Le(T.Encoding, 1).Le(T.Bits, 1).Le(0, 2).Le(0, 2).Le(PcxW - 1, 2).Le(PcxH - 1, 2);
  F.Le(72, 2).Le(72, 2);
  for (int I = 0; I < 16; ++I) {
    const TColor32 C = PcxHeaderColour(I);
    F.Le(C.R(), 1).Le(C.G(), 1).Le(C.B(), 1);
  }
  F.Le(0, 1).Le(T.Planes, 1).Le(LineBytes, 2).Le(1, 2).Raw(QByteArray(58, '\0'));
  const bool Rgb = T.Bits == 8 && T.Planes >= 3;
  const int Colours = Rgb ? 0 : T.Bits == 8 ? 256 : 1 << (T.Bits * T.Planes);
  QByteArray Data;
  Expected->assign(PcxH, std::vector<TColor32>(PcxW));
  for (int Y = 0; Y < PcxH; ++Y) {
    QByteArray Line(LineBytes * T.Planes, '\0');
    for (int X = 0; X < PcxW; ++X) {
      TColor32 &E = (*Expected)[size_t(Y)][size_t(X)];
      if (Rgb) {
        for (int P = 0; P < T.Planes; ++P)
          Line[P * LineBytes + X] = char(PcxChannel(X, Y, P));
        E = Rgba(PcxChannel(X, Y, 0), PcxChannel(X, Y, 1), PcxChannel(X, Y, 2), T.Planes == 4 ? PcxChannel(X, Y, 3) : 255);
        continue;
      }
      const int Index = PcxIndex(X, Y, Colours);
      if (T.Bits == 8) Line[X] = char(Index);
      else if (T.Planes > 1)
        for (int P = 0; P < T.Planes; ++P)
          Line[P * LineBytes + X / 8] = char(Line[P * LineBytes + X / 8] | (((Index >> P) & 1) << (7 - X % 8)));
      else {
        const int PerByte = 8 / T.Bits;
        Line[X / PerByte] = char(Line[X / PerByte] | (Index << (8 - T.Bits * (X % PerByte + 1))));
      }
      if (T.Bits == 1 && T.Planes == 1) E = Index ? Rgba(255, 255, 255) : Rgba(0, 0, 0);
      else if (T.Bits == 8) E = T.Palette256 ? PcxBigColour(Index) : Rgba(Index, Index, Index);
      else if (T.Version == 3) {
        static const TColor32 Ega[16] = {Rgba(0, 0, 0), Rgba(0, 0, 170), Rgba(0, 170, 0), Rgba(0, 170, 170),
                                          Rgba(170, 0, 0), Rgba(170, 0, 170), Rgba(170, 85, 0), Rgba(170, 170, 170),
                                          Rgba(85, 85, 85), Rgba(85, 85, 255), Rgba(85, 255, 85), Rgba(85, 255, 255),
                                          Rgba(255, 85, 85), Rgba(255, 85, 255), Rgba(255, 255, 85), Rgba(255, 255, 255)};
        E = Ega[Index];
      } else E = PcxHeaderColour(Index);
    }
    Data += Line;
  }
  if (T.Encoding == 0) {
    F.Raw(Data);
  } else {
    // Runs over the whole picture, so that some cross from one row to the next.
    for (qsizetype I = 0; I < Data.size();) {
      qsizetype Run = 1;
      while (I + Run < Data.size() && Data[I + Run] == Data[I] && Run < 63)
        ++Run;
      if (Run > 1 || (uint8_t(Data[I]) & 0xC0) == 0xC0) F.Le(0xC0 | Run, 1);
      F.Le(uint8_t(Data[I]), 1);
      I += Run;
    }
  }
  if (T.Bits == 8 && T.Planes == 1 && T.Palette256) {
    F.Le(12, 1);
    for (int I = 0; I < 256; ++I) {
      const TColor32 C = PcxBigColour(I);
      F.Le(C.R(), 1).Le(C.G(), 1).Le(C.B(), 1);
    }
  }
  return F.B;
}
} // namespace

TEST(PcxVariants, EachVariantGivesItsPicture) {
  const TPcxCase Cases[] = {
      {"1 bit: black and white", 1, 1},
      {"1 bit in 4 planes: the header's 16 colours", 1, 4},
      {"1 bit in 3 planes", 1, 3},
      {"1 bit in 4 planes of version 3: the EGA colours", 1, 4, 3},
      // Each plane of a line takes the header's bytes per line, not the width's.
      {"1 bit in 4 planes, lines longer than the width", 1, 4, 5, 1, true, 2},
      {"24 bits in three planes, lines longer than the width", 8, 3, 5, 1, true, 4},
      {"2 bits: the header's first four colours", 2, 1},
      {"4 bits in one plane", 4, 1},
      {"8 bits with the 256-colour palette", 8, 1},
      {"8 bits without a palette: grey", 8, 1, 5, 1, false},
      {"24 bits in three planes", 8, 3},
      {"32 bits in four planes", 8, 4},
      {"24 bits, not run-length coded", 8, 3, 5, 0},
  };
  ExpectVariants<TPcxCase>(Cases, PcxFile);
}

TEST(PcxVariants, DcxGivesItsFirstPageAndDamagedFilesAreRefused) {
  TPixels First, Second;
  // The first page's palette ends the page, not the file.
  const QByteArray A = PcxFile({"8 bits", 8, 1}, &First), B = PcxFile({"24 bits", 8, 3}, &Second);
  TBytes Dcx;
  Dcx.Le(0x3ADE68B1u, 4).Le(16, 4).Le(16 + A.size(), 4).Le(0, 4).Raw(A).Raw(B);
  QString Error;
  EXPECT_EQ(MaxDiff(Decode(Dcx.B, &Error), First), 0);
  EXPECT_EQ(Error, QString());

  QByteArray Bomb = B.left(128);
  Bomb[8] = Bomb[9] = Bomb[10] = Bomb[11] = char(0xFF);
  QByteArray Planes2 = B;
  Planes2[65] = 2;
  ExpectBoundedRefusal("rows cut", B.left(B.size() - 20), PictureMessages::Corrupted());
  ExpectBoundedRefusal("header of 65536 x 65536", Bomb.append(QByteArray(100, char(0xFF))), PictureMessages::TooLarge());
  ExpectBoundedRefusal("8 bits in two planes", Planes2, PictureMessages::Unsupported(QStringLiteral("PCX")));
  ExpectBoundedRefusal("a page table pointing past the file", TBytes().Le(0x3ADE68B1u, 4).Le(4000, 4).Le(0, 4).B,
                       PictureMessages::Corrupted());
  SetPictureMaxPixels(int64_t(65536) * 65536);
  ExpectBoundedRefusal("a bomb under a high cap", Bomb, PictureMessages::Corrupted());
  SetPictureMaxPixels(DefaultPictureMaxPixels);
}

// ---- BMP and bare bitmaps ----
namespace {
struct TBmpCase {
  const char *Name;
  int HeaderSize, Bits;
  uint32_t Compression = 0;
  int Colours = 0;         // palette entries written (0: all the depth allows)
  bool TopDown = false;
  bool FileHeader = true;
  std::vector<uint32_t> Masks = {}; // red, green, blue (, alpha)
};

constexpr int BmpW = 6, BmpH = 3;

TColor32 BmpPaletteColour(int I) { return Rgba((I * 53) & 0xFF, (I * 29 + 7) & 0xFF, 255 - ((I * 17) & 0xFF)); }

// The shift and width of a bit mask's field.
std::pair<int, int> MaskField(uint32_t M) {
  int Shift = 0, Width = 0;
  while (!((M >> Shift) & 1))
    ++Shift;
  while (Shift + Width < 32 && ((M >> (Shift + Width)) & 1))
    ++Width;
  return {Shift, Width};
}

// Value of a channel of mask M for the 8-bit value V, and V as read back through the mask.
uint32_t ToMask(uint32_t M, uint8_t V) {
  if (!M) return 0;
  const auto [Shift, Width] = MaskField(M);
  const uint64_t Max = (uint64_t(1) << Width) - 1;
  return uint32_t((V * Max + 127) / 255) << Shift;
}
uint8_t ThroughMask(uint32_t M, uint8_t V) {
  if (!M) return 0;
  const auto [Shift, Width] = MaskField(M);
  const uint64_t Max = (uint64_t(1) << Width) - 1;
  return uint8_t(((ToMask(M, V) >> Shift) * 255 + Max / 2) / Max);
}

QByteArray BmpFile(const TBmpCase &T, TPixels *Expected) {
  const bool Indexed = T.Bits <= 8;
  const int Count = Indexed ? (T.Colours ? T.Colours : 1 << T.Bits) : 0;
  const bool Os2 = T.HeaderSize == 12;
  std::vector<uint32_t> Masks = T.Masks;
  if (Masks.empty() && T.Bits == 16) Masks = {0x7C00, 0x03E0, 0x001F};
  if (Masks.empty() && T.Bits == 32) Masks = {0xFF0000, 0xFF00, 0xFF};
  const bool Alpha = Masks.size() == 4 && Masks[3];
  TBytes Info;
  if (Os2) {
    Info.Le(12, 4).Le(BmpW, 2).Le(T.TopDown ? -BmpH : BmpH, 2).Le(1, 2).Le(T.Bits, 2);
  } else {
    Info.Le(uint64_t(T.HeaderSize), 4).Le(BmpW, 4).Le(uint32_t(T.TopDown ? -BmpH : BmpH), 4).Le(1, 2).Le(T.Bits, 2);
    Info.Le(T.Compression, 4).Le(0, 4).Le(2835, 4).Le(2835, 4).Le(T.Colours, 4).Le(0, 4);
    if (T.HeaderSize >= 52)
      for (size_t K = 0; K < 4; ++K)
        if (K < 3 || T.HeaderSize >= 56) Info.Le(K < Masks.size() ? Masks[K] : 0, 4);
    Info.Raw(QByteArray(T.HeaderSize - Info.B.size(), '\0'));
    if (T.HeaderSize == 40 && (T.Compression == 3 || T.Compression == 6))
      for (size_t K = 0; K < (T.Compression == 6 ? 4u : 3u); ++K)
        Info.Le(K < Masks.size() ? Masks[K] : 0, 4);
  }
  for (int I = 0; I < Count; ++I) {
    const TColor32 C = BmpPaletteColour(I);
    Info.Le(C.B(), 1).Le(C.G(), 1).Le(C.R(), 1);
    if (!Os2) Info.Le(0, 1);
  }
  const int Stride = (BmpW * T.Bits + 31) / 32 * 4;
  QByteArray Pixels(Stride * BmpH, '\0');
  Expected->assign(BmpH, std::vector<TColor32>(BmpW));
  for (int Y = 0; Y < BmpH; ++Y)
    for (int X = 0; X < BmpW; ++X) {
      const int StoredRow = T.TopDown ? Y : BmpH - 1 - Y;
      char *Row = Pixels.data() + Stride * StoredRow;
      TColor32 &E = (*Expected)[size_t(Y)][size_t(X)];
      if (Indexed) {
        const int Index = (X + Y * 2) % Count;
        const int PerByte = 8 / T.Bits;
        Row[X / PerByte] = char(Row[X / PerByte] | (Index << (8 - T.Bits * (X % PerByte + 1))));
        E = BmpPaletteColour(Index);
      } else {
        const uint8_t R = uint8_t(X * 40 + 10), G = uint8_t(Y * 90 + 5), B = uint8_t(X * Y * 20 + 77), A = uint8_t(X * 30 + Y * 50 + 20);
        if (T.Bits == 24) {
          Row[3 * X] = char(B), Row[3 * X + 1] = char(G), Row[3 * X + 2] = char(R);
          E = Rgba(R, G, B);
        } else {
          uint32_t V = ToMask(Masks[0], R) | ToMask(Masks[1], G) | ToMask(Masks[2], B) | (Alpha ? ToMask(Masks[3], A) : 0);
          if (T.Bits == 32 && !Alpha) V |= 0x5A000000u & ~(Masks[0] | Masks[1] | Masks[2]); // stray bits in the unused byte
          for (int K = 0; K < T.Bits / 8; ++K)
            Row[T.Bits / 8 * X + K] = char(V >> (8 * K));
          E = Rgba(ThroughMask(Masks[0], R), ThroughMask(Masks[1], G), ThroughMask(Masks[2], B), Alpha ? ThroughMask(Masks[3], A) : 255);
        }
      }
    }
  TBytes F;
  if (T.FileHeader) F.Raw("BM").Le(14 + Info.B.size() + Pixels.size(), 4).Le(0, 4).Le(14 + Info.B.size(), 4);
  return F.Raw(Info.B).Raw(Pixels).B;
}

// A 4 x 3 run-length bitmap of palette entries 0..3 from hand-written codes.
QByteArray RleBmp(int Bits, const QByteArray &Codes) {
  TBytes Info;
  Info.Le(40, 4).Le(4, 4).Le(3, 4).Le(1, 2).Le(Bits, 2).Le(Bits == 8 ? 1 : 2, 4).Le(Codes.size(), 4);
  Info.Le(0, 4).Le(0, 4).Le(4, 4).Le(0, 4);
  for (int I = 0; I < 4; ++I) {
    const TColor32 C = BmpPaletteColour(I);
    Info.Le(C.B(), 1).Le(C.G(), 1).Le(C.R(), 1).Le(0, 1);
  }
  return TBytes().Raw("BM").Le(14 + Info.B.size() + Codes.size(), 4).Le(0, 4).Le(14 + Info.B.size(), 4).Raw(Info.B).Raw(Codes).B;
}
} // namespace

TEST(BmpVariants, EachVariantGivesItsPicture) {
  const TBmpCase Cases[] = {
      {"24 bits", 40, 24},
      {"24 bits, top row first", 40, 24, 0, 0, true},
      {"8 bits", 40, 8},
      {"8 bits, a palette of five", 40, 8, 0, 5},
      {"4 bits", 40, 4},
      {"2 bits", 40, 2},
      {"1 bit", 40, 1},
      {"OS/2 header, 8 bits, a palette of three-byte entries", 12, 8},
      {"OS/2 header, 4 bits, a short palette", 12, 4, 0, 6},
      {"16 bits, 5-5-5", 40, 16},
      {"16 bits, bit fields 5-6-5", 40, 16, 3, 0, false, true, {0xF800, 0x07E0, 0x001F}},
      {"32 bits, the fourth byte unused", 40, 32},
      {"32 bits, bit fields with alpha in a version 5 header", 124, 32, 3, 0, false, true, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
      {"32 bits, alpha bit fields after the header", 40, 32, 6, 0, false, true, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
      {"32 bits, 10-10-10 bit fields in a version 4 header", 108, 32, 3, 0, false, true, {0x3FF00000, 0xFFC00, 0x3FF}},
      {"a bare bitmap as the clipboard holds it, 32 bits", 40, 32, 3, 0, false, false, {0xFF0000, 0xFF00, 0xFF}},
      {"a bare bitmap, 8 bits", 40, 8, 0, 0, false, false},
      {"a bare bitmap, version 5 header with alpha", 124, 32, 3, 0, true, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
  };
  ExpectVariants<TBmpCase>(Cases, BmpFile);
}

TEST(BmpVariants, IndicesPastThePaletteAreTheGreyOfTheirValue) {
  // Writers that cut the palette to the colours they count leave some pixels past it; each such
  // index shows as the grey of its value, so that the shapes they draw stay apart.
  struct TCase {
    TBmpCase Bmp;
    std::vector<int> TopRow; // indices written over the start of the top row
  };
  const TCase Cases[] = {
      {{"8 bits, a palette of five", 40, 8, 0, 5}, {5, 130, 255, 4}},
      {{"4 bits, an OS/2 palette of six", 12, 4, 0, 6}, {6, 9, 15, 5}},
  };
  for (const TCase &T : Cases) {
    SCOPED_TRACE(T.Bmp.Name);
    TPixels Expected;
    QByteArray File = BmpFile(T.Bmp, &Expected);
    // Bottom-up rows: the top row is the last stored.
    const int Stride = (BmpW * T.Bmp.Bits + 31) / 32 * 4, PerByte = 8 / T.Bmp.Bits;
    char *Top = File.data() + File.size() - Stride;
    for (size_t X = 0; X < T.TopRow.size(); ++X) {
      const int Index = T.TopRow[X], Shift = 8 - T.Bmp.Bits * (int(X) % PerByte + 1);
      char &Byte = Top[X / size_t(PerByte)];
      Byte = char((uint8_t(Byte) & ~(((1 << T.Bmp.Bits) - 1) << Shift)) | Index << Shift);
      Expected[0][X] = Index < T.Bmp.Colours ? BmpPaletteColour(Index) : Rgba(Index, Index, Index);
    }
    EXPECT_EQ(MaxDiff(Decode(File), Expected), 0);
  }
}

TEST(BmpVariants, RunLengthCodesWithDeltaAndEndOfLine) {
  const TColor32 C0 = BmpPaletteColour(0), C1 = BmpPaletteColour(1), C2 = BmpPaletteColour(2), C3 = BmpPaletteColour(3);
  // Pixels the codes skip keep what a zeroed bitmap holds, as a DIB section shows them: palette
  // entry 0, opaque (black for 24 bits).
  const TColor32 Skipped = C0, Black = Rgba(0, 0, 0);
  // Bottom row: an absolute run of 1, 2, 3 (padded to a word), a run of one 1, end of line.
  // Middle row: a delta of two right and one up skips the rest of it and the start of the top
  // row, whose last two pixels are 1 and 3; end of picture.
  const QByteArray Rle8("\x00\x03\x01\x02\x03\x00\x01\x01\x00\x00\x00\x02\x02\x01\x01\x01\x01\x03\x00\x01", 20);
  const TPixels Expected = {{Skipped, Skipped, C1, C3}, {Skipped, Skipped, Skipped, Skipped}, {C1, C2, C3, C1}};
  EXPECT_EQ(MaxDiff(Decode(RleBmp(8, Rle8)), Expected), 0);
  // The same picture in RLE4: runs alternate the two nibbles of their byte.
  const QByteArray Rle4("\x00\x03\x12\x30\x01\x10\x00\x00\x00\x02\x02\x01\x02\x13\x00\x01", 16);
  EXPECT_EQ(MaxDiff(Decode(RleBmp(4, Rle4)), Expected), 0);
  // A run alternating 1 and 2 over the whole bottom row, then the end of picture.
  const QByteArray Alternating("\x04\x12\x00\x01", 4);
  EXPECT_EQ(MaxDiff(Decode(RleBmp(4, Alternating)), {{Skipped, Skipped, Skipped, Skipped}, {Skipped, Skipped, Skipped, Skipped}, {C1, C2, C1, C2}}), 0);
  ExpectBoundedRefusal("codes cut before the end of picture", RleBmp(8, Rle8.left(10)), PictureMessages::Corrupted());

  // OS/2 2.x's 24-bit coding (64-byte header, compression 4): runs and literal pixels as blue,
  // green, red, literals padded to a word; the same picture.
  auto Bgr = [](TColor32 C) { return TBytes().Le(C.B(), 1).Le(C.G(), 1).Le(C.R(), 1).B; };
  TBytes Rle24;
  Rle24.Le(0, 1).Le(3, 1).Raw(Bgr(C1) + Bgr(C2) + Bgr(C3)).Le(0, 1).Le(1, 1).Raw(Bgr(C1)).Le(0, 2);
  Rle24.Le(0, 1).Le(2, 1).Le(2, 1).Le(1, 1).Le(1, 1).Raw(Bgr(C1)).Le(1, 1).Raw(Bgr(C3)).Le(0, 1).Le(1, 1);
  TBytes Os2;
  Os2.Le(64, 4).Le(4, 4).Le(3, 4).Le(1, 2).Le(24, 2).Le(4, 4).Le(Rle24.B.size(), 4).Raw(QByteArray(40, '\0'));
  const QByteArray Rle24File =
      TBytes().Raw("BM").Le(14 + 64 + Rle24.B.size(), 4).Le(0, 4).Le(14 + 64, 4).Raw(Os2.B).Raw(Rle24.B).B;
  EXPECT_EQ(MaxDiff(Decode(Rle24File), {{Black, Black, C1, C3}, {Black, Black, Black, Black}, {C1, C2, C3, C1}}), 0);
  ExpectBoundedRefusal("24-bit codes cut", Rle24File.left(Rle24File.size() - 6), PictureMessages::Corrupted());
}

TEST(BmpVariants, DamagedAndHostileFilesAreRefused) {
  TPixels Unused;
  const QByteArray Good = BmpFile({"24 bits", 40, 24}, &Unused);
  QByteArray Bomb = Good.left(54);
  Bomb[18] = Bomb[22] = char(0x60), Bomb[19] = Bomb[23] = char(0xEA); // 60000 x 60000
  Bomb[20] = Bomb[21] = Bomb[24] = Bomb[25] = 0;
  QByteArray SixtyFour = Good;
  SixtyFour[28] = 64;
  QByteArray Huffman = BmpFile({"OS/2 2 header", 64, 1}, &Unused);
  Huffman[30] = 3;
  ExpectBoundedRefusal("rows cut", Good.left(Good.size() - 3), PictureMessages::Corrupted());
  ExpectBoundedRefusal("header of 60000 x 60000", Bomb, PictureMessages::TooLarge());
  ExpectBoundedRefusal("64 bits a pixel", SixtyFour, PictureMessages::Unsupported(QStringLiteral("BMP")));
  ExpectBoundedRefusal("OS/2 Huffman coding", Huffman, PictureMessages::Unsupported(QStringLiteral("BMP")));
}

// ---- JPEG with damaged EXIF ----
namespace {
// A JPEG of a 16 x 8 picture (left half red, right half blue) with an APP1 segment of Payload
// behind its start marker.
QByteArray JpegWithApp1(const QByteArray &Payload) {
  QImage Image(16, 8, QImage::Format_RGB32);
  Image.fill(Qt::blue);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X)
      Image.setPixel(X, Y, qRgb(255, 0, 0));
  QByteArray Jpeg;
  QBuffer Out(&Jpeg);
  Out.open(QIODevice::WriteOnly);
  Image.save(&Out, "JPEG", 95);
  QByteArray Segment("\xFF\xE1", 2);
  Segment.append(char((Payload.size() + 2) >> 8)).append(char((Payload.size() + 2) & 0xFF)).append(Payload);
  return Jpeg.insert(2, Segment);
}

QByteArray Exif(const QByteArray &Tiff) { return QByteArray("Exif\0\0", 6) + Tiff; }
} // namespace

TEST(JpegVariants, DamagedExifIsIgnoredAndAReadableOrientationTurnsThePicture) {
  // IFD0 with one entry: orientation (0x112), SHORT, count 1, value V.
  auto Orientation = [](uint16_t V) {
    return TBytes().Raw("II").Le(42, 2).Le(8, 4).Le(1, 2).Le(0x112, 2).Le(3, 2).Le(1, 4).Le(V, 2).Le(0, 2).Le(0, 4).B;
  };
  struct {
    const char *Name;
    QByteArray Payload;
    bool Turned;
  } Cases[] = {
      {"IFD offset past the block", Exif(TBytes().Raw("II").Le(42, 2).Le(0x7FFFFFF0, 4).B), false},
      {"entry count past the block", Exif(TBytes().Raw("II").Le(42, 2).Le(8, 4).Le(0xFFFF, 2).B), false},
      {"no TIFF header", Exif(QByteArray("\x01\x02\x03", 3)), false},
      {"only the EXIF name", QByteArray("Exif", 4), false},
      {"orientation 9", Exif(Orientation(9)), false},
      {"orientation 6", Exif(Orientation(6)), true},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    QString Error;
    const TBitmap32 B = Decode(JpegWithApp1(C.Payload), &Error);
    ASSERT_EQ(Error, QString());
    ASSERT_EQ(B.Width(), C.Turned ? 8 : 16);
    // Upright, the red half is on the left; turned a quarter clockwise, it is on top.
    const TColor32 Red = C.Turned ? B.Pixel(4, 2) : B.Pixel(2, 4), Blue = C.Turned ? B.Pixel(4, 13) : B.Pixel(13, 4);
    EXPECT_GT(Red.R(), 200);
    EXPECT_GT(Blue.B(), 200);
  }
}

// ---- ICO and CUR ----
namespace {
// A bitmap entry of W x H: 32 bits with alpha A (0 everywhere when ZeroAlpha), or indexed with
// a palette of 1 << Bits entries; the AND mask is set in the left column. Expected receives
// the picture the entry must give.
QByteArray IcoBitmap(int W, int H, int Bits, bool ZeroAlpha, TPixels *Expected) {
  TBytes E;
  E.Le(40, 4).Le(W, 4).Le(2 * H, 4).Le(1, 2).Le(Bits, 2).Le(0, 4).Le(0, 4).Le(0, 4).Le(0, 4).Le(0, 4).Le(0, 4);
  const int Colours = Bits <= 8 ? 1 << Bits : 0;
  for (int I = 0; I < Colours; ++I) {
    const TColor32 C = BmpPaletteColour(I);
    E.Le(C.B(), 1).Le(C.G(), 1).Le(C.R(), 1).Le(0, 1);
  }
  const int Stride = (W * Bits + 31) / 32 * 4, MaskStride = (W + 31) / 32 * 4;
  Expected->assign(size_t(H), std::vector<TColor32>(size_t(W)));
  QByteArray Pixels(Stride * H, '\0'), Mask(MaskStride * H, '\0');
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const int Row = H - 1 - Y;
      TColor32 C;
      if (Bits == 32) {
        C = Rgba(X * 7, Y * 5, 100, ZeroAlpha ? 0 : (X + Y) * 3 + 10);
        for (int K = 0; K < 4; ++K)
          Pixels[Stride * Row + 4 * X + K] = char((K == 0 ? C.B() : K == 1 ? C.G() : K == 2 ? C.R() : C.A()));
        if (ZeroAlpha) C = Rgba(C.R(), C.G(), C.B());
      } else {
        const int Index = (X + Y) % Colours, PerByte = 8 / Bits;
        Pixels[Stride * Row + X / PerByte] = char(Pixels[Stride * Row + X / PerByte] | (Index << (8 - Bits * (X % PerByte + 1))));
        C = BmpPaletteColour(Index);
      }
      if (X == 0) Mask[MaskStride * Row] = char(0x80);
      const bool Masked = X == 0 && (Bits != 32 || ZeroAlpha);
      (*Expected)[size_t(Y)][size_t(X)] = Masked ? Rgba(0, 0, 0, 0) : C;
    }
  return E.Raw(Pixels).Raw(Mask).B;
}

QByteArray IcoFile(int Type, const std::vector<QByteArray> &Entries) {
  TBytes F;
  F.Le(0, 2).Le(Type, 2).Le(Entries.size(), 2);
  int64_t Offset = 6 + 16 * int64_t(Entries.size());
  for (const QByteArray &E : Entries) {
    F.Le(0, 1).Le(0, 1).Le(0, 1).Le(0, 1).Le(1, 2).Le(32, 2).Le(E.size(), 4).Le(uint64_t(Offset), 4);
    Offset += E.size();
  }
  for (const QByteArray &E : Entries)
    F.Raw(E);
  return F.B;
}
} // namespace

TEST(IcoVariants, TheLargestDeepestEntryWithItsMask) {
  TPixels Small, Shallow, Deep, Cursor, Opaque;
  const QByteArray S = IcoBitmap(16, 16, 8, false, &Small), L4 = IcoBitmap(32, 32, 4, false, &Shallow),
                   L32 = IcoBitmap(32, 32, 32, false, &Deep);
  EXPECT_EQ(MaxDiff(Decode(IcoFile(1, {S, L4, L32})), Deep), 0);
  EXPECT_EQ(MaxDiff(Decode(IcoFile(1, {L32, S, L4})), Deep), 0);
  EXPECT_EQ(MaxDiff(Decode(IcoFile(1, {S, L4})), Shallow), 0);
  EXPECT_EQ(MaxDiff(Decode(IcoFile(2, {IcoBitmap(32, 32, 1, false, &Cursor)})), Cursor), 0);
  EXPECT_EQ(MaxDiff(Decode(IcoFile(1, {IcoBitmap(16, 8, 32, true, &Opaque)})), Opaque), 0);
  // A PNG entry larger than the bitmaps is taken as PNG.
  QImage Big(48, 48, QImage::Format_ARGB32);
  Big.fill(qRgba(10, 200, 30, 128));
  QByteArray Png;
  QBuffer Out(&Png);
  Out.open(QIODevice::WriteOnly);
  Big.save(&Out, "PNG");
  const TBitmap32 B = Decode(IcoFile(1, {S, Png, L32}));
  ASSERT_EQ(B.Width(), 48);
  EXPECT_EQ(B.Pixel(5, 5), Rgba(10, 200, 30, 128));

  QByteArray PngBomb = Png;
  PngBomb[16] = PngBomb[20] = 0, PngBomb[17] = PngBomb[21] = 1; // 65536 x 65536 and more
  ExpectBoundedRefusal("an entry past the file", IcoFile(1, {S}).left(200), PictureMessages::Corrupted());
  ExpectBoundedRefusal("a PNG entry of 16 million x 16 million", IcoFile(1, {PngBomb}), PictureMessages::TooLarge());
}

// Writers that get a bitmap entry's length wrong: an icon saying half its bytes, cursors with
// a mask saying 8, as made by icon editors; each is read as its header says, mask and all.
TEST(IcoVariants, BitmapEntriesWithAWrongLength) {
  struct TCase {
    const char *Name;
    int Type, W, H, Bits;
    int Length; // the length field; -2 for half the entry
  } Cases[] = {{"icon of 4 bits, half its length", 1, 32, 32, 4, -2},
               {"cursor of 1 bit, length 8", 2, 1, 4, 1, 8},
               {"cursor of 8 bits, length 8", 2, 1, 4, 8, 8}};
  for (const TCase &T : Cases) {
    SCOPED_TRACE(T.Name);
    TPixels Expected;
    const QByteArray Entry = IcoBitmap(T.W, T.H, T.Bits, false, &Expected);
    QByteArray File = IcoFile(T.Type, {Entry});
    const uint32_t Length = T.Length == -2 ? uint32_t(Entry.size() / 2) : uint32_t(T.Length);
    for (int K = 0; K < 4; ++K)
      File[14 + K] = char(Length >> (8 * K));
    QString Error;
    const TBitmap32 B = Decode(File, &Error);
    ASSERT_EQ(Error, QString());
    EXPECT_EQ(MaxDiff(B, Expected), 0);
  }
}

// ---- PBM, PGM, PPM ----
TEST(PnmVariants, PlainAndRawFilesGiveTheirPictures) {
  const TColor32 K = Rgba(0, 0, 0), Wh = Rgba(255, 255, 255);
  auto Grey = [](int V) { return Rgba(V, V, V); };
  auto Raw16 = [](const char *Head, std::initializer_list<int> Values) {
    QByteArray B(Head);
    for (int V : Values)
      B.append(char(V >> 8)).append(char(V & 255));
    return B;
  };
  struct {
    const char *Name;
    QByteArray File;
    TPixels Expected;
  } Cases[] = {
      {"plain bitmap", "P1\n3 2\n0 1 0\n1 0 1\n", {{Wh, K, Wh}, {K, Wh, K}}},
      {"plain bitmap, digits run together, comments", "P1 # a comment\n3 # width\n2\n010\n101", {{Wh, K, Wh}, {K, Wh, K}}},
      {"plain grey map", "P2\n2 2\n255\n0 64\n128 255\n", {{Grey(0), Grey(64)}, {Grey(128), Grey(255)}}},
      {"plain grey map of 15 levels", "P2 2 1 15 15 5", {{Grey(255), Grey(85)}}},
      {"plain grey map of 1000 levels", "P2 2 1 1000 1000 500", {{Grey(255), Grey(128)}}},
      {"plain pixmap", "P3\n2 1\n255\n255 0 0  0 0 255\n", {{Rgba(255, 0, 0), Rgba(0, 0, 255)}}},
      {"raw bitmap of 10 pixels a row", QByteArray("P4\n10 2\n\xA0\x40\x01\xC0", 12), {{K, Wh, K, Wh, Wh, Wh, Wh, Wh, Wh, K}, {Wh, Wh, Wh, Wh, Wh, Wh, Wh, K, K, K}}},
      {"raw grey map", QByteArray("P5\n2 1\n255\n\x10\xF0", 13), {{Grey(16), Grey(240)}}},
      {"raw grey map of 16 bits", Raw16("P5\n2 1\n65535\n", {65535, 0x8080}), {{Grey(255), Grey(128)}}},
      {"raw pixmap", QByteArray("P6\n1 1\n255\n\x01\x02\x03", 14), {{Rgba(1, 2, 3)}}},
      {"raw pixmap of 12 bits", Raw16("P6 1 1 4095\n", {4095, 0, 2048}), {{Rgba(255, 0, 128)}}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    QString Error;
    const TBitmap32 B = Decode(C.File, &Error);
    ASSERT_EQ(Error, QString());
    EXPECT_EQ(MaxDiff(B, C.Expected), 0);
  }
  ExpectBoundedRefusal("a value above the maximum", "P2 2 1 15 16 5", PictureMessages::Corrupted());
  ExpectBoundedRefusal("raw samples cut", QByteArray("P6\n2 1\n255\n\x01\x02\x03", 14), PictureMessages::Corrupted());
  ExpectBoundedRefusal("plain samples missing", "P3\n2 1\n255\n255 0 0 0", PictureMessages::Corrupted());
  ExpectBoundedRefusal("header of 100000 x 100000", "P5\n100000 100000\n255\n", PictureMessages::TooLarge());
  SetPictureMaxPixels(int64_t(60000) * 60000);
  ExpectBoundedRefusal("60000 x 60000 under a high cap", "P5\n60000 60000\n255\n", PictureMessages::Corrupted());
  ExpectBoundedRefusal("plain 60000 x 60000 under a high cap", "P2\n60000 60000\n255\n1 2 3", PictureMessages::Corrupted());
  SetPictureMaxPixels(DefaultPictureMaxPixels);
}

// ---- PostScript and EPS ----
TEST(PostScriptVariants, EpsPsAndTheirLimits) {
  // An EPS of 72 x 36 points: its left half red, its right half transparent.
  const QByteArray Eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n%%EndComments\n"
                         "1 0 0 setrgbcolor 0 0 36 36 rectfill showpage\n%%EOF\n";
  QString Error;
  TBitmap32 B = Decode(Eps, &Error);
  ASSERT_EQ(Error, QString());
  ASSERT_EQ(B.Width(), 300);
  ASSERT_EQ(B.Height(), 150);
  EXPECT_EQ(B.Pixel(50, 75), Rgba(255, 0, 0));
  EXPECT_EQ(B.Pixel(250, 75).A(), 0);
  // The same behind a DOS EPS header.
  const QByteArray Dos = TBytes().Le(0xC6D3D0C5u, 4).Le(30, 4).Le(Eps.size(), 4).Raw(QByteArray(18, '\0')).Raw(Eps).B;
  EXPECT_EQ(MaxDiff(Decode(Dos), [&] {
              TPixels P(150, std::vector<TColor32>(300));
              for (int Y = 0; Y < 150; ++Y)
                for (int X = 0; X < 300; ++X)
                  P[size_t(Y)][size_t(X)] = B.Pixel(X, Y);
              return P;
            }()),
            0);
  // A page without a bounding box is an A4 page on white.
  const TBitmap32 Page = Decode("%!PS\n0 0 1 setrgbcolor 0 0 72 72 rectfill showpage\n");
  EXPECT_EQ(Page.Width(), 2479);
  EXPECT_EQ(Page.Height(), 3508);
  EXPECT_EQ(Page.Pixel(100, 3400), Rgba(0, 0, 255));
  EXPECT_EQ(Page.Pixel(1000, 1000), Rgba(255, 255, 255));

  // A page with a bounding box but no EPSF header is a page of the box's size on white, its
  // box's corner at the page's, and the size read first is the size decoded: a US-letter page
  // (asking for A4 itself) keeps its right and top edges; a box off the origin is moved.
  struct TPageCase {
    const char *Name;
    QByteArray Ps;
    int Width, Height;
    QPoint Coloured, White; // a pixel of the colour drawn, one left white
    TColor32 Colour;
  };
  const TPageCase Pages[] = {
      {"US letter", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%EndComments\n<</PageSize [595 842]>> setpagedevice\n"
                    "0 0 1 setrgbcolor 600 780 12 12 rectfill showpage\n",
       2550, 3300, QPoint(2545, 5), QPoint(2400, 200), Rgba(0, 0, 255)},
      {"box off the origin, no showpage", "%!PS-Adobe-2.0\r%%BoundingBox: 36 36 108 72\r%%EndComments\r"
                                          "1 0 0 setrgbcolor 36 36 36 36 rectfill\r",
       300, 150, QPoint(50, 75), QPoint(250, 75), Rgba(255, 0, 0)},
  };
  for (const TPageCase &T : Pages) {
    SCOPED_TRACE(T.Name);
    QBuffer In;
    In.setData(T.Ps);
    In.open(QIODevice::ReadOnly);
    const std::unique_ptr<TPictureReader> Reader = TPictureReader::Open(&In);
    EXPECT_EQ(QSize(Reader->Info().Width, Reader->Info().Height), QSize(T.Width, T.Height));
    TBitmap32 Out;
    Reader->Read(Out);
    ASSERT_EQ(QSize(Out.Width(), Out.Height()), QSize(T.Width, T.Height));
    EXPECT_EQ(Out.Pixel(T.Coloured.x(), T.Coloured.y()), T.Colour);
    EXPECT_EQ(Out.Pixel(T.White.x(), T.White.y()), Rgba(255, 255, 255));
  }

  // A document that reads a file of the system is stopped by -dSAFER; one that never ends,
  // by the time limit; a bounding box past the cap is refused before Ghostscript runs.
  EXPECT_EQ(DecodeError("%!PS\n(/etc/passwd) (r) file pop showpage\n"), PictureMessages::Corrupted());
  QBuffer Loop;
  Loop.setData("%!PS\n{} loop\n");
  Loop.open(QIODevice::ReadOnly);
  QElapsedTimer Clock;
  Clock.start();
  TPostScriptReader Endless(&Loop, 500);
  TBitmap32 Unused;
  EXPECT_THROW(Endless.Read(Unused), EPictureError);
  EXPECT_LT(Clock.elapsed(), TimeBoundMs(2000));
  ExpectBoundedRefusal("a bounding box of 100 m", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 283465 283465\n",
                       PictureMessages::TooLarge());
}
