/*
 * Adds each incoming row into per-column channel totals and writes one averaged destination row
 * when its group of source rows is complete. DistributeEvenly sets the group sizes, which add up
 * to the source size in both directions.
 */
#include "engine/pixels/boxshrinker.h"

#include "engine/pixels/gr32helpers.h"

#include <algorithm>

TBoxRowShrinker::TBoxRowShrinker(int SourceWidth, int SourceHeight, TBitmap32 &Dst, const TRect &DstRect)
    : FDst(Dst), FRect(DstRect) {
  std::vector<int32_t> Offsets;
  // Seven source columns on three destination columns give groups of 2, 2 and 3.
  DistributeEvenly(SourceWidth, DstRect.Width(), Offsets, FColSizes);
  DistributeEvenly(SourceHeight, DstRect.Height(), Offsets, FRowSizes);
  FAcc.assign(size_t(DstRect.Width()) * 4, 0);
}

void TBoxRowShrinker::AddRow(const TColor32 *Row) {
  const int dw = FRect.Width();
  // FRowSizes has no entry beyond the last destination row.
  if (FDstRow >= FRect.Height()) return;
  ++FRow;
  const TColor32 *p = Row;
  uint64_t *a = FAcc.data();
  for (int k = 0; k < dw; ++k, a += 4)
    for (int n = 0; n < FColSizes[size_t(k)]; ++n, ++p) {
      a[0] += p->B();
      a[1] += p->G();
      a[2] += p->R();
      a[3] += p->A();
    }
  if (++FInGroup < FRowSizes[size_t(FDstRow)]) return;
  TColor32 *out = FDst.ScanLine(FRect.Top + FDstRow) + FRect.Left;
  a = FAcc.data();
  for (int k = 0; k < dw; ++k, a += 4) {
    // Non-zero because DstRect is no larger than the source.
    const uint64_t area = uint64_t(FRowSizes[size_t(FDstRow)]) * uint64_t(FColSizes[size_t(k)]);
    out[k] = TColor32::FromChannels(uint8_t(a[2] / area), uint8_t(a[1] / area), uint8_t(a[0] / area),
                                    uint8_t(a[3] / area));
  }
  std::fill(FAcc.begin(), FAcc.end(), 0);
  FInGroup = 0;
  ++FDstRow;
}
