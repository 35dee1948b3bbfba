/*
 * Reads a PCX picture, or the first page of a DCX file, from a copy of the file held in memory.
 * The constructor settles where the page starts and ends and checks its header; decoding relies on
 * those checks, parses the header again and does not repeat them. It then unpacks one scan line at
 * a time, all planes together, and turns it into pixels directly or through a palette.
 */
#include "platform/imaging/pcxreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>
#include <vector>

namespace {
constexpr int HeaderSize = 128;

[[noreturn]] void Corrupted() { throw EPictureError(PictureMessages::Corrupted()); }

uint32_t U16(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8; }
uint32_t U32(const uint8_t *P) { return U16(P) | U16(P + 2) << 16; }

// Palette16 points into the file bytes, so a header must not outlive them.
struct THeader {
  int Version, Encoding, Bits, Width, Height, Planes, LineBytes;
  const uint8_t *Palette16;
};

// Reads without bounds checks: the caller makes sure that 128 bytes are there. The corners are
// inclusive, so X from 0 to 319 gives a width of 320.
THeader ReadHeader(const uint8_t *B) {
  const int X0 = int(U16(B + 4)), Y0 = int(U16(B + 6)), X1 = int(U16(B + 8)), Y1 = int(U16(B + 10));
  return THeader{B[1], B[2], B[3], X1 - X0 + 1, Y1 - Y0 + 1, B[65], int(U16(B + 66)), B + 16};
}

// The standard 16 colours of the EGA, for files that carry no palette.
constexpr uint8_t EgaColours[16][3] = {{0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
                                       {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
                                       {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
                                       {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};

bool Supported(const THeader &H) {
  switch (H.Bits) {
  case 1:
    return H.Planes >= 1 && H.Planes <= 4;
  case 2:
  case 4:
    return H.Planes == 1;
  case 8:
    return H.Planes == 1 || H.Planes == 3 || H.Planes == 4;
  default:
    return false;
  }
}
} // namespace

TPcxReader::TPcxReader(QIODevice *Stream, TPictureFormat Format) {
  if (!Stream) Corrupted();
  FBytes = ReadPictureBytes(Stream, MaxBytes);
  const auto *B = reinterpret_cast<const uint8_t *>(FBytes.constData());
  if (Format == TPictureFormat::pfDcx) {
    // The page table: a signature, then offsets ending with 0; the first page is read.
    if (FBytes.size() < 8 || U32(B) != 0x3ADE68B1u) Corrupted();
    FPage = U32(B + 4);
    if (FPage < 8) Corrupted();
    // The page ends where the next one starts.
    const qint64 Next = FBytes.size() >= 12 ? qint64(U32(B + 8)) : 0;
    // A next offset that is zero, not behind this page or outside the file is ignored, and the
    // page then runs to the end of the file.
    if (Next > FPage && Next < FBytes.size()) FEnd = Next;
  }
  if (FEnd == 0) FEnd = FBytes.size();
  if (FPage + HeaderSize > FBytes.size() || B[FPage] != 0x0A || B[FPage + 2] > 1) Corrupted();
  const THeader H = ReadHeader(B + FPage);
  if (H.Width <= 0 || H.Height <= 0) Corrupted();
  if (!Supported(H)) throw EPictureError(PictureMessages::Unsupported(QStringLiteral("PCX")));
  CheckPictureSize(H.Width, H.Height);
  // A plane's line must hold the full width, since decoding indexes the row by pixel unchecked: 10
  // pixels of 1 bit need 2 bytes, as 8 < 10 <= 16.
  if (int64_t(H.LineBytes) * 8 < int64_t(H.Width) * H.Bits) Corrupted();
  FInfo.Format = Format;
  FInfo.Width = H.Width;
  FInfo.Height = H.Height;
}

void TPcxReader::Decode(TBitmap32 &Bitmap, int, int) {
  const auto *File = reinterpret_cast<const uint8_t *>(FBytes.constData());
  const int64_t Size = FEnd;
  const uint8_t *B = File + FPage;
  const THeader H = ReadHeader(B);
  const int64_t RowBytes = int64_t(H.LineBytes) * H.Planes;
  const int64_t Total = RowBytes * H.Height;
  int64_t At = FPage + HeaderSize;
  // The data must be able to give every row before the bitmap is made: a run-length pair
  // gives at most 63 bytes.
  if ((H.Encoding == 1 ? (Size - At) * 63 / 2 : Size - At) < Total) Corrupted();

  // Colours of an indexed picture.
  std::vector<TColor32> Palette(256);
  // One-bit planes together form a palette index, while 8-bit pictures of 3 or 4 planes hold the
  // colours themselves.
  const bool Indexed = H.Planes == 1 || H.Bits == 1;
  if (H.Bits == 1 && H.Planes == 1) {
    Palette[0] = TColor32::FromChannels(0, 0, 0), Palette[1] = TColor32::FromChannels(255, 255, 255);
  } else if (H.Bits == 8 && H.Planes == 1) {
    // The 256-colour palette follows a 12 at the end; without one the picture is grey.
    const bool Has256 = Size - 769 >= At && File[Size - 769] == 12;
    // The marker and the 768 colour bytes are the last 769 before the page's end, so a DCX page is
    // searched at its own end, not the file's.
    for (int I = 0; I < 256; ++I)
      Palette[size_t(I)] = Has256 ? TColor32::FromChannels(File[Size - 768 + 3 * I], File[Size - 767 + 3 * I],
                                                            File[Size - 766 + 3 * I])
                                  : TColor32::FromChannels(uint8_t(I), uint8_t(I), uint8_t(I));
  } else if (Indexed) {
    for (int I = 0; I < 16; ++I) {
      const uint8_t *C = H.Version == 3 ? EgaColours[I] : H.Palette16 + 3 * I;
      Palette[size_t(I)] = TColor32::FromChannels(C[0], C[1], C[2]);
    }
  }

  Bitmap.SetSizeUninitialised(H.Width, H.Height);
  // Holds one scan line with its planes one after another: plane P starts at P * LineBytes.
  std::vector<uint8_t> Row(static_cast<size_t>(RowBytes));
  int Pending = 0; // bytes of a run not yet given out (runs may cross rows)
  uint8_t Value = 0;
  for (int Y = 0; Y < H.Height; ++Y) {
    for (int64_t I = 0; I < RowBytes; ++I) {
      if (H.Encoding != 1) {
        if (At >= Size) Corrupted();
        Row[size_t(I)] = File[At++];
        continue;
      }
      if (Pending == 0) {
        if (At >= Size) Corrupted();
        const uint8_t C = File[At++];
        // Two set top bits mark a run whose length is in the low six: C3 07 gives three bytes of
        // 07. A plain byte of C0 or above therefore has to be stored as a run of one, as in C1 C5.
        if ((C & 0xC0) == 0xC0) {
          if (At >= Size) Corrupted();
          Pending = C & 0x3F;
          Value = File[At++];
        } else {
          Pending = 1;
          Value = C;
        }
        if (Pending == 0) {
          // Steps back so that the loop's increment returns to the same byte, which is still
          // unfilled.
          --I; // an empty run
          continue;
        }
      }
      Row[size_t(I)] = Value;
      --Pending;
    }
    TColor32 *Out = Bitmap.ScanLine(Y);
    const uint8_t *R = Row.data();
    for (int X = 0; X < H.Width; ++X) {
      if (!Indexed) {
        // A fourth plane is taken as alpha; with three planes the pixel is opaque.
        const uint8_t A = H.Planes == 4 ? R[3 * H.LineBytes + X] : 255;
        Out[X] = TColor32::FromChannels(R[X], R[H.LineBytes + X], R[2 * H.LineBytes + X], A);
      } else if (H.Bits == 1) {
        // Plane 0 gives the lowest bit of the index: with planes 0 and 2 set at this pixel, the
        // index is 1 + 4 = 5. The leftmost pixel is a byte's top bit.
        int Index = 0;
        for (int P = 0; P < H.Planes; ++P)
          Index |= ((R[P * H.LineBytes + (X >> 3)] >> (7 - (X & 7))) & 1) << P;
        Out[X] = Palette[size_t(Index)];
      } else if (H.Bits == 8) {
        Out[X] = Palette[R[X]];
      } else {
        // Pixels are packed from the top bits down: at 2 bits, pixel 5 is in byte 1 with a shift
        // of 8 - 2 * 2 = 4.
        const int PerByte = 8 / H.Bits, Shift = 8 - H.Bits * (X % PerByte + 1);
        Out[X] = Palette[size_t((R[X / PerByte] >> Shift) & ((1 << H.Bits) - 1))];
      }
    }
  }
}
