/*
 * Stores the colour rows as one byte vector and the opacity as a separate map. Allocate starts a
 * picture afresh without opacity, AlphaChannel adds the map at the current size, and copying
 * duplicates both, so no two bitmaps share a map.
 */
#include "platform/imaging/iebitmap.h"

#include "platform/core/exception.h"

#include <algorithm>
#include <cassert>

TIEBitmap::TIEBitmap(const TIEBitmap &Other)
    : FWidth(Other.FWidth), FHeight(Other.FHeight), FBits(Other.FBits),
      FAlpha(Other.FAlpha ? std::make_unique<TByteMap>(*Other.FAlpha) : nullptr) {}

TIEBitmap &TIEBitmap::operator=(const TIEBitmap &Other) {
  if (this != &Other) {
    FWidth = Other.FWidth;
    FHeight = Other.FHeight;
    FBits = Other.FBits;
    FAlpha = Other.FAlpha ? std::make_unique<TByteMap>(*Other.FAlpha) : nullptr;
  }
  return *this;
}

void TIEBitmap::Allocate(int Width, int Height) {
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  // Thrown before a member changes, so a refused size leaves the old picture intact. The sides are
  // multiplied in 64 bits: 26754 x 26754 takes 2147329548 bytes and just fits, 26755 x 26755 does
  // not.
  if (Width > 65536 || Height > 65536 || uint64_t(Width) * uint64_t(Height) * 3 > (uint64_t(1) << 31))
    throw Exception(QStringLiteral("Bitmap too large"));
  if (Width == 0 || Height == 0) Width = Height = 0;
  FBits.assign(size_t(Width) * size_t(Height) * 3, 0);
  FWidth = Width;
  FHeight = Height;
  FAlpha.reset();
}

uint8_t *TIEBitmap::ScanLine(int Y) {
  assert(Y >= 0 && Y < FHeight);
  return FBits.data() + size_t(Y) * FWidth * 3;
}

const uint8_t *TIEBitmap::ScanLine(int Y) const {
  assert(Y >= 0 && Y < FHeight);
  return FBits.data() + size_t(Y) * FWidth * 3;
}

TByteMap &TIEBitmap::AlphaChannel() {
  if (!FAlpha) {
    FAlpha = std::make_unique<TByteMap>(FWidth, FHeight);
    FAlpha->Clear(255);
  }
  return *FAlpha;
}
