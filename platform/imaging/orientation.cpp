/*
 * Finds the orientation value in EXIF data and rearranges a decoded bitmap so that it stands
 * upright. The parser reads through a bounds-checked view of the TIFF structure and answers 1 when
 * it gets no usable value, which the turning step takes as nothing to do. Turning fills a second
 * bitmap and moves it into the caller's, carrying over the drawing settings and the change
 * handler.
 */
#include "platform/imaging/orientation.h"

#include "platform/core/rowpool.h"
#include "platform/gfx/bitmap32.h"

#include <cstring>

namespace {
struct TTiffView {
  const uint8_t *Data;
  size_t Size;
  bool Big;
  bool U16(size_t At, uint32_t &V) const {
    // Testing the remaining length, not At + 2, keeps a huge offset from wrapping past the check.
    if (At > Size || Size - At < 2) return false;
    V = Big ? (uint32_t(Data[At]) << 8 | Data[At + 1]) : (uint32_t(Data[At + 1]) << 8 | Data[At]);
    return true;
  }
  bool U32(size_t At, uint32_t &V) const {
    uint32_t Hi, Lo;
    if (!U16(At, Hi) || !U16(At + 2, Lo)) return false;
    V = Big ? (Hi << 16 | Lo) : (Lo << 16 | Hi);
    return true;
  }
};
} // namespace

int ReadExifOrientation(const uint8_t *P, size_t N) {
  if (!P || N < 6 + 8 || std::memcmp(P, "Exif\0\0", 6) != 0) return 1;
  // TIFF offsets count from the byte order mark, so the view starts behind the six-byte prefix.
  TTiffView T{P + 6, N - 6, false};
  if (std::memcmp(T.Data, "MM\0*", 4) == 0)
    T.Big = true;
  else if (std::memcmp(T.Data, "II*\0", 4) != 0)
    return 1;
  uint32_t Ifd, Count;
  if (!T.U32(4, Ifd) || !T.U16(Ifd, Count)) return 1;
  for (uint32_t I = 0; I < Count; ++I) {
    const size_t Entry = size_t(Ifd) + 2 + size_t(I) * 12;
    uint32_t Tag, Type, Num, Value;
    if (!T.U16(Entry, Tag) || !T.U16(Entry + 2, Type) || !T.U32(Entry + 4, Num)) return 1;
    if (Tag != 0x0112) continue;
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, so this
    // offset suits both.
    if (Type != 3 || Num < 1 || !T.U16(Entry + 8, Value)) return 1; // SHORT, stored inline
    return Value >= 1 && Value <= 8 ? int(Value) : 1;
  }
  return 1;
}

void ApplyOrientation(TBitmap32 &B, int Orientation) {
  if (Orientation < 2 || Orientation > 8 || B.Empty()) return;
  const int W = B.Width(), H = B.Height();
  const bool Swap = OrientationSwapsSides(Orientation);
  TBitmap32 Out(Swap ? H : W, Swap ? W : H);
  const int OW = Out.Width(), OH = Out.Height();
  // For every target pixel (x, y) the source pixel follows from the orientation's
  // definition: the stored row 0 is shown at the top (1), right (6), bottom (3) or left (8).
  ParallelRows(0, OH, [&](int Y) {
    // Each call writes its own row of Out and just reads B, so rows may run in parallel.
    TColor32 *Row = Out.ScanLine(Y);
    for (int X = 0; X < OW; ++X) {
      int SX = 0, SY = 0;
      switch (Orientation) {
      case 2:
        SX = W - 1 - X;
        SY = Y;
        break;
      case 3:
        SX = W - 1 - X;
        SY = H - 1 - Y;
        break;
      case 4:
        SX = X;
        SY = H - 1 - Y;
        break;
      case 5:
        SX = Y;
        SY = X;
        break;
      case 6:
        // With a stored picture of 4 x 3, target (0, 0) reads source (0, 2) and target (2, 0)
        // reads source (0, 0): the stored top row becomes the right column.
        SX = Y;
        SY = H - 1 - X;
        break;
      case 7:
        SX = W - 1 - Y;
        SY = H - 1 - X;
        break;
      case 8:
        SX = W - 1 - Y;
        SY = X;
        break;
      }
      Row[X] = B.Pixel(SX, SY);
    }
  });
  Out.DrawMode = B.DrawMode;
  Out.CombineMode = B.CombineMode;
  Out.Resampler = B.Resampler;
  Out.MasterAlpha = B.MasterAlpha;
  Out.OuterColor = B.OuterColor;
  // Taken out before the assignment and put back after it, so that B keeps its own handler.
  auto Handler = std::move(B.OnChange);
  B = std::move(Out);
  B.OnChange = std::move(Handler);
}
