/*
 * Sets the drawing properties of a bitmap and forwards stretch calls, filling in the arguments the
 * caller left out from the properties of the two bitmaps.
 */
#include "engine/pixels/bitmapsettings.h"

#include "platform/gfx/resample.h"

void SetBitmapResampler(TBitmap32 &Bitmap, int Quality) {
  switch (Quality) {
  case 0:
    Bitmap.Resampler = TResamplerKind::rkLanczos;
    break;
  case 1:
    Bitmap.Resampler = TResamplerKind::rkLinear;
    break;
  case 2:
    Bitmap.Resampler = TResamplerKind::rkDraft;
    break;
  case 3:
    Bitmap.Resampler = TResamplerKind::rkNearest;
    break;
  // An unknown quality leaves the resampler as it was.
  default:
    break;
  }
}

void SetBitmapDrawMode(TBitmap32 &Bitmap, TDrawMode Mode) { Bitmap.DrawMode = Mode; }

void SetBitmapCombineMode(TBitmap32 &Bitmap, TCombineMode Mode) { Bitmap.CombineMode = Mode; }

void StretchTransferRect(TBitmap32 &Dst, const TRect &DstRect, const TRect &Clip, const TBitmap32 &Src,
                         const TRect &SrcRect, TResamplerKind Resampler, TDrawMode CombineOp) {
  // Combine mode and master alpha come from the source, so they must be set on Src before the
  // call.
  StretchTransfer(Dst, DstRect, Clip, Src, SrcRect, Resampler, CombineOp, Src.CombineMode, Src.MasterAlpha);
}

void StretchTransferBitmap(TBitmap32 &Dst, const TRect &DstRect, const TRect &Clip, const TBitmap32 &Src,
                           const TRect &SrcRect, TDrawMode CombineOp) {
  // The resampler, in contrast, is taken from the destination; the one set on Src has no say here.
  StretchTransferRect(Dst, DstRect, Clip, Src, SrcRect, Dst.Resampler, CombineOp);
}
