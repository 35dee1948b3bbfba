#include "platform/imaging/bmpreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <vector>

namespace {
[[noreturn]] void Corrupted() { throw EPictureError(PictureMessages::Corrupted()); }
[[noreturn]] void Unsupported() { throw EPictureError(PictureMessages::Unsupported(QStringLiteral("BMP"))); }

uint32_t U16(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8; }
uint32_t U32(const uint8_t *P) { return U16(P) | U16(P + 2) << 16; }

enum : uint32_t { biRgb = 0, biRle8 = 1, biRle4 = 2, biBitFields = 3, biJpeg = 4, biPng = 5, biAlphaBitFields = 6 };
// OS/2 2.x's 24-bit run-length coding (its number 4), renumbered here apart from JPEG.
constexpr uint32_t biRle24 = 0x100;

bool KnownHeaderSize(uint32_t S) { return S == 12 || S == 16 || S == 40 || S == 52 || S == 56 || S == 64 || S == 108 || S == 124; }

struct THeaders {
  int64_t Start = 0;        // of the info header
  int64_t PixelOffset = -1; // from the file header; -1 for a bare bitmap
  uint32_t HeaderSize = 0, Compression = biRgb, Colours = 0;
  int64_t Width = 0, Height = 0;
  int Bits = 0;
  bool Os2 = false; // 12-byte header: palette entries of three bytes
  uint32_t Masks[4] = {0, 0, 0, 0};
};

THeaders ReadHeaders(const QByteArray &Bytes) {
  const auto *B = reinterpret_cast<const uint8_t *>(Bytes.constData());
  const int64_t N = Bytes.size();
  THeaders H;
  if (N >= 2 && B[0] == 'B' && B[1] == 'M') {
    if (N < 18) Corrupted();
    H.PixelOffset = U32(B + 10);
    H.Start = 14;
  }
  if (H.Start + 4 > N) Corrupted();
  H.HeaderSize = U32(B + H.Start);
  if (!KnownHeaderSize(H.HeaderSize) || H.Start + H.HeaderSize > N) Corrupted();
  const uint8_t *I = B + H.Start;
  if (H.HeaderSize == 12) {
    H.Os2 = true;
    H.Width = U16(I + 4), H.Height = int16_t(U16(I + 6)), H.Bits = int(U16(I + 10));
  } else {
    H.Width = int32_t(U32(I + 4)), H.Height = int32_t(U32(I + 8)), H.Bits = int(U16(I + 14));
    if (H.HeaderSize >= 20) H.Compression = U32(I + 16);
    if (H.HeaderSize >= 36) H.Colours = U32(I + 32);
    // OS/2 2.x headers (16 and 64 bytes) number Huffman 1D and 24-bit RLE as 3 and 4, and
    // hold no masks.
    const bool Os2v2 = H.HeaderSize == 16 || H.HeaderSize == 64;
    if (Os2v2 && H.Compression == 3) Unsupported();
    if (Os2v2 && H.Compression == 4) H.Compression = biRle24;
    if (!Os2v2 && H.HeaderSize >= 52)
      for (int K = 0; K < (H.HeaderSize >= 56 ? 4 : 3); ++K)
        H.Masks[K] = U32(I + 40 + 4 * K);
    else if (H.Compression == biBitFields || H.Compression == biAlphaBitFields) {
      // Masks follow a 40-byte header.
      const int Count = H.Compression == biAlphaBitFields ? 4 : 3;
      if (H.Start + H.HeaderSize + 4 * Count > N) Corrupted();
      for (int K = 0; K < Count; ++K)
        H.Masks[K] = U32(I + H.HeaderSize + 4 * K);
    }
  }
  return H;
}

// A bit-field: the mask's shift and width, and the value scaled to 8 bits.
struct TField {
  uint32_t Mask = 0;
  int Shift = 0, Width = 0;
  explicit TField(uint32_t M) : Mask(M) {
    if (!M) return;
    while (!((M >> Shift) & 1))
      ++Shift;
    while (Shift + Width < 32 && ((M >> (Shift + Width)) & 1))
      ++Width;
  }
  uint8_t Get(uint32_t V) const {
    if (!Mask) return 0;
    const uint64_t Max = (uint64_t(1) << Width) - 1;
    return uint8_t((((V & Mask) >> Shift) * 255 + Max / 2) / Max);
  }
};
} // namespace

bool MayBeDib(const char *Data, qint64 Size) {
  if (Size < 16) return false;
  const auto *B = reinterpret_cast<const uint8_t *>(Data);
  const uint32_t S = U32(B);
  if (!KnownHeaderSize(S)) return false;
  const uint32_t Planes = S == 12 ? U16(B + 8) : U16(B + 12), Bits = S == 12 ? U16(B + 10) : U16(B + 14);
  return Planes == 1 && (Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8 || Bits == 16 || Bits == 24 || Bits == 32);
}

TBmpReader::TBmpReader(QIODevice *Stream) {
  if (!Stream) Corrupted();
  FBytes = ReadPictureBytes(Stream, MaxBytes);
  const THeaders H = ReadHeaders(FBytes);
  if (H.Bits == 64) Unsupported();
  if (H.Width <= 0 || H.Height == 0) Corrupted();
  CheckPictureSize(H.Width, H.Height < 0 ? -H.Height : H.Height);
  FInfo.Format = TPictureFormat::pfBmp;
  FInfo.Width = int(H.Width);
  FInfo.Height = int(H.Height < 0 ? -H.Height : H.Height);
}

void TBmpReader::Decode(TBitmap32 &Bitmap, int, int) {
  const THeaders H = ReadHeaders(FBytes);
  const auto *B = reinterpret_cast<const uint8_t *>(FBytes.constData());
  const int64_t N = FBytes.size();
  const int W = int(H.Width), Rows = int(H.Height < 0 ? -H.Height : H.Height);
  const bool TopDown = H.Height < 0;

  // Masks of the bit-field kinds follow a 40-byte header; the palette follows both.
  int64_t PaletteAt = H.Start + H.HeaderSize;
  if (H.HeaderSize == 40 && (H.Compression == biBitFields || H.Compression == biAlphaBitFields))
    PaletteAt += H.Compression == biAlphaBitFields ? 16 : 12;

  if (H.Compression == biJpeg || H.Compression == biPng) {
    // The pixel data is a whole picture of its own.
    const int64_t At = H.PixelOffset >= 0 ? H.PixelOffset : PaletteAt;
    if (At >= N) Corrupted();
    QBuffer Embedded;
    Embedded.setData(FBytes.mid(At));
    Embedded.open(QIODevice::ReadOnly);
    const TPictureFormat Inner = DetectPictureFormat(&Embedded);
    if (Inner != (H.Compression == biJpeg ? TPictureFormat::pfJpeg : TPictureFormat::pfPng)) Corrupted();
    TPictureReader::Open(&Embedded)->Read(Bitmap);
    return;
  }
  const bool Rle = H.Compression == biRle8 || H.Compression == biRle4 || H.Compression == biRle24;
  if ((H.Compression == biRle8 && H.Bits != 8) || (H.Compression == biRle4 && H.Bits != 4) ||
      (H.Compression == biRle24 && H.Bits != 24))
    Corrupted();
  if (!Rle && H.Compression != biRgb && H.Compression != biBitFields && H.Compression != biAlphaBitFields) Unsupported();
  if (H.Bits != 1 && H.Bits != 2 && H.Bits != 4 && H.Bits != 8 && H.Bits != 16 && H.Bits != 24 && H.Bits != 32)
    Corrupted();

  // The palette: as many entries as the header says (all the depth allows when it says 0),
  // but no more than lie between the headers and the pixels.
  std::vector<TColor32> Palette;
  if (H.Bits <= 8) {
    const int EntryBytes = H.Os2 ? 3 : 4;
    int64_t Count = H.Colours ? std::min<int64_t>(H.Colours, 256) : int64_t(1) << H.Bits;
    const int64_t End = H.PixelOffset >= PaletteAt ? std::min(H.PixelOffset, N) : N;
    Count = std::min<int64_t>(Count, (End - PaletteAt) / EntryBytes);
    if (Count <= 0) Corrupted();
    for (int64_t I = 0; I < Count; ++I) {
      const uint8_t *E = B + PaletteAt + I * EntryBytes;
      Palette.push_back(TColor32::FromChannels(E[2], E[1], E[0]));
    }
    PaletteAt += Count * EntryBytes;
  }
  // Indices past the palette have no colour of their own; each is the grey of its value, so
  // that the shapes they draw stay apart (one colour for all would merge them into a blot).
  for (size_t I = Palette.size(); I < 256; ++I)
    Palette.push_back(TColor32::FromChannels(uint8_t(I), uint8_t(I), uint8_t(I)));
  const int64_t PixelsAt = H.PixelOffset >= 0 ? H.PixelOffset : PaletteAt;
  if (PixelsAt > N) Corrupted();

  if (Rle) {
    // What the codes skip (deltas, ends of lines and of the picture) keeps the value a zeroed
    // bitmap has: palette entry 0, black for 24 bits, opaque.
    if (N - PixelsAt < 2) Corrupted();
    Bitmap.SetSizeUninitialised(W, Rows);
    Bitmap.Clear(H.Compression == biRle24 ? TColor32::FromChannels(0, 0, 0) : Palette[0]);
    int X = 0, Y = 0;
    int64_t At = PixelsAt;
    auto PutColour = [&](TColor32 C) {
      if (X < W && Y < Rows) Bitmap.ScanLine(TopDown ? Y : Rows - 1 - Y)[X] = C;
      ++X;
    };
    auto Put = [&](int Index) { PutColour(Palette[size_t(Index)]); };
    const bool Four = H.Compression == biRle4, Rgb = H.Compression == biRle24;
    auto Bgr = [](const uint8_t *P) { return TColor32::FromChannels(P[2], P[1], P[0]); };
    while (true) {
      if (At + 2 > N) Corrupted();
      const int Count = B[At], Code = B[At + 1];
      At += 2;
      if (Count > 0 && Rgb) {
        // A run: the count, then the colour as blue, green, red.
        if (At + 2 > N) Corrupted();
        const TColor32 C = Bgr(B + At - 1);
        At += 2;
        for (int K = 0; K < Count; ++K)
          PutColour(C);
      } else if (Count > 0) {
        for (int K = 0; K < Count; ++K)
          Put(Four ? (K & 1 ? Code & 15 : Code >> 4) : Code);
      } else if (Code == 0) {
        X = 0, ++Y;
      } else if (Code == 1) {
        break;
      } else if (Code == 2) {
        if (At + 2 > N) Corrupted();
        X += B[At], Y += B[At + 1];
        At += 2;
      } else {
        // Literal pixels, padded to a whole 16-bit word.
        const int64_t Bytes = Four ? (Code + 1) / 2 : Rgb ? 3 * Code : Code;
        if (At + Bytes > N) Corrupted();
        for (int K = 0; K < Code; ++K)
          if (Rgb) PutColour(Bgr(B + At + 3 * K));
          else Put(Four ? (K & 1 ? B[At + K / 2] & 15 : B[At + K / 2] >> 4) : B[At + K]);
        At += (Bytes + 1) & ~int64_t(1);
      }
      if (Y >= Rows) break;
    }
    return;
  }

  const int64_t Stride = (int64_t(W) * H.Bits + 31) / 32 * 4;
  if (N - PixelsAt < Stride * Rows) Corrupted();
  uint32_t Masks[4] = {H.Masks[0], H.Masks[1], H.Masks[2], H.Masks[3]};
  const bool Fields = H.Compression == biBitFields || H.Compression == biAlphaBitFields;
  if (!Fields && H.Bits == 16) Masks[0] = 0x7C00, Masks[1] = 0x03E0, Masks[2] = 0x001F, Masks[3] = 0;
  if (!Fields && H.Bits == 32) Masks[0] = 0xFF0000, Masks[1] = 0xFF00, Masks[2] = 0xFF, Masks[3] = 0;
  const TField R(Masks[0]), G(Masks[1]), Bl(Masks[2]), A(Masks[3]);
  const bool UseAlpha = (H.Bits == 16 || H.Bits == 32) && Masks[3] != 0;
  Bitmap.SetSizeUninitialised(W, Rows);
  for (int Y = 0; Y < Rows; ++Y) {
    const uint8_t *Row = B + PixelsAt + Stride * Y;
    TColor32 *Out = Bitmap.ScanLine(TopDown ? Y : Rows - 1 - Y);
    for (int X = 0; X < W; ++X) {
      switch (H.Bits) {
      case 24:
        Out[X] = TColor32::FromChannels(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
        break;
      case 16:
      case 32: {
        const uint32_t V = H.Bits == 16 ? U16(Row + 2 * X) : U32(Row + 4 * X);
        Out[X] = TColor32::FromChannels(R.Get(V), G.Get(V), Bl.Get(V), UseAlpha ? A.Get(V) : 255);
        break;
      }
      default: {
        const int PerByte = 8 / H.Bits;
        const int Index = (Row[X / PerByte] >> (8 - H.Bits * (X % PerByte + 1))) & ((1 << H.Bits) - 1);
        Out[X] = Palette[size_t(Index)];
      }
      }
    }
  }
  if (UseAlpha) OpaqueWhenAlphaIsZero(Bitmap);
}
