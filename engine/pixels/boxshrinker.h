#pragma once
// TBoxRowShrinker: the area-average shrink of BoxDownsample for a picture that arrives row
// by row, top to bottom, so that a decoder never holds the picture at its full size. The
// result is exactly BoxDownsample's.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <cstdint>
#include <vector>

class TBoxRowShrinker {
public:
  // Shrinks a SourceWidth x SourceHeight picture into DstRect of Dst, which must lie inside
  // Dst and be no larger than the source either way (not owned; it must outlive the
  // shrinker).
  TBoxRowShrinker(int SourceWidth, int SourceHeight, TBitmap32 &Dst, const TRect &DstRect);
  // The next source row, SourceWidth pixels; rows beyond the last are ignored.
  void AddRow(const TColor32 *Row);
  // The rows added so far.
  int RowsAdded() const { return FRow; }

private:
  TBitmap32 &FDst;
  TRect FRect;
  std::vector<int32_t> FColSizes, FRowSizes;
  // 64-bit sums: a group of more than 2^24 pixels would overflow 32 bits.
  std::vector<uint64_t> FAcc;
  int FRow = 0;      // source rows added
  int FDstRow = 0;   // destination row being summed
  int FInGroup = 0;  // source rows summed into it so far
};
