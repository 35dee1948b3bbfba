/*
 * Keeps the storage of the 32-bit bitmap and the 8-bit map: sizing, copying, moving, filling,
 * clipping and change notices. A new size is first normalised by CheckSize, then Reserve decides
 * whether the old block is reused, and only then are the cells zeroed and the dimensions stored.
 * FBits caches the address of the block in FMemory, so code that replaces the block must set FBits
 * again. Large fills are split over the row pool, small ones stay on the calling thread.
 */
#include "platform/gfx/bitmap32.h"

#include "platform/core/exception.h"
#include "platform/core/rowpool.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {
constexpr int MaxSide = 65536;
constexpr uint64_t MaxBytes = uint64_t(1) << 31;

// Normalises the caller's variables in place and throws before the caller has touched its memory,
// so a refused size leaves the bitmap as it was.
void CheckSize(int &W, int &H, unsigned CellBytes) {
  W = std::max(W, 0);
  H = std::max(H, 0);
  // The product is formed in 64 bits, since an int would overflow. The limit itself is allowed:
  // 32768 x 16384 cells of 4 bytes are exactly 2^31 bytes and pass.
  if (W > MaxSide || H > MaxSide || uint64_t(W) * uint64_t(H) * CellBytes > MaxBytes)
    throw Exception(QStringLiteral("Bitmap too large"));
  // Gives empty bitmaps one shape, so 0 x 5 compares equal to 0 x 0 in Resize.
  if (W == 0 || H == 0) W = H = 0;
}

// Fills below this many bytes run on the calling thread: waking the workers costs more than
// they save until a fill leaves the caches (measured: 2 MiB fill faster alone, 4 MiB even).
constexpr size_t ParallelFillBytes = size_t(4) << 20;
// At 4 bytes a cell a chunk is 65536 cells, so a fill of 4 MiB becomes 16 pieces.
constexpr size_t FillChunkBytes = size_t(256) << 10;

// Count cells at Data set to Fill. Colours go through the C library's vectorised 32-bit fill:
// the compiler leaves a loop over TColor32 scalar.
template <class T> void Fill(T *Data, size_t Count, T Value) { std::fill_n(Data, Count, Value); }
static_assert(sizeof(wchar_t) == sizeof(TColor32));
template <> void Fill(TColor32 *Data, size_t Count, TColor32 Value) {
  // The colour's bits are copied, not converted, so the fill stores exactly the ARGB pattern
  // whatever the sign of wchar_t.
  wchar_t w;
  std::memcpy(&w, &Value.ARGB, sizeof w);
  std::wmemset(reinterpret_cast<wchar_t *>(Data), w, Count);
}

// Fills Count cells of Cell bytes at Data with Fill; large fills are spread over the row pool.
template <class T> void FillCells(T *Data, size_t Count, T Fill) {
  const size_t bytes = Count * sizeof(T);
  if (bytes < ParallelFillBytes) {
    ::Fill(Data, Count, Fill);
    return;
  }
  const size_t chunk = FillChunkBytes / sizeof(T);
  // The division rounds up, so a remainder gets a chunk of its own, which the min below cuts to
  // the cells left.
  ParallelRows(0, int((Count + chunk - 1) / chunk), [&](int i) {
    const size_t first = size_t(i) * chunk;
    ::Fill(Data + first, std::min(chunk, Count - first), Fill);
  });
}

// Memory for Bytes, reusing Memory when it holds enough and not more than twice as much
// (with Keep, whenever it holds enough).
void Reserve(TPixelMemory &Memory, size_t Bytes, bool Keep = false) {
  // With Keep even a request for 0 bytes returns here and holds on to the block.
  if (Keep && Memory.Capacity() >= Bytes) return;
  if (Bytes == 0) {
    // A capacity of 100 serves requests from 50 to 100; 49 or 101 gets a new block. The old one is
    // released before the new one is requested, so its contents do not survive a change of block.
    Memory.Release();
  } else if (Memory.Capacity() < Bytes || Memory.Capacity() / 2 > Bytes) {
    Memory.Release();
    Memory = TPixelMemory(Bytes);
  }
}
} // namespace

TBitmap32::TBitmap32(const TBitmap32 &Other) { CopyFrom(Other); }

TBitmap32 &TBitmap32::operator=(const TBitmap32 &Other) {
  if (this != &Other) CopyFrom(Other);
  return *this;
}

// Takes over the pixels and drawing settings and leaves the source an empty bitmap. OnChange,
// KeepMemory, the update count and the lock belong to the object and do not move.
TBitmap32::TBitmap32(TBitmap32 &&O) noexcept
    : DrawMode(O.DrawMode), CombineMode(O.CombineMode), Resampler(O.Resampler), MasterAlpha(O.MasterAlpha),
      OuterColor(O.OuterColor), FWidth(O.FWidth), FHeight(O.FHeight), FMemory(std::move(O.FMemory)),
      FBits(std::exchange(O.FBits, nullptr)), FClipRect(O.FClipRect) {
  O.FWidth = O.FHeight = 0;
  O.FClipRect = TRect{};
}

TBitmap32 &TBitmap32::operator=(TBitmap32 &&O) noexcept {
  if (this != &O) {
    FWidth = O.FWidth;
    FHeight = O.FHeight;
    FMemory = std::move(O.FMemory);
    FBits = std::exchange(O.FBits, nullptr);
    FClipRect = O.FClipRect;
    DrawMode = O.DrawMode;
    CombineMode = O.CombineMode;
    Resampler = O.Resampler;
    MasterAlpha = O.MasterAlpha;
    OuterColor = O.OuterColor;
    O.FWidth = O.FHeight = 0;
    O.FClipRect = TRect{};
  }
  return *this;
}

// Copies pixels, clip rectangle and drawing settings, but not OnChange, KeepMemory or the update
// count. Changed() is not called, so an assignment gives no notice.
void TBitmap32::CopyFrom(const TBitmap32 &O) {
  Reserve(FMemory, O.CellCount() * sizeof(TColor32));
  FBits = reinterpret_cast<TColor32 *>(FMemory.Data());
  if (O.FBits) std::memcpy(FBits, O.FBits, O.CellCount() * sizeof(TColor32));
  FWidth = O.FWidth;
  FHeight = O.FHeight;
  FClipRect = O.FClipRect;
  DrawMode = O.DrawMode;
  CombineMode = O.CombineMode;
  Resampler = O.Resampler;
  MasterAlpha = O.MasterAlpha;
  OuterColor = O.OuterColor;
}

void TBitmap32::SetSize(int Width, int Height) { Resize(Width, Height, true); }

void TBitmap32::SetSizeUninitialised(int Width, int Height) { Resize(Width, Height, false); }

void TBitmap32::Resize(int Width, int Height, bool Zero) {
  CheckSize(Width, Height, 4);
  // Asking for the current size does nothing: pixels and clip rectangle stay and no notice is
  // sent.
  if (Width == FWidth && Height == FHeight) return;
  const size_t cells = size_t(Width) * size_t(Height);
  Reserve(FMemory, cells * sizeof(TColor32), KeepMemory);
  FBits = reinterpret_cast<TColor32 *>(FMemory.Data());
  // Zeroing is skipped for memory already known to be zero. The mark is dropped right after,
  // because callers may write through FBits from then on.
  if (Zero && !FMemory.KnownZero()) FillCells(FBits, cells, clTransparent32);
  FMemory.ClearKnownZero();
  FWidth = Width;
  FHeight = Height;
  ResetClipRect();
  Changed();
}

void TBitmap32::Clear(TColor32 Color) {
  FillCells(FBits, CellCount(), Color);
  Changed();
}

// Clips to the bitmap's bounds, not to the clip rectangle, and overwrites without blending.
void TBitmap32::FillRect(const TRect &R, TColor32 Color) {
  int l = std::max(R.Left, 0), t = std::max(R.Top, 0);
  int r = std::min(R.Right, FWidth), b = std::min(R.Bottom, FHeight);
  if (l >= r || t >= b) return;
  if (size_t(r - l) * size_t(b - t) * sizeof(TColor32) < ParallelFillBytes) {
    // Narrow rectangles (the strips a moved shape leaves) are stored without a call per row.
    const size_t n = size_t(r - l);
    TColor32 *row = FBits + size_t(t) * FWidth + l;
    for (int y = t; y < b; ++y, row += FWidth)
      if (n <= 8)
        for (size_t i = 0; i < n; ++i)
          row[i] = Color;
      else
        Fill(row, n, Color);
  } else {
    // Rows do not overlap, so the workers can write them without locking.
    ParallelRows(t, b, [&](int y) { Fill(ScanLine(y) + l, size_t(r - l), Color); }, MinRowsFor(r - l));
  }
  Changed();
}

TColor32 *TBitmap32::ScanLine(int Y) {
  assert(Y >= 0 && Y < FHeight);
  return FBits + size_t(Y) * FWidth;
}

const TColor32 *TBitmap32::ScanLine(int Y) const {
  assert(Y >= 0 && Y < FHeight);
  return FBits + size_t(Y) * FWidth;
}

TColor32 TBitmap32::PixelS(int X, int Y) const {
  // The clip rectangle is kept inside the bitmap, so passing this test also makes the unchecked
  // Pixel access valid. Right and Bottom are exclusive.
  if (X < FClipRect.Left || X >= FClipRect.Right || Y < FClipRect.Top || Y >= FClipRect.Bottom) return OuterColor;
  return Pixel(X, Y);
}

// Sends no change notice; the caller calls Changed() when its pixels are done.
void TBitmap32::SetPixelS(int X, int Y, TColor32 C) {
  if (X < FClipRect.Left || X >= FClipRect.Right || Y < FClipRect.Top || Y >= FClipRect.Bottom) return;
  Pixel(X, Y) = C;
}

QImage TBitmap32::AsQImage() {
  if (Empty()) return QImage();
  return QImage(reinterpret_cast<uchar *>(FBits), FWidth, FHeight, FWidth * 4, QImage::Format_ARGB32);
}

QImage TBitmap32::AsQImage() const {
  if (Empty()) return QImage();
  // Built on const data, the QImage makes its own copy before a write, while the one from the
  // non-const overload writes into this bitmap.
  return QImage(reinterpret_cast<const uchar *>(FBits), FWidth, FHeight, FWidth * 4, QImage::Format_ARGB32);
}

// A null image empties the bitmap. When the size differs, OnChange already fires during the
// resize, before the rows are copied, and again at the end, unless an update bracket is open.
void TBitmap32::Assign(const QImage &Image) {
  QImage src = Image.format() == QImage::Format_ARGB32 ? Image : Image.convertToFormat(QImage::Format_ARGB32);
  SetSizeUninitialised(src.width(), src.height());
  // Copied row by row because a QImage may have a row stride other than width x 4.
  for (int y = 0; y < FHeight; ++y)
    std::copy_n(reinterpret_cast<const TColor32 *>(src.constScanLine(y)), FWidth, ScanLine(y));
  Changed();
}

void TBitmap32::SetClipRect(const TRect &R) {
  FClipRect = TRect{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, FWidth), std::min(R.Bottom, FHeight)};
  // A rectangle wholly outside comes out inverted: Left 120 on a bitmap 100 wide gives Right 100.
  // It is stored as the empty rectangle, which makes PixelS return OuterColor everywhere.
  if (FClipRect.Right < FClipRect.Left || FClipRect.Bottom < FClipRect.Top) FClipRect = TRect{};
}

void TBitmap32::EndUpdate() {
  // Only the outermost EndUpdate notifies, once, whether or not anything changed; a call without a
  // BeginUpdate is ignored.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TBitmap32::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

// Unlike the bitmap's Resize there is no shortcut for an unchanged size, so calling this again
// with the same size also clears the map.
void TByteMap::SetSize(int Width, int Height) {
  CheckSize(Width, Height, 1);
  const size_t cells = size_t(Width) * size_t(Height);
  Reserve(FMemory, cells);
  if (!FMemory.KnownZero()) FillCells(FMemory.Data(), cells, uint8_t(0));
  FMemory.ClearKnownZero();
  FWidth = Width;
  FHeight = Height;
}

TByteMap::TByteMap(const TByteMap &Other) { *this = Other; }

TByteMap &TByteMap::operator=(const TByteMap &Other) {
  if (this != &Other) {
    const size_t cells = size_t(Other.FWidth) * size_t(Other.FHeight);
    Reserve(FMemory, cells);
    // An empty source is skipped, so memcpy is not handed the pointer of an empty block.
    if (cells) std::memcpy(FMemory.Data(), Other.Bits(), cells);
    FWidth = Other.FWidth;
    FHeight = Other.FHeight;
  }
  return *this;
}

// The source's dimensions become 0 along with the loss of its memory, so it stays a valid empty
// map.
TByteMap::TByteMap(TByteMap &&O) noexcept
    : FWidth(std::exchange(O.FWidth, 0)), FHeight(std::exchange(O.FHeight, 0)), FMemory(std::move(O.FMemory)) {}

TByteMap &TByteMap::operator=(TByteMap &&O) noexcept {
  if (this != &O) {
    FWidth = std::exchange(O.FWidth, 0);
    FHeight = std::exchange(O.FHeight, 0);
    FMemory = std::move(O.FMemory);
  }
  return *this;
}

void TByteMap::Clear(uint8_t Value) { FillCells(FMemory.Data(), size_t(FWidth) * size_t(FHeight), Value); }

uint8_t *TByteMap::ScanLine(int Y) {
  assert(Y >= 0 && Y < FHeight);
  return FMemory.Data() + size_t(Y) * FWidth;
}

const uint8_t *TByteMap::ScanLine(int Y) const {
  assert(Y >= 0 && Y < FHeight);
  return FMemory.Data() + size_t(Y) * FWidth;
}
