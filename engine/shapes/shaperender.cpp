// Rendering of TdtpShape: direct painting, the render cache and its sampling into the
// target, screen regions and the pixel-exact hit tests.

#include "engine/pixels/sampler.h"
#include "engine/shapes/shape.h"

#include "engine/pixels/gr32helpers.h"
#include "platform/core/finally.h"
#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Every cache and target is cleared to the edge colour with alpha 0, so that uncovered
// pixels stay transparent.
TColor32 EdgeColor32(TColor C) { return SetColorAlpha(WinColorToColor32(C), 0); }

bool Overlaps(const TFloatRect &A, const TFloatRect &B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

QPolygon ScreenPolygon(const std::array<TFloatPoint, 4> &Corners) {
  QPolygon p;
  for (const TFloatPoint &c : Corners)
    p << QPoint(Round(c.X), Round(c.Y));
  return p;
}

bool IsLineShape(const TdtpShape &S) { return S.GetClass().InheritsFrom("TdtpLineShape"); }

// The area R of the parent in the shape's own coordinates.
TFloatRect LocalRect(const TdtpShape &S, const TFloatRect &R) {
  const TFloatPoint a = S.ParentToShape(TFloatPoint{R.Left, R.Top});
  const TFloatPoint b = S.ParentToShape(TFloatPoint{R.Right, R.Bottom});
  return TFloatRect{a.X, a.Y, b.X, b.Y};
}

// Whether Render draws the child at all.
bool IsDrawn(const TdtpShape &C) { return C.Visible() && C.DocWidth() != 0 && (C.DocHeight() != 0 || IsLineShape(C)); }

} // namespace

TFloatMatrix MakeRectTransform(const TFloatRect &R, int Width, int Height) {
  const double sx = double(Width) / (double(R.Right) - R.Left);
  const double sy = double(Height) / (double(R.Bottom) - R.Top);
  return MakeMatrix(sx, 0, 0, sy, -double(R.Left) * sx, -double(R.Top) * sy);
}

// ---------------------------------------------------------------------------------------
// Painting

void TdtpShape::Render(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device) {
  Bitmap.OuterColor = EdgeColor32(FBHandleEdgeColor);
  SetTransformMatrix(MakeRectTransform(R, Bitmap.Width(), Bitmap.Height()));
  Paint(Bitmap, Device);
  if (UsesCanvas() && !Bitmap.Empty()) {
    // Qt's painter keeps the alpha channel, so the canvas draws straight onto the pixels.
    QImage image = Bitmap.AsQImage();
    QPainter canvas(&image);
    PaintCanvas(canvas, Device);
  }
  const bool screen = Device.DeviceType == TDeviceType::dtScreen;
  bool ahead = false;
  // What was done ahead and not used (a child that did not paint after all) is not kept.
  const TFinally dropAhead([&] {
    if (ahead)
      for (const auto &c : FShapes)
        c->DropPaintAhead();
  });
  for (size_t i = 0; i < FShapes.size(); ++i) {
    TdtpShape &c = *FShapes[i];
    if (!IsDrawn(c)) continue;
    if (!screen) {
      c.RenderTo(Bitmap, R, Device, false);
      continue;
    }
    // What the children after it do without the target waits no longer than the picture, when
    // the picture's decode leaves this thread a processor to do it on.
    if (c.WaitsForPicture(Device) && TRowPool::Instance().Spared()) {
      PrepareAhead(i + 1, c, Bitmap, R, Device);
      ahead = true;
    }
    // On the screen a shape that cannot render (an effect with a bad value read from a file)
    // is left out and the others are drawn; prints and exports still raise.
    // The failure is reported once, not at every repaint.
    try {
      c.RenderTo(Bitmap, R, Device, false);
    } catch (const std::exception &E) {
      if (c.FRenderErrorReported || !c.FDocument) continue;
      c.FRenderErrorReported = true;
      const auto *Own = dynamic_cast<const Exception *>(&E);
      c.FDocument->DoRenderError(&c, Own ? Own->Message() : QString::fromUtf8(E.what()));
    }
  }
  PaintOverlay(Bitmap, Device);
}

void TdtpShape::PrepareAhead(size_t First, TdtpShape &Waiting, TBitmap32 &Bitmap, const TFloatRect &R,
                             TDeviceContext &Device) {
  for (size_t i = First; i < FShapes.size() && Waiting.WaitsForPicture(Device); ++i) {
    TdtpShape &c = *FShapes[i];
    // As RenderTo would draw the child.
    if (!IsDrawn(c) || !Overlaps(R, c.GetBoundingRect(true)) || c.WaitsForPicture(Device)) continue;
    try {
      if (c.NeedsTransform()) {
        TCacheLayout layout;
        c.UpdateCache(Device, 1, layout);
      } else {
        c.SetTransformMatrix(MakeRectTransform(LocalRect(c, R), Bitmap.Width(), Bitmap.Height()));
        c.PaintAhead(Bitmap, Device);
      }
    } catch (const std::exception &) {
      // Met again, and reported, when the child is drawn.
    }
  }
}

void TdtpShape::RenderTo(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device, bool InLocal) {
  const TFloatRect extent = InLocal ? GetCurbRect() : GetBoundingRect(true);
  if (!Overlaps(R, extent) && !IsLineShape(*this)) return;
  if (NeedsTransform()) {
    RenderCached(Bitmap, R, Device, InLocal, 1);
    return;
  }
  FreeCache();
  const TFloatRect local = InLocal ? R : LocalRect(*this, R);
  Render(Bitmap, local, Device);
  if (Device.DeviceType == TDeviceType::dtScreen) PaintCache(Bitmap, local);
}

TdtpShape::TCacheLayout TdtpShape::GetCacheLayout(float Dpm) const {
  TCacheLayout l;
  if (!std::isfinite(Dpm) || Dpm <= 0) return l;
  auto finite = [](double V) { return std::isfinite(V) ? V : 0.0; };
  const double left = finite(FCurbLeft), top = finite(FCurbTop);
  const double right = finite(double(FDocWidth) + FCurbRight), bottom = finite(double(FDocHeight) + FCurbBottom);
  if (left + right <= 0 || top + bottom <= 0) return l;
  double d = Dpm;
  // Lower the resolution until the cache fits; each step shrinks the pixel count by at
  // least the factor needed, and rounding outwards is covered by the second pass.
  for (int pass = 0; pass < 8; ++pass) {
    // The layout is computed at the float resolution that is stored, as ShapeToCache does.
    const double fd = double(float(d));
    const double cl = std::ceil(left * fd), ct = std::ceil(top * fd);
    const double cr = std::ceil(right * fd), cb = std::ceil(bottom * fd);
    const double w = std::max(0.0, cl + cr), h = std::max(0.0, ct + cb);
    const double pixels = w * h;
    if (w <= MaxCacheSide && h <= MaxCacheSide && pixels <= double(MaxCachePixels)) {
      if (w <= 0 || h <= 0 || fd <= 0) return TCacheLayout{};
      l.Left = int(cl), l.Top = int(ct), l.Right = int(cr), l.Bottom = int(cb);
      l.Dpm = float(fd);
      return l;
    }
    const double f = std::min({std::sqrt(double(MaxCachePixels) / pixels), MaxCacheSide / w, MaxCacheSide / h});
    d *= f * 0.999;
  }
  return TCacheLayout{};
}

bool TdtpShape::UpdateCache(TDeviceContext &Device, float Scale, TCacheLayout &Layout) {
  const float wanted = Scale * Device.TargetDpm;
  bool make = !HasValidCache();
  Layout = TCacheLayout{};
  if (!make && Device.ExactDpm) {
    Layout = GetCacheLayout(wanted);
    make = Layout.Dpm != FCacheDPM;
  }
  if (make) {
    if (Layout.Dpm == 0) Layout = GetCacheLayout(wanted);
    if (Layout.IsEmpty()) {
      FreeCache();
      return false;
    }
    const TColor32 edge = EdgeColor32(FBHandleEdgeColor);
    try {
      if (!FCacheBitmap) {
        FCacheBitmap = std::make_unique<TBitmap32>();
        FCacheBitmap->CombineMode = TCombineMode::cmMerge;
        FCacheBitmap->DrawMode = TDrawMode::dmBlend;
      }
      // Cleared below to the edge colour.
      FCacheBitmap->SetSizeUninitialised(Layout.Width(), Layout.Height());
    } catch (const std::bad_alloc &) {
      FreeCache();
      return false;
    } catch (const Exception &) {
      FreeCache();
      return false;
    }
    FCacheDPM = Layout.Dpm;
    TBitmap32 &cache = *FCacheBitmap;
    cache.Clear(edge);
    cache.OuterColor = edge;
    TDeviceContext copy = Device;
    copy.Dpm = FCacheDPM;
    const TFloatRect rect = Layout.ShapeRect();
    try {
      Render(cache, rect, copy);
      PostProcessCache(cache, copy);
    } catch (const std::bad_alloc &) {
      // Effects may need large temporaries; a shape that cannot be made is skipped.
      FreeCache();
      return false;
    } catch (...) {
      // A half-made cache must not pass for a valid one.
      FreeCache();
      throw;
    }
    if (copy.DeviceType == TDeviceType::dtScreen) PaintCache(cache, rect);
  } else {
    // A cache kept from another resolution keeps its own pixel layout.
    Layout.Left = Ceil(double(FCurbLeft) * FCacheDPM);
    Layout.Top = Ceil(double(FCurbTop) * FCacheDPM);
  }
  return FCacheBitmap != nullptr;
}

void TdtpShape::RenderCached(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device, bool InLocal,
                             float Scale) {
  TCacheLayout layout;
  if (!UpdateCache(Device, Scale, layout)) return;
  TBitmap32 &cache = *FCacheBitmap;
  cache.MasterAlpha = uint8_t(std::clamp(FMasterAlpha, 0, 255));

  // Cache pixels -> shape millimetres -> (unless InLocal) parent millimetres -> target pixels.
  TFloatMatrix m = MakeMatrix(1 / double(FCacheDPM), 0, 0, 1 / double(FCacheDPM), -layout.Left / double(FCacheDPM),
                              -layout.Top / double(FCacheDPM));
  if (!InLocal) m = MatrixMultiply(MakeMatrix(FCosAngle, -FSinAngle, FSinAngle, FCosAngle, FDocLeft, FDocTop), m);
  m = MatrixMultiply(MakeRectTransform(R, Bitmap.Width(), Bitmap.Height()), m);
  TdtpTransform t(m);

  TdtpMapSampler sampler;
  sampler.SetOversampling(GetClass().InheritsFrom("TdtpCropBitmap") ? 1 : 2);
  sampler.SetDestination(&Bitmap);
  sampler.SetSourceRect(R);
  sampler.SetSource(&cache);
  sampler.SetTransform(&t);
  sampler.Render(TFloatRect{0, 0, float(cache.Width()), float(cache.Height())});

  if (Device.DropCaches) FreeCache();
}

std::unique_ptr<TBitmap32> TdtpShape::RenderToBitmap(int Width, int Height, TDeviceType DeviceType, int Border) {
  if (int64_t(Width) * Height <= 0 || Width < 0 || Border < 0) return nullptr;
  const TColor32 edge = EdgeColor32(FBHandleEdgeColor);
  auto bitmap = std::make_unique<TBitmap32>();
  try {
    bitmap->SetSize(int(std::min<int64_t>(int64_t(Width) + 2 * int64_t(Border), INT32_MAX)),
                    int(std::min<int64_t>(int64_t(Height) + 2 * int64_t(Border), INT32_MAX)));
  } catch (const std::bad_alloc &) {
    return nullptr;
  } catch (const Exception &) {
    return nullptr;
  }
  bitmap->Clear(edge);
  bitmap->OuterColor = edge;
  // The scale that fits the shape into Width x Height; a flat side gives no ratio.
  double s = INFINITY;
  if (FDocHeight > 0) s = std::min(s, double(Height) / FDocHeight);
  if (FDocWidth > 0) s = std::min(s, double(Width) / FDocWidth);
  if (!std::isfinite(s) || s <= 0) return bitmap;
  const float b = float(Border / s);
  TDeviceContext dc;
  dc.DeviceType = DeviceType;
  dc.BackColor = TColor32(0x00FFFFFFu);
  dc.Dpm = dc.TargetDpm = float(s);
  dc.RenderQuality = 2;
  dc.DropCaches = false;
  dc.ExactDpm = false;
  RenderTo(*bitmap, TFloatRect{-b, -b, FDocWidth + b, FDocHeight + b}, dc, true);
  return bitmap;
}

// ---------------------------------------------------------------------------------------
// Screen regions and hit tests

QRegion TdtpShape::GetOutlineRegion() const { return QRegion(ScreenPolygon(GetScreenCurbCorners()), Qt::OddEvenFill); }

QRegion TdtpShape::GetCornerPolygon() const {
  auto c = GetBoxCorners();
  for (auto &p : c)
    p = ShapeToScreen(p);
  return QRegion(ScreenPolygon(c), Qt::OddEvenFill);
}

bool TdtpShape::IntersectsRect(const TRect &R) const {
  return GetOutlineRegion().intersects(QRect(R.Left, R.Top, R.Width(), R.Height()));
}

bool TdtpShape::HitTestPixel(TPoint P) const {
  const TFloatPoint c = ScreenToCache(TFloatPoint{float(P.X), float(P.Y)});
  const int x = Round(c.X), y = Round(c.Y);
  const int threshold = FMasterAlpha * 50 / 255;
  if (!FCacheBitmap) return true;
  const TBitmap32 &cache = *FCacheBitmap;
  if (x < 0 || y < 0 || x >= cache.Width() || y >= cache.Height()) return true;
  if (!FDocument) return false;
  const int n = FDocument->SmartHitPointCount();
  for (int i = 0; i < n; ++i) {
    const TPoint o = FDocument->GetSmartHitPoints(i);
    if (cache.PixelS(x + o.X, y + o.Y).A() > threshold) return true;
  }
  return false;
}

bool TdtpShape::PtInShape(TPoint P) const {
  if (!GetOutlineRegion().contains(QPoint(P.X, P.Y))) return false;
  if (FCacheBitmap) return HitTestPixel(P);
  const QRegion corners = GetCornerPolygon();
  if (corners.isEmpty() || !FDocument) return false;
  const int n = FDocument->SmartHitPointCount();
  for (int i = 0; i < n; ++i) {
    const TPoint o = FDocument->GetSmartHitPoints(i);
    if (corners.contains(QPoint(P.X + o.X, P.Y + o.Y))) return true;
  }
  return false;
}

bool TdtpShape::FindShapeAt(TPoint P, TdtpShape *&Shape) {
  Shape = nullptr;
  if (!GetOutlineRegion().contains(QPoint(P.X, P.Y))) return false;
  Shape = this;
  for (size_t i = FShapes.size(); i-- > 0;) {
    TdtpShape *found = nullptr;
    if (FShapes[i]->FindShapeAt(P, found)) {
      Shape = found;
      return true;
    }
  }
  if (FCacheBitmap && !HitTestPixel(P)) {
    Shape = nullptr;
    return false;
  }
  return true;
}
