/*
 * Keeps editable gradient markers for a colour bar and an opacity bar and derives paintable
 * segments from them. Marker edits write FPoints and then regenerate FSegments, which the painters
 * and ReadStops work from; RebuildPoints goes the other way, from segments back to markers. Stops
 * come in through FillFromStops and leave through ReadStops. Inserting needs both end markers in
 * place, so they are created before an inner marker is added. For a preview, colours are painted
 * first and alpha second, because the colour pass writes whole pixels.
 */
#include "effects/gradbuildermodel.h"

#include "effects/gradienteffect.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/core/numeric.h"

#include <algorithm>

namespace {

const QString FirstPointName = QStringLiteral("FirstPoint");
const QString LastPointName = QStringLiteral("LastPoint");

// Index 0 is red, 1 green and 2 blue, the byte order of a Windows colour.
uint8_t WinByte(TColor C, int Index) { return uint8_t(C.Value >> (8 * Index)); }

// Walks the segments over Length pixels from First and calls Pixel(p, segment, t) with
// t in 0..1 from the segment's start to its end.
template <class TPixel>
void WalkSegments(int First, int Length, const TGradSegments &Segments, TPixel &&Pixel) {
  // Callers need no check for an empty list: Pixel is then not called at all.
  if (Length <= 0 || Segments.empty()) return;
  const int last = First + Length - 1;
  int start = First;
  for (size_t k = 0; k < Segments.size(); ++k) {
    // Spans are in 1/400 of the length, so over 200 pixels a span of 100 covers 50. The last
    // segment ignores its span and runs to the far edge; over 400 pixels the closing segment of
    // span 0 fills 397 to 399.
    int end = k + 1 == Segments.size() ? last : Round(double(Length) / 400.0 * Segments[k].Span + start);
    end = std::min(end, last);
    // Both ends are inclusive, so neighbours share a pixel and the later segment overwrites it
    // with its start colour. A segment of one pixel uses t = 0, which avoids dividing by zero.
    for (int p = std::max(start, First); p <= end; ++p)
      Pixel(p, Segments[k], end == start ? 0.0 : double(p - start) / double(end - start));
    start = end;
  }
}

// T must lie in 0..1 to keep the result within a byte: 255 to 0 at T = 0.25 gives 191.
uint8_t Lerp(uint8_t A, uint8_t B, double T) { return uint8_t(Round(A + (double(B) - A) * T)); }

// The painters take the walk's length from this clipped rectangle, so the whole gradient is fitted
// into the visible part. A Rect outside the bitmap leaves no area, which they test before
// painting.
TRect Clipped(const TBitmap32 &Bitmap, const TRect &Rect) {
  return TRect{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Bitmap.Width()),
               std::min(Rect.Bottom, Bitmap.Height())};
}

} // namespace

TGradBuilderModel::TGradBuilderModel() { ResetPoints(); }

bool TGradBuilderModel::IsEndPoint(TGradBar Bar, int Index) const {
  // End markers are known by their place in the list, not by name or position, so the list must
  // stay in order.
  const auto &points = Points(Bar);
  return Index == 0 || Index == int(points.size()) - 1;
}

void TGradBuilderModel::Sort(TGradBar Bar) {
  // A stable sort keeps markers of equal position in their present order, and with it the order of
  // their colours.
  std::stable_sort(FPoints[int(Bar)].begin(), FPoints[int(Bar)].end(),
                   [](const TGradPoint &A, const TGradPoint &B) { return A.Position < B.Position; });
}

int TGradBuilderModel::AddPoint(TGradBar Bar, int X, TColor Color, const QString &Name) {
  auto &points = FPoints[int(Bar)];
  // The end positions 0 and 397 stay reserved for the end markers: X = 500 becomes 396. With
  // markers at 0, 100, 100 and 397, a new one at 100 gets index 3. The bar must not be empty, as
  // the search stops one before its end.
  const int position = std::clamp(X, InnerFirst, InnerLast);
  // After the markers of equal position, before the last marker.
  auto at = std::upper_bound(points.begin(), points.end() - 1, position,
                             [](int P, const TGradPoint &Q) { return P < Q.Position; });
  if (at == points.begin()) ++at;
  at = points.insert(at, TGradPoint{Name, position, Color});
  const int index = int(at - points.begin());
  RebuildSegments();
  return index;
}

int TGradBuilderModel::MovePoint(TGradBar Bar, int Index, int X) {
  auto &points = FPoints[int(Bar)];
  if (Index < 0 || Index >= int(points.size())) return -1;
  if (IsEndPoint(Bar, Index)) return Index;
  // The marker is copied before erasing, then inserted anew with its name and colour, so its index
  // may change: with 0, 100, 200, 397, moving index 1 to 250 returns 2.
  TGradPoint p = points[size_t(Index)];
  points.erase(points.begin() + Index);
  RebuildSegments();
  return AddPoint(Bar, X, p.Color, p.Name);
}

void TGradBuilderModel::SetPointColor(TGradBar Bar, int Index, TColor Color) {
  auto &points = FPoints[int(Bar)];
  if (Index < 0 || Index >= int(points.size())) return;
  // End markers can be recoloured too; only their place is fixed.
  points[size_t(Index)].Color = Color;
  RebuildSegments();
}

bool TGradBuilderModel::DeletePoint(TGradBar Bar, int Index) {
  auto &points = FPoints[int(Bar)];
  if (Index < 0 || Index >= int(points.size()) || IsEndPoint(Bar, Index)) return false;
  points.erase(points.begin() + Index);
  RebuildSegments();
  return true;
}

void TGradBuilderModel::ResetPoints() {
  // Clearing comes first because the Ensure methods leave a bar that has markers alone.
  FPoints[0].clear();
  FPoints[1].clear();
  EnsureColorEndPoints();
  EnsureOpacityEndPoints();
  RebuildSegments();
}

void TGradBuilderModel::EnsureColorEndPoints() {
  auto &points = FPoints[int(TGradBar::gbColor)];
  if (!points.empty()) return;
  points.push_back(TGradPoint{FirstPointName, 0, TColor::FromRGB(255, 255, 255)});
  points.push_back(TGradPoint{LastPointName, BarEnd, TColor::FromRGB(0, 0, 0)});
}

void TGradBuilderModel::EnsureOpacityEndPoints() {
  auto &points = FPoints[int(TGradBar::gbOpacity)];
  if (!points.empty()) return;
  // Black means fully opaque here, since GreyOpacity turns grey 0 into 100.
  points.push_back(TGradPoint{FirstPointName, 0, TColor::FromRGB(0, 0, 0)});
  points.push_back(TGradPoint{LastPointName, BarEnd, TColor::FromRGB(0, 0, 0)});
}

void TGradBuilderModel::SegmentsOf(TGradBar Bar) {
  const auto &points = Points(Bar);
  auto &segments = FSegments[int(Bar)];
  const uint8_t mode = Bar == TGradBar::gbColor ? 1 : 2;
  segments.clear();
  for (size_t i = 0; i < points.size(); ++i) {
    // The last marker is paired with itself, so n markers give n segments: positions 0, 100 and
    // 397 yield spans 100, 297 and 0.
    const TGradPoint &q = i + 1 < points.size() ? points[i + 1] : points[i];
    segments.push_back(TGradSegment{points[i].Color, q.Color, int16_t(q.Position - points[i].Position), mode});
  }
}

void TGradBuilderModel::RebuildSegments() {
  SegmentsOf(TGradBar::gbColor);
  SegmentsOf(TGradBar::gbOpacity);
}

void TGradBuilderModel::PointsOf(TGradBar Bar) {
  const TGradSegments segments = Segments(Bar);
  FPoints[int(Bar)].clear();
  if (Bar == TGradBar::gbColor)
    EnsureColorEndPoints();
  else
    EnsureOpacityEndPoints();
  if (segments.empty()) return;
  auto &points = FPoints[int(Bar)];
  // Both bars keep their end colours, so the end opacities given survive.
  points.front().Color = segments.front().StartColor;
  points.back().Color = segments.back().EndColor;
  int position = 0;
  for (size_t i = 1; i + 1 < segments.size(); ++i) {
    // Inner marker i stands at the sum of the spans before it; spans 100, 297 and 0 put one inner
    // marker at 100. The sum itself stays unclamped, so clamping one marker doesn't shift the
    // next. Inner markers lose their earlier names and are numbered again from "centrum2".
    position += segments[i - 1].Span;
    points.insert(points.end() - 1, TGradPoint{QStringLiteral("centrum%1").arg(i + 1),
                                                std::clamp(position, InnerFirst, InnerLast), segments[i].StartColor});
  }
  Sort(Bar);
}

void TGradBuilderModel::RebuildPoints() {
  PointsOf(TGradBar::gbColor);
  PointsOf(TGradBar::gbOpacity);
  // Clamping may have moved a marker, so the segments are derived once more to agree with the
  // markers.
  RebuildSegments();
}

void TGradBuilderModel::FillBarFromStops(TGradBar Bar, const TdtpColorStopList &Stops) {
  auto &points = FPoints[int(Bar)];
  const int n = Stops.Count();
  if (n == 0) return;
  // The end markers take only the colours; the positions of the first and last stop are ignored. A
  // single stop colours both ends.
  points.front().Color = Color32ToWinColor(Stops.Items(0).Color);
  points.back().Color = Color32ToWinColor(Stops.Items(n - 1).Color);
  for (int i = 1; i + 1 < n; ++i)
    AddPoint(Bar, Round(400.0 * Stops.Items(i).Position), Color32ToWinColor(Stops.Items(i).Color),
             QStringLiteral("centrum%1").arg(i + 1));
}

void TGradBuilderModel::FillFromStops(const TdtpColorStopList &Colors, const TdtpColorStopList &Alphas) {
  // Gives each bar its end markers, which FillBarFromStops writes to without a check; a bar with
  // no stops keeps these defaults.
  ResetPoints();
  FillBarFromStops(TGradBar::gbColor, Colors);
  FillBarFromStops(TGradBar::gbOpacity, Alphas);
  RebuildSegments();
  RebuildPoints();
}

void TGradBuilderModel::ReadStops(TdtpColorStopList &Colors, TdtpColorStopList &Alphas) const {
  const auto read = [](const TGradSegments &Segments, TdtpColorStopList &Stops) {
    Stops.Clear();
    int sum = 0;
    for (const TGradSegment &s : Segments) {
      // Each segment adds a stop at its start, so the last marker comes out at 397 / 400 = 0.9925,
      // not at 1.
      Stops.AddStop(WinColorToColor32(s.StartColor), sum / 400.0);
      sum += s.Span;
    }
  };
  read(Segments(TGradBar::gbColor), Colors);
  read(Segments(TGradBar::gbOpacity), Alphas);
}

TColor TGradBuilderModel::OpacityGrey(int Percent) {
  // 20 percent gives grey 204, which GreyOpacity turns back into 20.
  const uint8_t g = uint8_t(255 - Round(255.0 * std::clamp(Percent, 0, 100) / 100.0));
  return TColor::FromRGB(g, g, g);
}

int TGradBuilderModel::GreyOpacity(TColor Grey) { return 100 - Round(WinByte(Grey, 0) / 2.55); }

void PaintGradientBitmap(TBitmap32 &Bitmap, const TRect &Rect, const TGradSegments &Segments) {
  const TRect r = Clipped(Bitmap, Rect);
  if (r.IsEmpty() || Segments.empty()) return;
  // The first segment's mode sets the direction for the whole list; modes of later segments are
  // not looked at.
  const bool rows = Segments.front().Mode == 0;
  const auto colour = [](const TGradSegment &S, double T) {
    return TColor32::FromChannels(Lerp(WinByte(S.StartColor, 0), WinByte(S.EndColor, 0), T),
                                  Lerp(WinByte(S.StartColor, 1), WinByte(S.EndColor, 1), T),
                                  Lerp(WinByte(S.StartColor, 2), WinByte(S.EndColor, 2), T));
  };
  if (rows) {
    WalkSegments(r.Top, r.Height(), Segments, [&](int Y, const TGradSegment &S, double T) {
      std::fill(Bitmap.ScanLine(Y) + r.Left, Bitmap.ScanLine(Y) + r.Right, colour(S, T));
    });
    return;
  }
  WalkSegments(r.Left, r.Width(), Segments, [&](int X, const TGradSegment &S, double T) {
    const TColor32 c = colour(S, T);
    for (int y = r.Top; y < r.Bottom; ++y) Bitmap.Pixel(X, y) = c;
  });
}

void PaintGradientAlpha(TBitmap32 &Bitmap, const TRect &Rect, const TGradSegments &Segments) {
  const TRect r = Clipped(Bitmap, Rect);
  if (r.IsEmpty()) return;
  WalkSegments(r.Left, r.Width(), Segments, [&](int X, const TGradSegment &S, double T) {
    // Grey has equal channels, so the third byte stands for the shade: grey 204 gives alpha 51.
    // The colour bits are kept, so this pass has to follow PaintGradientBitmap.
    const uint32_t a = uint32_t(255 - Lerp(WinByte(S.StartColor, 2), WinByte(S.EndColor, 2), T)) << 24;
    for (int y = r.Top; y < r.Bottom; ++y) Bitmap.Pixel(X, y) = TColor32((Bitmap.Pixel(X, y).ARGB & 0x00FFFFFFu) | a);
  });
}
