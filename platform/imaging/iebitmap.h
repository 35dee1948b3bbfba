#pragma once
// The picture library's working bitmap: 24-bit RGB rows (blue, green, red in memory, no
// padding) with an optional 8-bit alpha channel of the same size.

#include "platform/gfx/bitmap32.h"

#include <cstdint>
#include <memory>
#include <vector>

class TIEBitmap {
public:
  TIEBitmap() = default;
  TIEBitmap(const TIEBitmap &Other);
  TIEBitmap &operator=(const TIEBitmap &Other);
  TIEBitmap(TIEBitmap &&) noexcept = default;
  TIEBitmap &operator=(TIEBitmap &&) noexcept = default;

  // Sizes the bitmap as 24-bit RGB, black, and drops any alpha channel. Raises when the
  // size is beyond the program's maximum (as TBitmap32).
  void Allocate(int Width, int Height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  // Row y (3 bytes per pixel); y must lie in [0, Height).
  uint8_t *ScanLine(int Y);
  const uint8_t *ScanLine(int Y) const;

  bool HasAlphaChannel() const { return FAlpha != nullptr; }
  // The alpha channel, created and filled with 255 (opaque) when missing.
  TByteMap &AlphaChannel();
  // Null when there is none.
  const TByteMap *AlphaChannelOrNull() const { return FAlpha.get(); }
  void RemoveAlphaChannel() { FAlpha.reset(); }

private:
  int FWidth = 0, FHeight = 0;
  std::vector<uint8_t> FBits;
  std::unique_ptr<TByteMap> FAlpha;
};
