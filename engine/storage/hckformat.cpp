#include "engine/storage/hckformat.h"

#include "engine/pixels/boxshrinker.h"
#include "engine/storage/bytecodec.h"
#include "platform/core/numeric.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void Fail(const char *Message) { throw ERasterError(QString::fromUtf8(Message)); }
[[noreturn]] void Corrupted() { Fail("Image file is corrupted"); }

constexpr int64_t MaxInt32 = std::numeric_limits<int32_t>::max();
// The largest bitmap the program holds (TBitmap32's limits).
constexpr int64_t MaxSide = 65536;
constexpr int64_t MaxPixels = (int64_t(1) << 31) / 4;

int32_t ReadLE32(const uint8_t *P) {
  return int32_t(uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24));
}
void WriteLE32(uint8_t *P, int32_t V) {
  uint32_t U = uint32_t(V);
  for (int K = 0; K < 4; ++K)
    P[K] = uint8_t(U >> (8 * K));
}

// Bytes the stream still holds; unknown (and then checked by reading) for sequential devices.
int64_t Remaining(QIODevice *S) {
  if (S->isSequential()) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(0, S->size() - S->pos());
}

bool ReadExact(QIODevice *S, uint8_t *Dest, int64_t N) {
  while (N > 0) {
    qint64 Got = S->read(reinterpret_cast<char *>(Dest), N);
    if (Got <= 0) {
      if (Got == 0 && S->isSequential() && S->waitForReadyRead(30000)) continue;
      return false;
    }
    Dest += Got;
    N -= Got;
  }
  return true;
}

int32_t ReadInt32(QIODevice *S) {
  uint8_t B[4];
  if (!ReadExact(S, B, 4)) Corrupted();
  return ReadLE32(B);
}

// Reads N bytes in slices, so that a length from a sequential stream is backed by data
// before memory is committed to it.
std::vector<uint8_t> ReadBlock(QIODevice *S, int64_t N) {
  constexpr int64_t Slice = int64_t(16) << 20;
  std::vector<uint8_t> Out;
  if (!S->isSequential()) Out.reserve(size_t(N));
  while (int64_t(Out.size()) < N) {
    size_t At = Out.size();
    int64_t K = std::min(Slice, N - int64_t(At));
    Out.resize(At + size_t(K));
    if (!ReadExact(S, Out.data() + At, K)) return {};
  }
  return Out;
}

void Skip(QIODevice *S, int64_t N) {
  if (!S->isSequential()) {
    if (!S->seek(S->pos() + N)) Corrupted();
    return;
  }
  if (S->skip(N) != N) Corrupted();
}

bool ValidDepth(uint8_t D, bool OneBit) { return D == 0 || D == 8 || (OneBit && D == 1); }

// Header fields that must hold before anything is allocated for the page.
void CheckHeader(const THckHeader &H) {
  if (!H.HasSignature() || H.Width < 0 || H.Height < 0) Corrupted();
  if (!ValidDepth(H.AlphaDepth, true) || !ValidDepth(H.RedDepth, false) || !ValidDepth(H.GreenDepth, false) ||
      !ValidDepth(H.BlueDepth, false) || !ValidDepth(H.GreyDepth, true))
    Corrupted();
  // S is a 32-bit field of packed pages, and the bitmap has to fit the program's limits.
  if (H.PageSize() > MaxInt32 || H.Width > MaxSide || H.Height > MaxSide || int64_t(H.Width) * H.Height > MaxPixels)
    Corrupted();
}

void KeepSettings(TBitmap32 &Target, TBitmap32 &&Decoded) {
  TDrawMode DrawMode = Target.DrawMode;
  TCombineMode CombineMode = Target.CombineMode;
  TResamplerKind Resampler = Target.Resampler;
  uint8_t MasterAlpha = Target.MasterAlpha;
  TColor32 OuterColor = Target.OuterColor;
  Target = std::move(Decoded);
  Target.DrawMode = DrawMode;
  Target.CombineMode = CombineMode;
  Target.Resampler = Resampler;
  Target.MasterAlpha = MasterAlpha;
  Target.OuterColor = OuterColor;
  Target.Changed();
}

} // namespace

std::array<uint8_t, HckHeaderSize> THckHeader::ToBytes() const {
  std::array<uint8_t, HckHeaderSize> B{};
  std::memcpy(B.data(), Signature.data(), 4);
  WriteLE32(B.data() + 4, Width);
  WriteLE32(B.data() + 8, Height);
  WriteLE32(B.data() + 12, PageCount);
  B[16] = AlphaDepth;
  B[17] = RedDepth;
  B[18] = GreenDepth;
  B[19] = BlueDepth;
  B[20] = GreyDepth;
  B[21] = Coding;
  B[22] = uint8_t(Reserved);
  B[23] = uint8_t(Reserved >> 8);
  return B;
}

THckHeader THckHeader::FromBytes(const uint8_t *B) {
  THckHeader H;
  std::memcpy(H.Signature.data(), B, 4);
  H.Width = ReadLE32(B + 4);
  H.Height = ReadLE32(B + 8);
  H.PageCount = ReadLE32(B + 12);
  H.AlphaDepth = B[16];
  H.RedDepth = B[17];
  H.GreenDepth = B[18];
  H.BlueDepth = B[19];
  H.GreyDepth = B[20];
  H.Coding = B[21];
  H.Reserved = uint16_t(B[22] | (B[23] << 8));
  return H;
}

int THckHeader::BytesPerPixel() const {
  return (int(AlphaDepth) + RedDepth + GreenDepth + BlueDepth + GreyDepth + 7) / 8;
}

int64_t THckHeader::PageSize() const {
  int64_t Row = int64_t(Width) * BytesPerPixel(), S;
  // Two 31-bit sides and up to 160 bytes per pixel can pass 63 bits: saturate.
  if (__builtin_mul_overflow(Row, int64_t(Height), &S))
    return (Row < 0) != (Height < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return S;
}

bool HckCanRead(QIODevice *Stream) {
  if (!Stream) return false;
  QByteArray Head = Stream->peek(HckHeaderSize);
  return Head.size() == HckHeaderSize && std::memcmp(Head.constData(), "HCK\0", 4) == 0;
}

std::vector<uint8_t> HckBitmapToPlanes(const TBitmap32 &Bitmap) {
  const size_t N = Bitmap.CellCount();
  std::vector<uint8_t> Page(4 * N);
  uint8_t *A = Page.data(), *R = A + N, *G = R + N, *B = G + N;
  const TColor32 *Px = Bitmap.Bits();
  for (size_t I = 0; I < N; ++I) {
    uint32_t C = Px[I].ARGB;
    A[I] = uint8_t(C >> 24);
    R[I] = uint8_t(C >> 16);
    G[I] = uint8_t(C >> 8);
    B[I] = uint8_t(C);
  }
  return Page;
}

namespace {
// Where each plane of a page lies, checked against the page's length. Each plane must lie
// inside the page: a header can name more planes than its own bytes-per-pixel leaves room
// for (two 1-bit planes of a 1 x 1 picture need two bytes).
struct TPlaneLayout {
  // Offsets into the page; -1 for a plane the header does not have.
  int64_t Alpha = -1, Red = -1, Green = -1, Blue = -1, Grey = -1;
};

TPlaneLayout LayOutPlanes(const THckHeader &H, int64_t PageLength) {
  const int64_t N = int64_t(H.Width) * H.Height;
  if (N <= 0) Corrupted();
  TPlaneLayout L;
  int64_t Offset = 0;
  auto Take = [&](uint8_t Depth, bool OneBit, int64_t &At) {
    if (Depth == 0) return;
    if (Depth != 8 && !(OneBit && Depth == 1)) Corrupted(); // "Unsupported bitdepth" is reported as corrupt
    const int64_t Size = Depth == 8 ? N : (N + 7) / 8;
    if (Offset + Size > PageLength) Corrupted();
    At = Offset;
    Offset += Size;
  };
  Take(H.AlphaDepth, true, L.Alpha);
  Take(H.RedDepth, false, L.Red);
  Take(H.GreenDepth, false, L.Green);
  Take(H.BlueDepth, false, L.Blue);
  Take(H.GreyDepth, true, L.Grey);
  return L;
}

// The bytes of one pixel row of one plane: 8-bit planes from their first byte, 1-bit planes
// from the byte holding the row's first bit, BitOffset bits into it.
struct TPlaneRow {
  const uint8_t *Data = nullptr;
  int BitOffset = 0;
};

// Pixel row Y of the page into Out (Width pixels) by the header's depths.
void ComposeRow(const THckHeader &H, const TPlaneRow &A, const TPlaneRow &R, const TPlaneRow &G, const TPlaneRow &B,
                const TPlaneRow &Grey, uint32_t *Out) {
  const int W = H.Width;
  auto Bit = [](const TPlaneRow &P, int X) {
    const int I = P.BitOffset + X;
    return (P.Data[I >> 3] >> (7 - (I & 7))) & 1;
  };
  if (H.AlphaDepth == 8 && H.RedDepth == 8 && H.GreenDepth == 8 && H.BlueDepth == 8 && H.GreyDepth == 0) {
    // The layout every written file has, in one pass.
    for (int X = 0; X < W; ++X)
      Out[X] = (uint32_t(A.Data[X]) << 24) | (uint32_t(R.Data[X]) << 16) | (uint32_t(G.Data[X]) << 8) | B.Data[X];
    return;
  }
  switch (H.AlphaDepth) {
  case 0:
    std::fill(Out, Out + W, 0xFF000000u);
    break;
  case 1:
    for (int X = 0; X < W; ++X)
      Out[X] = Bit(A, X) ? 0xFF000000u : 0u;
    break;
  default:
    for (int X = 0; X < W; ++X)
      Out[X] = uint32_t(A.Data[X]) << 24;
  }
  for (const auto &[P, Shift] : {std::pair{&R, 16}, std::pair{&G, 8}, std::pair{&B, 0}})
    if (P->Data)
      for (int X = 0; X < W; ++X)
        Out[X] |= uint32_t(P->Data[X]) << Shift;
  if (H.GreyDepth == 1) {
    for (int X = 0; X < W; ++X)
      Out[X] = (Out[X] & 0xFF000000u) | (Bit(Grey, X) ? 0x00FFFFFFu : 0u);
  } else if (H.GreyDepth == 8) {
    for (int X = 0; X < W; ++X)
      Out[X] = (Out[X] & 0xFF000000u) | (uint32_t(Grey.Data[X]) * 0x010101u);
  }
}

// The rows of a page held in memory, or read row by row from a seekable stream (a raw page
// there is never read whole).
class TPageRows {
public:
  TPageRows(const THckHeader &H, int64_t PageLength, const uint8_t *Page, QIODevice *Stream)
      : FHeader(H), FLayout(LayOutPlanes(H, PageLength)), FPage(Page), FStream(Stream),
        FStart(Stream ? Stream->pos() : 0), FRow(size_t(H.Width)) {
    if (!Page) FBytes.resize(5 * (size_t(H.Width) + 1));
  }
  // Row Y into FRow; returns it.
  const TColor32 *Row(int Y) {
    const int64_t First = int64_t(Y) * FHeader.Width;
    int Slot = 0;
    auto Plane = [&](int64_t Offset, uint8_t Depth) {
      TPlaneRow P;
      if (Offset < 0) return P;
      const int64_t At = Offset + (Depth == 8 ? First : First >> 3);
      const int64_t Length = Depth == 8 ? FHeader.Width : ((First + FHeader.Width - 1) >> 3) - (First >> 3) + 1;
      P.BitOffset = Depth == 8 ? 0 : int(First & 7);
      if (FPage) {
        P.Data = FPage + At;
      } else {
        uint8_t *Into = FBytes.data() + size_t(Slot++) * (size_t(FHeader.Width) + 1);
        if (!FStream->seek(FStart + At) || !ReadExact(FStream, Into, Length)) Corrupted();
        P.Data = Into;
      }
      return P;
    };
    const TPlaneRow A = Plane(FLayout.Alpha, FHeader.AlphaDepth), R = Plane(FLayout.Red, 8),
                    G = Plane(FLayout.Green, 8), B = Plane(FLayout.Blue, 8), Grey = Plane(FLayout.Grey, FHeader.GreyDepth);
    ComposeRow(FHeader, A, R, G, B, Grey, reinterpret_cast<uint32_t *>(FRow.data()));
    return FRow.data();
  }

private:
  const THckHeader &FHeader;
  TPlaneLayout FLayout;
  const uint8_t *FPage;
  QIODevice *FStream;
  qint64 FStart;
  std::vector<TColor32> FRow;
  std::vector<uint8_t> FBytes;
};

// Every row of the page into Bitmap, which has the header's size.
void RowsToBitmap(TPageRows &Rows, const THckHeader &H, TBitmap32 &Bitmap) {
  for (int Y = 0; Y < H.Height; ++Y)
    std::copy_n(Rows.Row(Y), H.Width, Bitmap.ScanLine(Y));
}
} // namespace

void HckPlanesToBitmap(const THckHeader &H, const uint8_t *Page, int64_t PageLength, TBitmap32 &Bitmap) {
  if (int64_t(H.Width) * H.Height <= 0 || Bitmap.Width() != H.Width || Bitmap.Height() != H.Height) Corrupted();
  TPageRows Rows(H, PageLength, Page, nullptr);
  RowsToBitmap(Rows, H, Bitmap);
}

void HckPackPage(QIODevice *Stream, const std::vector<uint8_t> &Page) {
  if (!Stream) Fail("Stream to read/write is unassigned");
  try {
    if (int64_t(Page.size()) > MaxInt32) Fail("Unable to compress");
    std::vector<uint8_t> Packed = PackBuffer(Page);
    uint8_t Lengths[8];
    WriteLE32(Lengths, int32_t(Page.size()));
    WriteLE32(Lengths + 4, int32_t(Packed.size()));
    if (Stream->write(reinterpret_cast<const char *>(Lengths), 8) != 8 ||
        Stream->write(reinterpret_cast<const char *>(Packed.data()), qint64(Packed.size())) != qint64(Packed.size()))
      Fail("Unable to compress");
  } catch (const ERasterError &) {
    throw;
  } catch (const std::exception &) {
    Fail("Unable to compress");
  }
}

std::vector<uint8_t> HckUnpackPage(QIODevice *Stream, int32_t PageLength, int64_t Available) {
  if (!Stream) Fail("Stream to read/write is unassigned");
  if (Available < 8) Corrupted();
  int32_t S = ReadInt32(Stream);
  int32_t P = ReadInt32(Stream);
  if (S != PageLength) Fail("Unable to decompress");
  // The packed block can be no longer than the codec's worst case for S bytes, and must
  // be there in the stream.
  const int64_t Bound = RankBlockMaxSize(RunLengthMaxSize(RankBlockMaxSize(S)));
  if (P < 0 || P > Available - 8 || P > Bound) Corrupted();
  if (PageLength > UnpackedMaxSize(P)) Fail("Unable to decompress");
  std::vector<uint8_t> Packed = ReadBlock(Stream, P);
  if (int64_t(Packed.size()) != P) Corrupted();
  try {
    std::vector<uint8_t> Page(static_cast<size_t>(PageLength));
    UnpackBuffer(Packed.data(), P, Page.data(), PageLength);
    return Page;
  } catch (const ECodecError &) {
    Fail("Unable to decompress");
  } catch (const std::bad_alloc &) {
    Fail("Unable to decompress");
  }
}

THckHeader HckLoadFromStream(QIODevice *Stream, TBitmap32 &Bitmap, int MaxWidth, int MaxHeight, int PageIndex) {
  if (!Stream) Fail("Stream to read/write is unassigned");
  uint8_t Raw[HckHeaderSize];
  if (!ReadExact(Stream, Raw, HckHeaderSize)) Corrupted();
  THckHeader H = THckHeader::FromBytes(Raw);
  if (!H.HasSignature() || H.Width < 0 || H.Height < 0) Corrupted();
  if (H.PageSize() == 0) return H;
  CheckHeader(H);
  const int32_t S = int32_t(H.PageSize());

  // The size asked for; the picture cap holds for the size the bitmap gets. A page held in
  // memory (packed pages, whose planes follow each other, and raw pages of sequential
  // streams) is unpacked whole, so its picture may be no larger than the cap, and its bytes
  // no more than a full-size picture at the cap would take.
  double F = 0;
  if (MaxWidth > 0 && MaxHeight > 0) F = std::min(double(MaxWidth) / H.Width, double(MaxHeight) / H.Height);
  const bool Reduced = F > 0 && F < 1;
  const int OutW = Reduced ? std::max(1, Round(H.Width * F)) : H.Width;
  const int OutH = Reduced ? std::max(1, Round(F * H.Height)) : H.Height;
  if (int64_t(OutW) * OutH > PictureMaxPixels()) Fail("Picture is too large");
  const bool PageInMemory = H.Coding != 0 || Stream->isSequential();
  if (Reduced && PageInMemory && (int64_t(S) > 4 * PictureMaxPixels() || int64_t(H.Width) * H.Height > PictureMaxPixels()))
    Fail("Picture is too large");

  // Bytes that belong to the requested page.
  int64_t Available = Remaining(Stream);
  if (H.PageCount > 1) {
    if (PageIndex < 0 || PageIndex >= H.PageCount) Fail("Requested non-existing page");
    for (int K = 0;; ++K) {
      if (Available < 4) Corrupted();
      int32_t Length = ReadInt32(Stream);
      Available -= 4;
      if (Length < 0 || Length > Available) Corrupted();
      if (K == PageIndex) {
        Available = Length;
        break;
      }
      Skip(Stream, Length);
      Available -= Length;
    }
  } else if (PageIndex != 0) {
    Fail("Requested non-existing page");
  }

  std::vector<uint8_t> Page;
  switch (H.Coding) {
  case 0:
    if (S > Available) Corrupted();
    if (PageInMemory) {
      Page = ReadBlock(Stream, S);
      if (int64_t(Page.size()) != S) Corrupted();
    }
    break;
  case 1:
    Page = HckUnpackPage(Stream, S, Available);
    break;
  default:
    Fail("No suitable codec found");
  }
  // The bitmap is made only once the page's bytes have been read and unpacked (or, for a
  // raw page read row by row, found in the stream), and only at the size asked for.
  const qint64 PageStart = Stream->pos();
  TPageRows Rows(H, S, PageInMemory ? Page.data() : nullptr, PageInMemory ? nullptr : Stream);
  TBitmap32 Out(OutW, OutH);
  if (Reduced) {
    TBoxRowShrinker Shrinker(H.Width, H.Height, Out, Out.BoundsRect());
    for (int Y = 0; Y < H.Height; ++Y)
      Shrinker.AddRow(Rows.Row(Y));
  } else {
    RowsToBitmap(Rows, H, Out);
  }
  if (!PageInMemory && !Stream->seek(PageStart + S)) Corrupted();
  KeepSettings(Bitmap, std::move(Out));
  return H;
}

THckHeader HckSaveToStream(QIODevice *Stream, const TBitmap32 &Bitmap) {
  if (!Stream) Fail("Stream to read/write is unassigned");
  THckHeader H;
  H.Width = Bitmap.Width();
  H.Height = Bitmap.Height();
  auto Bytes = H.ToBytes();
  if (Stream->write(reinterpret_cast<const char *>(Bytes.data()), HckHeaderSize) != HckHeaderSize)
    Fail("Unable to compress");
  if (int64_t(H.Width) * H.Height == 0) return H;
  if (H.PageSize() > MaxInt32) Fail("Unable to compress");
  HckPackPage(Stream, HckBitmapToPlanes(Bitmap));
  return H;
}
