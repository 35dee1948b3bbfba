#include "platform/imaging/icoreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/bmpreader.h"
#include "platform/imaging/pictureerror.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace {
[[noreturn]] void Corrupted() { throw EPictureError(PictureMessages::Corrupted()); }

uint32_t U16(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8; }
uint32_t U32(const uint8_t *P) { return U16(P) | U16(P + 2) << 16; }
uint32_t Be32(const uint8_t *P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

bool IsPng(const uint8_t *P, int64_t N) { return N >= 33 && std::memcmp(P, "\x89PNG\r\n\x1A\n", 8) == 0; }

// The bytes a bitmap entry needs: header, palette, colours and mask.
int64_t DibEntryBytes(const uint8_t *P) {
  const int64_t HeaderSize = U32(P), W = int32_t(U32(P + 4)), H = int32_t(U32(P + 8)) / 2;
  const int Bits = int(U16(P + 14));
  if (W <= 0 || H <= 0 || W > 65536 || H > 65536 || Bits > 64) return 0;
  const int64_t Colours = Bits <= 8 ? (U32(P + 32) ? std::min<uint32_t>(U32(P + 32), 256) : 1u << Bits) : 0;
  return HeaderSize + 4 * Colours + ((W * Bits + 31) / 32 * 4 + (W + 31) / 32 * 4) * H;
}

// Size and depth of an entry from its own header (the directory's bytes may be 0 for 256 or
// wrong); false for an entry that is neither PNG nor a bitmap, and for one of a side beyond
// 65536 pixels (Oversized then set).
bool EntryShape(const uint8_t *P, int64_t N, int64_t &Width, int64_t &Height, int &Depth, bool &Oversized) {
  if (IsPng(P, N)) {
    if (Be32(P + 16) > 65536 || Be32(P + 20) > 65536) return !(Oversized = true);
    Width = Be32(P + 16), Height = Be32(P + 20);
    const int Channels[] = {1, 0, 3, 1, 2, 0, 4};
    Depth = P[24] * (P[25] <= 6 ? Channels[P[25]] : 1);
    return true;
  }
  if (N < 16 || U32(P) < 40 || U32(P) > N) return false;
  Width = int32_t(U32(P + 4)), Height = int32_t(U32(P + 8)) / 2, Depth = int(U16(P + 14));
  if (Width > 65536 || Height > 65536) return !(Oversized = true);
  return Width > 0 && Height > 0;
}
} // namespace

TIcoReader::TIcoReader(QIODevice *Stream) {
  if (!Stream) Corrupted();
  FBytes = ReadPictureBytes(Stream, MaxBytes);
  const auto *B = reinterpret_cast<const uint8_t *>(FBytes.constData());
  const int64_t N = FBytes.size();
  if (N < 6) Corrupted();
  const int Count = int(U16(B + 4));
  if (Count == 0 || 6 + 16 * int64_t(Count) > N) Corrupted();
  int64_t BestW = 0, BestH = 0;
  int BestDepth = -1;
  bool Oversized = false;
  for (int I = 0; I < Count; ++I) {
    const uint8_t *E = B + 6 + 16 * I;
    int64_t Size = U32(E + 8);
    const int64_t Offset = U32(E + 12);
    int64_t W = 0, H = 0;
    int Depth = 0;
    if (Offset < 6 || Offset >= N) continue;
    // Writers get the length of bitmap entries wrong (too short, even 8 for a cursor): a
    // bitmap entry takes what its header needs, as far as the file goes.
    if (!IsPng(B + Offset, N - Offset) && N - Offset >= 40 && U32(B + Offset) >= 40 && U32(B + Offset) <= 124)
      Size = std::max(Size, std::min(DibEntryBytes(B + Offset), N - Offset));
    if (Size <= 0 || Offset + Size > N || !EntryShape(B + Offset, Size, W, H, Depth, Oversized)) continue;
    if (W * H > BestW * BestH || (W * H == BestW * BestH && Depth > BestDepth)) {
      BestW = W, BestH = H, BestDepth = Depth;
      FEntry = Offset, FEntrySize = Size;
    }
  }
  if (BestDepth < 0 && Oversized) throw EPictureError(PictureMessages::TooLarge());
  if (BestDepth < 0) Corrupted();
  CheckPictureSize(BestW, BestH);
  FInfo.Format = TPictureFormat::pfIco;
  FInfo.Width = int(BestW);
  FInfo.Height = int(BestH);
}

void TIcoReader::Decode(TBitmap32 &Bitmap, int, int) {
  const auto *P = reinterpret_cast<const uint8_t *>(FBytes.constData()) + FEntry;
  QBuffer Entry;
  if (IsPng(P, FEntrySize)) {
    Entry.setData(FBytes.mid(FEntry, FEntrySize));
    Entry.open(QIODevice::ReadOnly);
    TPictureReader::Open(&Entry)->Read(Bitmap);
    return;
  }
  // The bitmap without its mask: the height of the picture alone, and for 32 bits a 56-byte
  // header whose alpha mask makes the fourth byte count.
  const uint32_t HeaderSize = U32(P);
  const int W = FInfo.Width, H = FInfo.Height, Bits = int(U16(P + 14));
  QByteArray Dib = FBytes.mid(FEntry, FEntrySize);
  auto SetU32 = [&](qsizetype At, uint32_t V) {
    for (int K = 0; K < 4; ++K)
      Dib[At + K] = char(V >> (8 * K));
  };
  SetU32(8, uint32_t(H));
  const bool Alpha = Bits == 32 && U32(P + 16) == 0;
  if (Alpha) {
    QByteArray Header = Dib.left(40);
    Header[0] = 56;
    Header[16] = 3; // bit fields
    Header.append(QByteArray("\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\x00\x00\x00\x00\xFF", 16));
    Dib = Header + Dib.mid(qsizetype(HeaderSize));
  }
  Entry.setData(Dib);
  Entry.open(QIODevice::ReadOnly);
  TBmpReader Reader(&Entry);
  Reader.Read(Bitmap);
  if (Bitmap.Width() != W || Bitmap.Height() != H) Corrupted();
  // The AND mask follows the colours, a bit a pixel, rows of whole 32-bit words, bottom
  // first; an entry whose alpha says something keeps it.
  const int Colours = Bits <= 8 ? int(U32(P + 32) ? U32(P + 32) : 1u << Bits) : 0;
  const int64_t MaskAt = int64_t(HeaderSize) + 4 * int64_t(Colours) + (int64_t(W) * Bits + 31) / 32 * 4 * H;
  const int64_t MaskStride = (int64_t(W) + 31) / 32 * 4;
  if (Alpha) {
    const TColor32 *Px = Bitmap.Bits();
    for (size_t I = 0; I < Bitmap.CellCount(); ++I)
      if (Px[I].A() != 255) return;
  }
  if (MaskAt + MaskStride * H > FEntrySize) return; // no mask: opaque
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t *Mask = P + MaskAt + MaskStride * (H - 1 - Y);
    TColor32 *Out = Bitmap.ScanLine(Y);
    for (int X = 0; X < W; ++X)
      if ((Mask[X >> 3] >> (7 - (X & 7))) & 1) Out[X].ARGB = 0;
  }
}
