#include "platform/gfx/bitmap32.h"

#include "platform/core/exception.h"

#include <algorithm>
#include <cassert>

namespace {
constexpr int MaxSide = 65536;
constexpr uint64_t MaxBytes = uint64_t(1) << 31;

void CheckSize(int &W, int &H, unsigned CellBytes) {
  W = std::max(W, 0);
  H = std::max(H, 0);
  if (W > MaxSide || H > MaxSide || uint64_t(W) * uint64_t(H) * CellBytes > MaxBytes)
    throw Exception(QStringLiteral("Bitmap too large"));
  if (W == 0 || H == 0) W = H = 0;
}
} // namespace

TBitmap32::TBitmap32(const TBitmap32 &Other) { CopyFrom(Other); }

TBitmap32 &TBitmap32::operator=(const TBitmap32 &Other) {
  if (this != &Other) CopyFrom(Other);
  return *this;
}

TBitmap32::TBitmap32(TBitmap32 &&O) noexcept
    : DrawMode(O.DrawMode), CombineMode(O.CombineMode), Resampler(O.Resampler), MasterAlpha(O.MasterAlpha),
      OuterColor(O.OuterColor), FWidth(O.FWidth), FHeight(O.FHeight), FBits(std::move(O.FBits)),
      FClipRect(O.FClipRect) {
  O.FWidth = O.FHeight = 0;
  O.FClipRect = TRect{};
}

TBitmap32 &TBitmap32::operator=(TBitmap32 &&O) noexcept {
  if (this != &O) {
    FWidth = O.FWidth;
    FHeight = O.FHeight;
    FBits = std::move(O.FBits);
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

void TBitmap32::CopyFrom(const TBitmap32 &O) {
  FWidth = O.FWidth;
  FHeight = O.FHeight;
  FBits = O.FBits;
  FClipRect = O.FClipRect;
  DrawMode = O.DrawMode;
  CombineMode = O.CombineMode;
  Resampler = O.Resampler;
  MasterAlpha = O.MasterAlpha;
  OuterColor = O.OuterColor;
}

void TBitmap32::SetSize(int Width, int Height) {
  CheckSize(Width, Height, 4);
  if (Width == FWidth && Height == FHeight) return;
  FBits.assign(size_t(Width) * size_t(Height), clTransparent32);
  FBits.shrink_to_fit();
  FWidth = Width;
  FHeight = Height;
  ResetClipRect();
  Changed();
}

void TBitmap32::Clear(TColor32 Color) {
  std::fill(FBits.begin(), FBits.end(), Color);
  Changed();
}

void TBitmap32::FillRect(const TRect &R, TColor32 Color) {
  int l = std::max(R.Left, 0), t = std::max(R.Top, 0);
  int r = std::min(R.Right, FWidth), b = std::min(R.Bottom, FHeight);
  if (l >= r || t >= b) return;
  for (int y = t; y < b; ++y) std::fill(ScanLine(y) + l, ScanLine(y) + r, Color);
  Changed();
}

TColor32 *TBitmap32::ScanLine(int Y) {
  assert(Y >= 0 && Y < FHeight);
  return FBits.data() + size_t(Y) * FWidth;
}

const TColor32 *TBitmap32::ScanLine(int Y) const {
  assert(Y >= 0 && Y < FHeight);
  return FBits.data() + size_t(Y) * FWidth;
}

TColor32 TBitmap32::PixelS(int X, int Y) const {
  if (X < FClipRect.Left || X >= FClipRect.Right || Y < FClipRect.Top || Y >= FClipRect.Bottom) return OuterColor;
  return Pixel(X, Y);
}

void TBitmap32::SetPixelS(int X, int Y, TColor32 C) {
  if (X < FClipRect.Left || X >= FClipRect.Right || Y < FClipRect.Top || Y >= FClipRect.Bottom) return;
  Pixel(X, Y) = C;
}

QImage TBitmap32::AsQImage() {
  if (Empty()) return QImage();
  return QImage(reinterpret_cast<uchar *>(FBits.data()), FWidth, FHeight, FWidth * 4, QImage::Format_ARGB32);
}

QImage TBitmap32::AsQImage() const {
  if (Empty()) return QImage();
  return QImage(reinterpret_cast<const uchar *>(FBits.data()), FWidth, FHeight, FWidth * 4, QImage::Format_ARGB32);
}

void TBitmap32::Assign(const QImage &Image) {
  QImage src = Image.format() == QImage::Format_ARGB32 ? Image : Image.convertToFormat(QImage::Format_ARGB32);
  SetSize(src.width(), src.height());
  for (int y = 0; y < FHeight; ++y)
    std::copy_n(reinterpret_cast<const TColor32 *>(src.constScanLine(y)), FWidth, ScanLine(y));
  Changed();
}

void TBitmap32::SetClipRect(const TRect &R) {
  FClipRect = TRect{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, FWidth), std::min(R.Bottom, FHeight)};
  if (FClipRect.Right < FClipRect.Left || FClipRect.Bottom < FClipRect.Top) FClipRect = TRect{};
}

void TBitmap32::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TBitmap32::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TByteMap::SetSize(int Width, int Height) {
  CheckSize(Width, Height, 1);
  FBits.assign(size_t(Width) * size_t(Height), 0);
  FWidth = Width;
  FHeight = Height;
}

void TByteMap::Clear(uint8_t Value) { std::fill(FBits.begin(), FBits.end(), Value); }

uint8_t *TByteMap::ScanLine(int Y) {
  assert(Y >= 0 && Y < FHeight);
  return FBits.data() + size_t(Y) * FWidth;
}

const uint8_t *TByteMap::ScanLine(int Y) const {
  assert(Y >= 0 && Y < FHeight);
  return FBits.data() + size_t(Y) * FWidth;
}
