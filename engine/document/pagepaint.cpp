// TdtpPage painting: paper, helpers, margins frame, guides below the shapes, and the dimmed
// surround with the grid overlay above them.

#include "engine/document/page.h"

#include "engine/pixels/gr32helpers.h"

#include "platform/core/numeric.h"
#include "platform/gfx/blend.h"
#include "platform/print/outputcanvas.h"

#include <QPainter>

#include <algorithm>

namespace {

// The device context of the most recent page paint, shared by all pages: PaintOverlay dims
// the surround only after a screen paint.
TDeviceContext LastPagePaint;

TColor32 Opaque(TColor C) { return WinColorToColor32(C); }

// A line of pixels from (X0, Y0) along one axis, Count pixels long; the colour of pixel i is
// Pattern[Trunc(i * Step) mod Size], written (Blend false) or blended over the pixel.
void AxisLine(TBitmap32 &B, int X0, int Y0, bool Vertical, int Count, const TColor32 *Pattern, int Size, double Step,
              bool Blend) {
  for (int i = 0; i < Count; ++i) {
    const int x = Vertical ? X0 : X0 + i, y = Vertical ? Y0 + i : Y0;
    if (x < 0 || y < 0 || x >= B.Width() || y >= B.Height()) continue;
    const TColor32 c = Pattern[size_t(Trunc(i * Step)) % size_t(Size)];
    TColor32 &p = B.Pixel(x, y);
    p = Blend ? BlendReg(c, p) : c;
  }
}

void BlendRect(TBitmap32 &B, TRect R, TColor32 C) {
  R.Left = std::max(R.Left, 0), R.Top = std::max(R.Top, 0);
  R.Right = std::min(R.Right, B.Width()), R.Bottom = std::min(R.Bottom, B.Height());
  for (int y = R.Top; y < R.Bottom; ++y) {
    TColor32 *row = B.ScanLine(y);
    for (int x = R.Left; x < R.Right; ++x)
      row[x] = BlendReg(C, row[x]);
  }
}

} // namespace

TRect TdtpPage::PageRectPixels(float Inset) const {
  TPoint a = TransformPointRounded(TFloatPoint{0, 0});
  TPoint b = TransformPointRounded(TFloatPoint{FDocWidth - Inset, FDocHeight - Inset});
  return TRect{a.X, a.Y, b.X, b.Y};
}

bool TdtpPage::PaperCovers(const TFloatRect &R, int Width, int Height, const TDeviceContext &Device) {
  if (Device.DeviceType == TDeviceType::dtScreen || Device.DeviceType == TDeviceType::dtTransparent ||
      NeedsTransform() || Opaque(GetPageColor()).A() != 255 || Width <= 0 || Height <= 0)
    return false;
  SetTransformMatrix(MakeRectTransform(R, Width, Height));
  const TRect page = PageRectPixels(0);
  return page.Left <= 0 && page.Top <= 0 && page.Right >= Width && page.Bottom >= Height;
}

void TdtpPage::Paint(TBitmap32 &Bitmap, TDeviceContext &Device) {
  LastPagePaint = Device;
  const TRect page = PageRectPixels(0);
  const bool screen = Device.DeviceType == TDeviceType::dtScreen;
  const TdtpHelperMethodType helper = GetHelperMethod();
  TdtpPageDocument *d = PageDocument();

  if (screen && helper == TdtpHelperMethodType::hmPattern) {
    const int l = std::max(page.Left, 0), t = std::max(page.Top, 0);
    const int r = std::min(page.Right, Bitmap.Width()), b = std::min(page.Bottom, Bitmap.Height());
    for (int y = t; y < b; ++y) {
      TColor32 *row = Bitmap.ScanLine(y);
      const int64_t cr = (int64_t(y) - page.Top) / 8;
      for (int x = l; x < r; ++x) {
        const int64_t cc = (int64_t(x) - page.Left) / 8;
        row[x] = (cc + cr) % 2 == 0 ? TColor32(0xFFB0B0B0) : clWhite32;
      }
    }
  } else if (Device.DeviceType != TDeviceType::dtTransparent) {
    Bitmap.FillRect(page, Opaque(GetPageColor()));
  }

  if (d && d->HasPaintBackground()) d->DoPaintBackground(Bitmap, Device, page);
  if (!screen) return;
  // A page whose stream could not be read shows as damaged: grey diagonal stripes.
  if (FLoadFailed) {
    const int l = std::max(page.Left, 0), t = std::max(page.Top, 0);
    const int r = std::min(page.Right, Bitmap.Width()), b = std::min(page.Bottom, Bitmap.Height());
    for (int y = t; y < b; ++y) {
      TColor32 *row = Bitmap.ScanLine(y);
      for (int x = l; x < r; ++x)
        if ((int64_t(x) - page.Left + int64_t(y) - page.Top) % 16 < 6) row[x] = TColor32(0xFFB8B8B8);
    }
  }

  const double g = GetGridSize();
  const TColor32 grid = Opaque(GetGridColor());
  if (helper == TdtpHelperMethodType::hmGrid && g > 0) {
    const int n = Trunc(FDocWidth / g), m = Trunc(FDocHeight / g);
    for (int k = 1; k < n; ++k)
      AxisLine(Bitmap, TransformX(float(k * g)), page.Top + 1, true, page.Height() - 3, &grid, 1, 1, false);
    for (int k = 1; k < m; ++k)
      AxisLine(Bitmap, page.Left + 1, TransformY(float(k * g)), false, page.Width() - 3, &grid, 1, 1, false);
  } else if (helper == TdtpHelperMethodType::hmDots && g > 0) {
    const int n = Trunc(FDocWidth / g), m = Trunc(FDocHeight / g);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= m; ++j) {
        TPoint p = TransformPointRounded(TFloatPoint{float(i * g), float(j * g)});
        Bitmap.SetPixelS(p.X, p.Y, grid);
      }
  }

  if (GetShowMargins() && d && d->IsPrintPreview()) {
    TPoint a = TransformPointRounded(TFloatPoint{GetMarginLeft(), GetMarginTop()});
    TPoint b = TransformPointRounded(TFloatPoint{FDocWidth - GetMarginRight(), FDocHeight - GetMarginBottom()});
    // The frame covers the margin rectangle one pixel larger to the right and bottom.
    const TColor32 stipple[2] = {clWhite32, clBlack32};
    const int w = b.X - a.X + 1, h = b.Y - a.Y + 1;
    if (w > 0 && h > 0) {
      AxisLine(Bitmap, a.X, a.Y, false, w, stipple, 2, 0.5, false);
      AxisLine(Bitmap, a.X, b.Y, false, w, stipple, 2, 0.5, false);
      AxisLine(Bitmap, a.X, a.Y, true, h, stipple, 2, 0.5, false);
      AxisLine(Bitmap, b.X, a.Y, true, h, stipple, 2, 0.5, false);
    }
  }

  // A guide being dragged is painted where it is now; the drag goes on after the repaint.
  if (d && d->GuidesVisible() && !d->GuidesToFront()) FGuides->Paint(Bitmap);
}

void TdtpPage::PaintOverlay(TBitmap32 &Bitmap, TDeviceContext &Device) {
  TdtpPageDocument *d = PageDocument();
  if (!d || !d->HasPaintForeground() || Bitmap.Empty()) return;
  const TRect page = PageRectPixels(0.1f);
  if (LastPagePaint.DeviceType == TDeviceType::dtScreen) {
    const TColor32 dim(0xDF494949);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    BlendRect(Bitmap, TRect{0, 0, w, page.Top}, dim);
    BlendRect(Bitmap, TRect{0, page.Bottom, w, h}, dim);
    BlendRect(Bitmap, TRect{0, page.Top, page.Left, page.Bottom}, dim);
    BlendRect(Bitmap, TRect{page.Right, page.Top, w, page.Bottom}, dim);
    const double g = GetGridSize();
    if (GetHelperMethod() == TdtpHelperMethodType::hmGrid && g > 0) {
      const TColor32 stipple[2] = {TColor32(0x99FFFFFF), TColor32(0x99000000)};
      const int n = Trunc(FDocWidth / g), m = Trunc(FDocHeight / g);
      for (int k = 1; k <= n; ++k)
        AxisLine(Bitmap, TransformX(float(k * g)), page.Top + 1, true, page.Height() - 3, stipple, 2, 3.0, true);
      for (int k = 1; k <= m; ++k)
        AxisLine(Bitmap, page.Left + 1, TransformY(float(k * g)), false, page.Width() - 3, stipple, 2, 3.0, true);
    }
  }
  d->DoPaintForeground(Bitmap, Device, page);
}

void TdtpPage::Render(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device) {
  TdtpShape::Render(Bitmap, R, Device);
  TdtpPageDocument *d = PageDocument();
  // Guides are editing aids: printers, exports and thumbnails draw none.
  if (d && Device.DeviceType == TDeviceType::dtScreen && d->GuidesVisible() && d->GuidesToFront()) {
    // The page's render transform still maps this render: the children set their own.
    FGuides->Paint(Bitmap);
  }
}

// ---------------------------------------------------------------------------------------
// Thumbnail

const QImage *TdtpPage::GetThumbnail() {
  if (FThumbnail && !FThumbnailDirty) return FThumbnail.get();
  if (FThumbnailFailed && !FThumbnailDirty) return nullptr;
  FThumbnail.reset();
  TdtpPageDocument *d = PageDocument();
  if (!d) return nullptr;
  const int w = d->ThumbnailWidth(), h = d->ThumbnailHeight();
  if (w <= 0 || h <= 0) return nullptr;
  std::unique_ptr<QImage> thumb;
  try {
    EnsureLoaded();
    thumb = std::make_unique<QImage>(w, h, QImage::Format_RGB888);
    if (thumb->isNull()) throw std::bad_alloc();
    const uint32_t c = d->ControlColor().Value;
    thumb->fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    QPainter painter(thumb.get());
    TPainterCanvas canvas(painter);
    PaintFitted(canvas, TRect{1, 1, w - 1, h - 1}, 5.905512f, true);
  } catch (const std::exception &) {
    // One page that cannot be drawn leaves the others' thumbnails and the save that asked.
    FThumbnailFailed = true;
    FThumbnailDirty = false;
    return nullptr;
  }
  FThumbnailFailed = false;
  // The frame around the page area, drawn pixel by pixel so its right and bottom edges are
  // exclusive as the rectangle says.
  if (FDocWidth > 0 && FDocHeight > 0) {
    const double s = std::min(double(w) / FDocWidth, double(h) / FDocHeight);
    const int fw = Round(s * FDocWidth), fh = Round(s * FDocHeight);
    const int left = (w - fw) / 2, top = (h - fh) / 2;
    const QRgb black = qRgb(0, 0, 0);
    auto set = [&](int X, int Y) {
      if (X >= 0 && Y >= 0 && X < w && Y < h) thumb->setPixel(X, Y, black);
    };
    for (int x = left; x < left + fw; ++x)
      set(x, top), set(x, top + fh - 1);
    for (int y = top; y < top + fh; ++y)
      set(left, y), set(left + fw - 1, y);
  }
  FThumbnail = std::move(thumb);
  FThumbnailDirty = false;
  return FThumbnail.get();
}

void TdtpPage::UpdateThumbnail() {
  GetThumbnail();
  if (TdtpPageDocument *d = PageDocument()) d->DoPageChanged(this);
}
