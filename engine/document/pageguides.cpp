// The guide list of a page: hit tests, fitting, XOR drawing and reading the filed list.

#include "engine/document/pageguides.h"

#include "engine/document/page.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/gfx/bitmap32.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double GuideTolerance = 0.25;
constexpr TColor GuideRed{0x0000FF};

float ReadFinite(const TXmlNode &Node, QStringView Name) {
  double v = Node.ReadFloat(Name, 0);
  if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return 0;
  return float(v);
}

[[noreturn]] void RaiseBadGuides() { throw EInvalidFile(QStringLiteral("Page guides are corrupted")); }

} // namespace

TColor GuideXorColor(TColor Color) {
  // Without a platform palette a system colour keeps its low three bytes as its RGB value.
  const uint32_t rgb = Color.Value & 0xFFFFFFu;
  auto channel = [&](int Shift) -> uint32_t { return ((rgb >> Shift) & 0xFF) <= 128 ? 0xFFu << Shift : 0; };
  return TColor(channel(0) | channel(8) | channel(16));
}

std::vector<TdtpGuide> ReadGuideList(const TXmlNode &Node) {
  const int32_t count = Node.ReadInteger(u"Cnt", 0);
  // Each counted guide needs an element of its own, so the sub-node count bounds the count
  // before any element is looked up.
  if (count < 0 || count > Node.NodeCount()) RaiseBadGuides();
  std::vector<TdtpGuide> guides;
  guides.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const TXmlNode *e = Node.NodeByName(QString::number(i));
    if (!e || e->ElementType() != xeElement) RaiseBadGuides();
    guides.push_back(TdtpGuide{TFloatPoint{ReadFinite(*e, u"SPX"), ReadFinite(*e, u"SPY")},
                               TFloatPoint{ReadFinite(*e, u"EPX"), ReadFinite(*e, u"EPY")}});
  }
  return guides;
}

TdtpPageGuides::TdtpPageGuides(TdtpPage *Page) : FPage(Page), FColor(GuideRed), FPenColor(GuideXorColor(GuideRed)) {}

int TdtpPageGuides::AddGuide(bool Horizontal) {
  auto g = std::make_unique<TdtpGuide>();
  if (Horizontal)
    g->EndPoint = TFloatPoint{-0.001f, 0};
  else
    g->EndPoint = TFloatPoint{0, -0.001f};
  FGuides.push_back(std::move(g));
  return int(FGuides.size()) - 1;
}

void TdtpPageGuides::DeleteGuide(int Index) {
  if (Index < 0 || Index >= GetCount()) return;
  FGuides.erase(FGuides.begin() + Index);
}

TdtpGuide *TdtpPageGuides::GetGuide(int Index) const {
  if (Index < 0 || Index >= GetCount()) return nullptr;
  return FGuides[size_t(Index)].get();
}

TdtpGuide *TdtpPageGuides::GuideAt(TFloatPoint P, int *Index) const {
  const double x = P.X, y = P.Y, t = GuideTolerance;
  for (size_t i = 0; i < FGuides.size(); ++i) {
    const TdtpGuide &g = *FGuides[i];
    const double sx = g.StartPoint.X, sy = g.StartPoint.Y, ex = g.EndPoint.X, ey = g.EndPoint.Y;
    bool hit = sx == ex && x - t < sx && sx < x + t && sy - t < y && y < ey + t;
    if (!hit) hit = sy == ey && y - t < sy && sy < y + t && sx - t < x && x < ex + t;
    if (hit) {
      if (Index) *Index = int(i);
      return FGuides[i].get();
    }
  }
  if (Index) *Index = -1;
  return nullptr;
}

void TdtpPageGuides::SetGuide(int Index, TFloatPoint StartPoint, TFloatPoint EndPoint) {
  TdtpGuide *g = GetGuide(Index);
  if (!g) return;
  g->StartPoint = StartPoint;
  g->EndPoint = EndPoint;
}

void TdtpPageGuides::SetColor(TColor Value) {
  // Compared with the guide colour (not with the pen made from it), so that every colour
  // change reaches the pen.
  if (Value == FColor) return;
  FColor = Value;
  FPenColor = GuideXorColor(Value);
}

void TdtpPageGuides::FitToPage(float PageHeight, float PageWidth) {
  for (auto &g : FGuides) {
    if (g->StartPoint.Y != g->EndPoint.Y)
      g->EndPoint.Y = PageHeight;
    else
      g->EndPoint.X = PageWidth;
  }
}

void TdtpPageGuides::Paint(TBitmap32 &Bitmap) const {
  for (const auto &g : FGuides)
    DrawGuideLine(Bitmap, g->StartPoint, g->EndPoint);
}

TRect TdtpPageGuides::DrawGuideLine(TBitmap32 &Bitmap, TFloatPoint Start, TFloatPoint End) const {
  if (!FPage) throw EInvalidOperation(QStringLiteral("Page must be assigned"));
  const TColor32 pen = SetColorAlpha(WinColorToColor32(FPenColor), 0);
  return XorLine(Bitmap, FPage->TransformPointRounded(Start), FPage->TransformPointRounded(End), pen);
}

TRect TdtpPageGuides::DrawGuide(TBitmap32 &Bitmap, int Index) const {
  const TdtpGuide *g = GetGuide(Index);
  if (!g) return TRect{};
  return DrawGuideLine(Bitmap, g->StartPoint, g->EndPoint);
}

TRect XorLine(TBitmap32 &Bitmap, TPoint A, TPoint B, TColor32 Pen) {
  const int64_t dx = std::llabs(int64_t(B.X) - A.X), dy = std::llabs(int64_t(B.Y) - A.Y);
  const int sx = A.X < B.X ? 1 : -1, sy = A.Y < B.Y ? 1 : -1;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  TRect touched{};
  bool any = false;
  auto plot = [&](int64_t X, int64_t Y) {
    if (X < 0 || Y < 0 || X >= w || Y >= h) return;
    TColor32 &p = Bitmap.Pixel(int(X), int(Y));
    p.ARGB ^= Pen.ARGB & 0x00FFFFFFu;
    if (!any) {
      touched = TRect{int(X), int(Y), int(X) + 1, int(Y) + 1};
      any = true;
    } else {
      touched.Left = std::min(touched.Left, int(X));
      touched.Top = std::min(touched.Top, int(Y));
      touched.Right = std::max(touched.Right, int(X) + 1);
      touched.Bottom = std::max(touched.Bottom, int(Y) + 1);
    }
  };
  // Guides are axis-parallel; those lines are walked only over the visible span.
  if (dy == 0) {
    if (A.Y < 0 || A.Y >= h) return touched;
    int64_t from = A.X, to = B.X; // to excluded
    int64_t lo = sx > 0 ? from : to + 1, hi = sx > 0 ? to - 1 : from;
    for (int64_t x = std::max<int64_t>(lo, 0); x <= std::min<int64_t>(hi, w - 1); ++x)
      plot(x, A.Y);
    return touched;
  }
  if (dx == 0) {
    if (A.X < 0 || A.X >= w) return touched;
    int64_t from = A.Y, to = B.Y;
    int64_t lo = sy > 0 ? from : to + 1, hi = sy > 0 ? to - 1 : from;
    for (int64_t y = std::max<int64_t>(lo, 0); y <= std::min<int64_t>(hi, h - 1); ++y)
      plot(A.X, y);
    return touched;
  }
  // A slanted line (a turned page): clipped to a frame one pixel around the bitmap first, so
  // the walk stays short whatever the coordinates, then Bresenham.
  double t0 = 0, t1 = 1;
  const double px = A.X, py = A.Y, ddx = double(B.X) - A.X, ddy = double(B.Y) - A.Y;
  auto clip = [&](double P, double Q) {
    if (P == 0) return Q >= 0;
    double r = Q / P;
    if (P < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!clip(-ddx, px + 1) || !clip(ddx, w - px) || !clip(-ddy, py + 1) || !clip(ddy, h - py)) return touched;
  int64_t x = int64_t(std::lround(px + t0 * ddx)), y = int64_t(std::lround(py + t0 * ddy));
  const int64_t x1 = int64_t(std::lround(px + t1 * ddx)), y1 = int64_t(std::lround(py + t1 * ddy));
  const int64_t cdx = std::llabs(x1 - x), cdy = std::llabs(y1 - y);
  int64_t err = cdx - cdy;
  // The end point of the whole line is left out; a clipped end lies outside the bitmap anyway.
  const int64_t steps = std::max(cdx, cdy) + (t1 < 1 ? 1 : 0);
  for (int64_t i = 0; i < steps; ++i) {
    plot(x, y);
    int64_t e2 = 2 * err;
    if (e2 > -cdy) err -= cdy, x += sx;
    if (e2 < cdx) err += cdx, y += sy;
  }
  return touched;
}
