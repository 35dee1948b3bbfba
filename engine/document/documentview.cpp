// The document's view: conversions between document millimetres and control pixels, the
// zoom operations, the virtual size, scrolling, painting of the current page and the link
// to the rulers.

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/rsruler.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/handles.h"
#include "platform/core/finally.h"
#include "platform/core/numeric.h"

#include <QRect>

#include <cmath>

namespace {

// Rejects zero, negative, infinite and NaN values, so an accepted scale can always be divided by.
bool IsPositiveScale(double Value) { return std::isfinite(Value) && Value > 0; }

} // namespace

TFloatPoint TdtpDocument::DocToScreen(TFloatPoint P) const {
  // The window origin is the document point at the control's top-left corner. With the origin at
  // 10 and 4 pixels per millimetre, x = 15 lands on pixel 20.
  return TFloatPoint{(P.X - FWindowLeft) * FScreenDpm, (P.Y - FWindowTop) * FScreenDpm};
}

TFloatPoint TdtpDocument::ScreenToDoc(TFloatPoint P) const {
  // The inverse of DocToScreen. The division relies on SetScreenDpm refusing scales that are not
  // positive.
  return TFloatPoint{P.X / FScreenDpm + FWindowLeft, P.Y / FScreenDpm + FWindowTop};
}

TRect TdtpDocument::DocRectToScreen(TFloatPoint Origin, TFloatPoint Extent) const {
  // Both corners are converted and rounded on their own. A negative extent gives a rectangle with
  // its sides swapped, which callers have to sort.
  const TFloatPoint a = DocToScreen(Origin);
  const TFloatPoint b = DocToScreen(TFloatPoint{Origin.X + Extent.X, Origin.Y + Extent.Y});
  return TRect{Round(a.X), Round(a.Y), Round(b.X), Round(b.Y)};
}

// ---------------------------------------------------------------------------------------
// Zoom

void TdtpDocument::SetScreenDpm(float Value) {
  if (Value == FScreenDpm || !IsPositiveScale(Value)) return;
  FScreenDpm = Value;
  // Keeps the render resolution tied to the zoom when shapes are rendered at screen resolution.
  if (FRenderAtScreenRes) SetRenderDpm(Value);
  if (!IsPrinting()) Invalidate();
}

void TdtpDocument::UpdateWindowOrigin() {
  // The scroll position is in pixels and the origin in millimetres, so this has to run after every
  // change of either the scroll position or the scale.
  const QPoint s = FControl ? FControl->ScrollPosition() : QPoint();
  FWindowLeft = float(s.x()) / FScreenDpm;
  FWindowTop = float(s.y()) / FScreenDpm;
}

void TdtpDocument::ScaleView(float Factor) {
  // The product is tested as well, because two valid numbers can still overflow or shrink to zero.
  if (!IsPositiveScale(Factor) || !IsPositiveScale(double(FScreenDpm) * Factor)) return;
  SetScreenDpm(FScreenDpm * Factor);
  if (FControl) {
    const double cw = FControl->ClientWidth(), ch = FControl->ClientHeight();
    const QPoint s = FControl->ScrollPosition();
    const QSize v = FControl->VirtualSize();
    int nx = 0, ny = 0;
    // Keeps the document point at the centre of the view in place. With a client width of 800, a
    // scroll of 100 and factor 2, the new position is 2 * 500 - 400 = 600. A view that is not
    // scrolled stays at the top-left.
    if (s.x() != 0 || s.y() != 0) {
      nx = Round(Factor * (cw / 2 + s.x()) - cw / 2);
      ny = Round(Factor * (ch / 2 + s.y()) - ch / 2);
    }
    // The bounds come before the scroll, because the new position may lie outside the old range.
    FControl->SetScrollBounds(0, 0, Round(double(Factor) * v.width()), Round(double(Factor) * v.height()));
    // Read again, since changing the bounds may have moved the position, and ScrollBy takes a
    // difference.
    const QPoint now = FControl->ScrollPosition();
    FControl->ScrollBy(nx - now.x(), ny - now.y());
  }
  UpdateWindowOrigin();
  Invalidate();
  UpdateRulers();
}

void TdtpDocument::ZoomIn() {
  if (FZoomPercent >= MaxZoomPercent) return;
  // The percentage and the scale change by the same factor, so they stay in proportion.
  FZoomPercent *= ZoomStep;
  ScaleView(ZoomStep);
}

void TdtpDocument::ZoomOut() {
  if (FZoomPercent <= MinZoomPercent) return;
  FZoomPercent /= ZoomStep;
  ScaleView(1 / ZoomStep);
}

void TdtpDocument::SetZoomPercent(float Value) {
  // The value is ignored unless FAutoWidth is set.
  if (!FAutoWidth || !IsPositiveScale(Value) || Value == FZoomPercent) return;
  const float old = FZoomPercent;
  FZoomPercent = Value;
  // Only the ratio matters: going from 100 to 150 scales the view by 1.5.
  if (IsPositiveScale(old)) ScaleView(Value / old);
}

void TdtpDocument::ZoomTo100() {
  // A zoom of 100 percent means that the page fills the control's width, not that it has its
  // physical size.
  FZoomPercent = 100;
  FitPageWidth();
}

void TdtpDocument::FitPageWidth() {
  TdtpPage *page = GetCurrentPage();
  if (!page || !FControl) return;
  const double border = FViewStyle == 0 ? 22 : 2;
  const double width =
      FViewStyle == 0 ? double(page->GetPageWidth()) + page->CurbLeft() + page->CurbRight() : page->GetPageWidth();
  const float old = FScreenDpm;
  // Scroll bars are removed first, so the width is measured without them.
  FControl->ClearScrollbars();
  const int cw = FControl->ClientWidth();
  const double dpm = (cw - border) / width;
  if (!IsPositiveScale(dpm)) {
    UpdateVirtualSize();
    return;
  }
  SetScreenDpm(float(dpm));
  UpdateVirtualSize();
  const int cw2 = FControl->ClientWidth();
  // The new size brought up a scroll bar that narrowed the view, so the fit is repeated. For a
  // width of 200 and a border of 22, 822 pixels give a scale of 4; if 805 remain, it drops to
  // 3.915. If nothing usable remains, the old scale returns.
  if (cw2 < cw) {
    const double again = (cw2 - border) / width;
    SetScreenDpm(IsPositiveScale(again) ? float(again) : old);
  }
  UpdateVirtualSize();
}

void TdtpDocument::ZoomToFit() {
  TdtpPage *page = GetCurrentPage();
  if (!page || !FControl) return;
  const double m = FViewStyle == 0 ? 23 : 1;
  const double w = page->GetPageWidth(), h = page->GetPageHeight();
  int cw = 0;
  // The second pass measures again after the first has set its scale and virtual size.
  for (int pass = 0; pass < 2; ++pass) {
    FControl->ClearScrollbars();
    cw = FControl->ClientWidth();
    const int ch = FControl->ClientHeight();
    // The smaller scale makes both the height and the width fit.
    const double dpm = std::min((ch - m) / h, (cw - m) / w);
    if (IsPositiveScale(dpm)) SetScreenDpm(float(dpm));
    UpdateVirtualSize();
  }
  // Expressed relative to a page that fills the width. A 200 by 300 page in a 423 by 323 view with
  // margin 23 gets scale 1 and covers 200 of 400 pixels, so the zoom is 50 percent.
  const double percent = w * FScreenDpm / (cw - m) * 100;
  if (w > 0 && IsPositiveScale(percent)) FZoomPercent = float(percent);
}

// ---------------------------------------------------------------------------------------
// Virtual size and scrolling

void TdtpDocument::UpdateVirtualSize() {
  TdtpPage *page = GetCurrentPage();
  // The flag stops a nested call, should setting the scroll bounds lead back here.
  if (FInUpdateVirtualSize || !page) return;
  FInUpdateVirtualSize = true;
  const double dpm = FScreenDpm;
  if (FViewStyle == 0) {
    TFloatRect r = page->GetBoundingRect(true);
    r = TFloatRect{r.Left - page->DocLeft(), r.Top - page->DocTop(), r.Right - page->DocLeft(),
                   r.Bottom - page->DocTop()};
    // The curbs of the page lie inside the virtual area: its bounding rectangle starts
    // 10 pixels from the top-left.
    page->SetPageOrigin(float(10 / dpm - r.Left), float(10 / dpm - r.Top));
    // The extra 20 pixels are the 10 pixel gap on both sides.
    if (FControl)
      FControl->SetScrollBounds(0, 0, Round((r.Right - r.Left) * dpm + 20), Round((r.Bottom - r.Top) * dpm + 20));
  } else {
    page->SetPageOrigin(0, 0);
    const TFloatRect r = page->GetBoundingRect();
    if (FControl) FControl->SetScrollBounds(0, 0, Round((r.Right - r.Left) * dpm), Round((r.Bottom - r.Top) * dpm));
  }
  UpdateWindowOrigin();
  FInUpdateVirtualSize = false;
  UpdateRulers();
}

void TdtpDocument::SetViewStyle(uint8_t Value) {
  FViewStyle = Value;
  UpdateVirtualSize();
  UpdateRulers();
  Invalidate();
}

void TdtpDocument::AfterScroll() {
  // The origin has to be current before the rulers are updated and the page is repainted.
  UpdateWindowOrigin();
  UpdateRulers();
  if (TdtpPage *page = GetCurrentPage()) page->Invalidate();
  if (OnUpdateScrollPosition) OnUpdateScrollPosition(this);
}

// ---------------------------------------------------------------------------------------
// Rulers

void TdtpDocument::UpdateRulers() {
  TdtpPage *page = GetCurrentPage();
  // All three rulers must be set; until the last one arrives, none is updated.
  if (FPageChanging > 0 || !page || !FRulerTop || !FRulerLeft || !FRulerCorner) return;
  const bool framed = FControl && FControl->frameWidth() > 0;
  const float ref = framed ? -2.0f : 16.0f;
  const TFloatPoint p = page->ScreenToShape(TFloatPoint{ref, ref});
  // A value beyond ruNone falls back to millimetres.
  const TRulerUnit units = FRulerUnits <= ruNone ? TRulerUnit(FRulerUnits) : ruMilli;
  FRulerTop->SetUnits(units);
  FRulerTop->SetOffset(double(FScreenDpm) * p.X);
  FRulerTop->SetScreenDpm(FScreenDpm);
  FRulerLeft->SetUnits(units);
  FRulerLeft->SetOffset(double(FScreenDpm) * p.Y);
  FRulerLeft->SetScreenDpm(FScreenDpm);
  FRulerCorner->SetUnits(units);
}

namespace {

void SetRuler(TdtpRsRuler *&Field, TdtpRsRuler *Value, TdtpPage *Page) {
  if (Field == Value) return;
  // The old ruler may live on, so its callback is cut before the field lets go of it.
  if (Field) Field->OnRulerMouse = nullptr;
  Field = Value;
  if (Page) Page->AttachRulers(true);
}

} // namespace

void TdtpDocument::SetRulerTop(TdtpRsRuler *Value) {
  SetRuler(FRulerTop, Value, FAttachedPage);
  UpdateRulers();
}

void TdtpDocument::SetRulerLeft(TdtpRsRuler *Value) {
  SetRuler(FRulerLeft, Value, FAttachedPage);
  UpdateRulers();
}

void TdtpDocument::SetRulerCorner(TdtpRsRulerCorner *Value) {
  FRulerCorner = Value;
  UpdateRulers();
}

void TdtpDocument::SetRulerUnits(uint8_t Value) {
  FRulerUnits = Value;
  UpdateRulers();
}

// ---------------------------------------------------------------------------------------
// Painting

void TdtpDocument::PaintDocument(TBitmap32 &Buffer, const QRect &Clip) {
  if (Clip.isEmpty() || !FPagesVisible || IsPrinting()) return;
  // The start cursor of a page load that a tool cursor kept on screen goes with the first
  // paint of the page.
  TFinally cursor([this] {
    if (FScreenCursor == crAppStart) SetScreenCursor(FCursor);
  });
  TdtpPage *page = GetCurrentPage();
  // Without a page the buffer keeps the control's colour.
  if (!page) return;
  TDeviceContext device = ScreenDevice(*page);
  page->Render(Buffer, ClientRectToPage(*page, Clip), device);
}

TDeviceContext TdtpDocument::ScreenDevice(const TdtpPage &Page) const {
  TDeviceContext device;
  device.DeviceType = TDeviceType::dtScreen;
  device.Dpm = device.TargetDpm = FScreenDpm;
  device.RenderQuality = FQuality;
  // The alpha is forced to 255, so the page background is always opaque.
  device.BackColor = SetColorAlpha(WinColorToColor32(Page.GetPageColor()), 255);
  device.ExactDpm = true;
  device.DropCaches = false;
  return device;
}

TFloatRect TdtpDocument::ClientRectToPage(const TdtpPage &Page, const QRect &Clip) const {
  const TFloatPoint a = ScreenToDoc(TFloatPoint{float(Clip.left()), float(Clip.top())});
  // Uses left plus width because QRect::right() is one pixel less, which would cut off the last
  // column; the same holds for the bottom.
  const TFloatPoint b = ScreenToDoc(TFloatPoint{float(Clip.left() + Clip.width()), float(Clip.top() + Clip.height())});
  return TFloatRect{a.X - Page.DocLeft(), a.Y - Page.DocTop(), b.X - Page.DocLeft(), b.Y - Page.DocTop()};
}

void TdtpDocument::PaintHandles(QPainter &Canvas) {
  if (FReadOnly) return;
  for (int i = 0; i < GetShapeCount(); ++i) {
    TdtpShape *s = Shapes(i);
    if (s->Selected() && s->CanSelect()) s->PaintHandles(Canvas);
  }
  // A shape being edited shows its handles even when it is not selected. The test keeps a selected
  // one from being painted twice.
  if (FEditState == TdtpEditState::esShapeEdit && FEditShape && !FEditShape->Selected())
    FEditShape->PaintHandles(Canvas);
}

// ---------------------------------------------------------------------------------------
// Handle painters

void TdtpDocument::CreateHandlePainter(TdtpShape *Shape, std::unique_ptr<TdtpHandlePainter> &Painter) {
  switch (FHandlePainter) {
  case TdtpHandlePainterType::hpStippleHandle:
    Painter = std::make_unique<TdtpHandlePainter>(Shape);
    break;
  case TdtpHandlePainterType::hpW2K3Handle:
  case TdtpHandlePainterType::hpW2K3SkewHandle:
    Painter = std::make_unique<TdtpW2K3HandlePainter>(Shape);
    break;
  case TdtpHandlePainterType::hpCustomHandle:
    // Without a handler Painter keeps whatever the caller passed in.
    if (OnCreateHandlePainter) OnCreateHandlePainter(this, Shape, Painter);
    break;
  }
}
