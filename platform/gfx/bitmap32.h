#pragma once
// 32-bit ARGB bitmaps and 8-bit byte maps. A TBitmap32 keeps its pixels row-major without
// padding, in the layout of QImage::Format_ARGB32, so it can be shown or encoded through
// AsQImage() without a copy.

#include "platform/gfx/pixelmemory.h"
#include "platform/gfx/types.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

enum class TDrawMode : uint8_t { dmOpaque, dmBlend };
enum class TCombineMode : uint8_t { cmBlend, cmMerge };
// The resampler a bitmap is stretched with when it is the source of a stretch transfer.
enum class TResamplerKind : uint8_t { rkNearest, rkDraft, rkLinear, rkLanczos };

class TBitmap32 {
public:
  TBitmap32() = default;
  TBitmap32(int Width, int Height) { SetSize(Width, Height); }
  TBitmap32(const TBitmap32 &Other);
  TBitmap32 &operator=(const TBitmap32 &Other);
  TBitmap32(TBitmap32 &&) noexcept;
  TBitmap32 &operator=(TBitmap32 &&) noexcept;
  ~TBitmap32() = default;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  TRect BoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }
  size_t CellCount() const { return size_t(FWidth) * size_t(FHeight); }

  // Resizes to Width x Height; new contents are transparent black (0). Negative sizes
  // count as 0. Resets the clip rectangle to the whole bitmap. Raises when the size is
  // beyond the program's maximum (65536 on a side, 2^31 bytes).
  void SetSize(int Width, int Height);
  // The same, for a caller that writes every pixel next: the contents after a change of size
  // are undefined.
  void SetSizeUninitialised(int Width, int Height);
  void Delete() { SetSize(0, 0); }
  void Clear(TColor32 Color = clTransparent32);
  void FillRect(const TRect &R, TColor32 Color);

  TColor32 *Bits() { return FBits; }
  const TColor32 *Bits() const { return FBits; }
  // Row y; y must lie in [0, Height).
  TColor32 *ScanLine(int Y);
  const TColor32 *ScanLine(int Y) const;
  // Unchecked pixel access; (X, Y) must lie inside.
  TColor32 &Pixel(int X, int Y) { return FBits[size_t(Y) * FWidth + X]; }
  TColor32 Pixel(int X, int Y) const { return FBits[size_t(Y) * FWidth + X]; }
  // Checked read: OuterColor outside the clip rectangle.
  TColor32 PixelS(int X, int Y) const;
  void SetPixelS(int X, int Y, TColor32 C);

  // A QImage over this bitmap's pixels (no copy); valid until the bitmap is resized.
  QImage AsQImage();
  QImage AsQImage() const;
  // Copies a QImage of any format into this bitmap (converted to ARGB32, not premultiplied).
  void Assign(const QImage &Image);

  TDrawMode DrawMode = TDrawMode::dmOpaque;
  TCombineMode CombineMode = TCombineMode::cmBlend;
  TResamplerKind Resampler = TResamplerKind::rkNearest;
  uint8_t MasterAlpha = 255;
  TColor32 OuterColor = clTransparent32;
  // While set, a change of size keeps the memory whenever it is large enough (a bitmap that
  // takes a new shape at every paint).
  bool KeepMemory = false;

  const TRect &ClipRect() const { return FClipRect; }
  void SetClipRect(const TRect &R);
  void ResetClipRect() { FClipRect = BoundsRect(); }

  // Change notification: counted update bracket; Changed() fires OnChange unless updating.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Changed();
  std::function<void(TBitmap32 *)> OnChange;

  // The bitmap's own lock, held by multi-threaded transfers.
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

private:
  int FWidth = 0, FHeight = 0;
  TPixelMemory FMemory;
  TColor32 *FBits = nullptr;
  TRect FClipRect;
  int FUpdateCount = 0;
  std::recursive_mutex FLock;
  void CopyFrom(const TBitmap32 &Other);
  void Resize(int Width, int Height, bool Zero);
};

// 8-bit map of coverage, alpha or intensity values.
class TByteMap {
public:
  TByteMap() = default;
  TByteMap(int Width, int Height) { SetSize(Width, Height); }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  // Resizes to Width x Height, every value 0.
  void SetSize(int Width, int Height);
  TByteMap(const TByteMap &Other);
  TByteMap &operator=(const TByteMap &Other);
  TByteMap(TByteMap &&) noexcept;
  TByteMap &operator=(TByteMap &&) noexcept;
  ~TByteMap() = default;
  void Clear(uint8_t Value = 0);
  uint8_t *Bits() { return FMemory.Data(); }
  const uint8_t *Bits() const { return FMemory.Data(); }
  uint8_t *ScanLine(int Y);
  const uint8_t *ScanLine(int Y) const;
  uint8_t &Value(int X, int Y) { return Bits()[size_t(Y) * FWidth + X]; }
  uint8_t Value(int X, int Y) const { return Bits()[size_t(Y) * FWidth + X]; }

private:
  int FWidth = 0, FHeight = 0;
  TPixelMemory FMemory;
};
