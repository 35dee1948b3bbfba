// The dragged shape shown from an image while it moves. A move drag of one shape re-renders
// the area the shape leaves and enters at every step; where the shape covers its pixels fully
// they do not depend on what lies below, so that part is painted from the shape's own render
// taken at the drag's first paint, shifted by the move. The strip the shape leaves and its
// edges render from the page as usual, and the handles are painted over both. The image goes
// with the drag or with any change but the move, and what it showed is then painted from the
// page again.

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/pageguides.h"
#include "engine/shapes/handles.h"
#include "platform/core/numeric.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace {

// Below this many fully covered pixels a shape renders about as fast as it copies.
constexpr int MinDragImagePixels = 4096;

QRect ClientRect(const TRect &R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

} // namespace

TdtpShape *TdtpDocument::DragImageShape() {
  if (FEditState != TdtpEditState::esDragging || FHitKind != hkMove || !FControl || FSilentUpdate || IsPrinting() ||
      !FPagesVisible)
    return nullptr;
  // What is painted over the shapes would be hidden by the image (guides in front are left
  // out of the image where they run).
  if (HasPaintForeground()) return nullptr;
  // The shapes a drag moves, as the mouse steps pick them.
  TdtpShape *shape = nullptr;
  for (int i = 0; i < GetShapeCount(); ++i) {
    TdtpShape *s = Shapes(i);
    if (!s->Selected() || !s->CanSelect() || !s->Visible()) continue;
    if (shape) return nullptr;
    shape = s;
  }
  return shape;
}

void TdtpDocument::TakeDragImage(TdtpShape &Shape) {
  FDragImageTaken = true;
  TdtpPage *page = GetCurrentPage();
  if (!page) return;
  const QRect area = ClientRect(Shape.GetScreenRect()).intersected(FControl->viewport()->rect());
  if (int64_t(area.width()) * area.height() < MinDragImagePixels) return;
  // The shape alone over black and over white: where both agree it covers its pixels fully.
  TBitmap32 over[2];
  try {
    const TFloatRect r = ClientRectToPage(*page, area);
    const TColor32 grounds[2] = {TColor32(0x00000000u), TColor32(0xFFFFFFFFu)};
    for (int i = 0; i < 2; ++i) {
      TDeviceContext device = ScreenDevice(*page);
      over[i].SetSizeUninitialised(area.width(), area.height());
      over[i].Clear(grounds[i]);
      Shape.RenderTo(over[i], r, device, false);
    }
  } catch (...) {
    // A shape that cannot render is painted the usual way, which reports the failure.
    return;
  }
  const int w = area.width(), h = area.height();
  int left = w, top = h, right = -1, bottom = -1;
  int64_t covered = 0;
  for (int y = 0; y < h; ++y) {
    const TColor32 *a = over[0].ScanLine(y), *b = over[1].ScanLine(y);
    for (int x = 0; x < w; ++x)
      if (a[x].ARGB == b[x].ARGB) {
        ++covered;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  }
  if (covered < MinDragImagePixels) return;
  const QRect box(QPoint(left, top), QPoint(right, bottom));
  // Only a rectangle covered throughout is shown from the image.
  if (covered != int64_t(box.width()) * box.height()) return;
  auto image = std::make_unique<TDragImage>();
  image->Pixels = QImage(box.size(), QImage::Format_RGB32);
  if (image->Pixels.isNull()) return;
  for (int y = 0; y < box.height(); ++y)
    std::memcpy(image->Pixels.scanLine(y), over[0].ScanLine(box.top() + y) + box.left(), size_t(box.width()) * 4);
  image->Shape = &Shape;
  image->Page = page;
  image->Rect = box.translated(area.topLeft());
  image->Origin = Shape.ShapeToScreen(TFloatPoint{0, 0});
  image->Width = Shape.DocWidth();
  image->Height = Shape.DocHeight();
  image->Angle = Shape.DocAngle();
  image->Dpm = FScreenDpm;
  FDragImage = std::move(image);
}

void TdtpDocument::DropDragImage() {
  if (!FDragImage) return;
  const QRect shown = FDragImage->Shown;
  FDragImage.reset();
  if (FControl && !shown.isEmpty()) FControl->InvalidateRect(shown);
}

QRegion TdtpDocument::PaintDragImage(QPainter &Canvas, const QRegion &Region) {
  TdtpShape *shape = DragImageShape();
  if (!shape) return {};
  // A repaint of the whole view renders as one: the page's edges round by the rectangle they
  // are painted in, and a view cut around the image would show them a pixel off.
  const QRect client = FControl->viewport()->rect();
  if (QRegion(client).subtracted(Region).isEmpty()) return {};
  if (!FDragImage && !FDragImageTaken) TakeDragImage(*shape);
  if (!FDragImage) return {};
  TDragImage &image = *FDragImage;
  TdtpPage *page = GetCurrentPage();
  if (image.Shape != shape || image.Page != page || shape->DocWidth() != image.Width ||
      shape->DocHeight() != image.Height || shape->DocAngle() != image.Angle || FScreenDpm != image.Dpm)
    return {};
  const TFloatPoint o = shape->ShapeToScreen(TFloatPoint{0, 0});
  const QPoint shift(Round(o.X - image.Origin.X), Round(o.Y - image.Origin.Y));
  const QRect at = image.Rect.translated(shift).intersected(client);
  if (at.isEmpty()) return {};
  // A shape above the dragged one would be hidden by the image.
  for (int i = page->IndexOfShape(shape) + 1; i < page->GetShapeCount(); ++i) {
    TdtpShape *s = page->GetShapes(i);
    if (s->Visible() && ClientRect(s->GetScreenRect()).intersects(at)) return {};
  }
  QRegion part = Region.intersected(at);
  if (FGuidesVisible && FGuidesToFront) {
    // A guide is a line of whole pixels across the page; three rows or columns about its
    // place render as usual.
    const TdtpPageGuides &guides = page->Guides();
    for (int i = 0; i < guides.GetCount(); ++i) {
      const TdtpGuide &g = *guides.GetGuide(i);
      const TFloatPoint p = DocToScreen(TFloatPoint{page->DocLeft() + g.StartPoint.X, page->DocTop() + g.StartPoint.Y});
      if (g.StartPoint.Y == g.EndPoint.Y)
        part -= QRect(client.left(), int(std::floor(p.Y)) - 1, client.width(), 3);
      else
        part -= QRect(int(std::floor(p.X)) - 1, client.top(), 3, client.height());
    }
  }
  if (part.isEmpty()) return {};
  const QPoint origin = image.Rect.topLeft() + shift;
  Canvas.save();
  // Clipped to one rectangle at a time, the painter copies rows instead of spans.
  for (const QRect &r : part) {
    Canvas.setClipRect(r);
    Canvas.drawImage(r.topLeft(), image.Pixels, r.translated(-origin));
  }
  image.Shown = at;
  Canvas.restore();
  return part;
}
