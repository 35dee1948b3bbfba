// The variants of each picture format as the format defines them, in tables of small files
// made here byte by byte, each compared with the picture it must give or with the message
// it must raise. Hostile headers are refused within a time bound and without setting aside
// what they declare.
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "tests/platform/allocationwatch.h"
#include "tests/platform/testbytes.h"
#include "tests/timebound.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

void PrintTo(const QString &S, std::ostream *Out) { *Out << '"' << S.toStdString() << '"'; }

namespace {
using TPixels = std::vector<std::vector<TColor32>>; // rows, top first

TColor32 Rgba(int R, int G, int B, int A = 255) { return TColor32::FromChannels(uint8_t(R), uint8_t(G), uint8_t(B), uint8_t(A)); }

// Decodes Bytes at full size; the message of the picture error in Error, else empty.
TBitmap32 Decode(const QByteArray &Bytes, QString *Error = nullptr) {
  QBuffer Buffer;
  Buffer.setData(Bytes);
  Buffer.open(QIODevice::ReadOnly);
  TBitmap32 B;
  try {
    TPictureReader::Open(&Buffer)->Read(B);
  } catch (const EPictureError &E) {
    if (!Error) throw;
    *Error = E.Message();
  }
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
  const bool AlphaBits = (T.Descriptor & 15) > 0;
  const bool Alpha = AlphaBits && (T.ExtensionAlpha < 0 || T.ExtensionAlpha >= 3);
  const int ColourBits = (T.Type & 7) == 1 ? T.MapBits : T.Bits;
  for (auto &Row : P)
    for (TColor32 &C : Row) {
      if ((T.Type & 7) == 3) C = Rgba(C.R(), C.R(), C.R(), T.Bits == 16 && Alpha ? C.A() : 255);
      else if (ColourBits <= 16)
        C = Rgba(FiveTo8(Five(C.R())), FiveTo8(Five(C.G())), FiveTo8(Five(C.B())),
                 ColourBits == 16 && Alpha ? (C.A() >= 128 ? 255 : 0) : 255);
      else if (ColourBits == 24 || !((T.Type & 7) == 1 ? T.ExtensionAlpha < 0 || T.ExtensionAlpha >= 3 : Alpha))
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
      {"true colour 32, alpha bits not declared", 2, 32, 0x00},
      {"true colour 32, extension says no alpha", 2, 32, 0x08, 0, true, 0},
      {"true colour 32, extension says useful alpha", 2, 32, 0x28, 0, true, 3},
      {"true colour 16, no alpha bits", 2, 16, 0x00},
      {"true colour 16 with its alpha bit", 2, 16, 0x21},
      {"true colour 15", 2, 15, 0x00},
      {"true colour with an unused colour map and an id field", 2, 24, 0x20, 24, false, -1, 7},
      {"grey 8", 3, 8, 0x00},
      {"grey 16 with alpha", 3, 16, 0x28},
      {"colour-mapped, 24-bit map", 1, 8, 0x00, 24},
      {"colour-mapped, 16-bit indices into a 32-bit map", 1, 16, 0x28, 32},
      {"colour-mapped, 15-bit map, top-left", 1, 8, 0x20, 15},
      {"colour-mapped, 16-bit map with alpha bit", 1, 8, 0x01, 16},
      {"run-length true colour 24", 10, 24, 0x00},
      {"run-length true colour 32, top-left, footer", 10, 32, 0x28, 0, true},
      {"run-length true colour 16", 10, 16, 0x20},
      {"run-length grey 8", 11, 8, 0x20},
      {"run-length grey 16 with alpha", 11, 16, 0x08},
      {"run-length colour-mapped", 9, 8, 0x10, 24, true},
  };
  const TPixels Source = TgaSource();
  for (const TTgaCase &T : Cases) {
    SCOPED_TRACE(T.Name);
    QString Error;
    const TBitmap32 B = Decode(TgaFile(T, Source), &Error);
    ASSERT_EQ(Error, QString());
    EXPECT_EQ(MaxDiff(B, TgaExpected(T, Source)), 0);
  }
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
