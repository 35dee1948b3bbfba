#pragma once
// The gradient builder without its widgets: two bars of stop markers (colours and
// opacities), the segments between neighbouring markers, and the painters of the preview.
//
// Markers are kept in order of position: "FirstPoint" at 0 first, "LastPoint" at 397 last,
// inner markers between them at 1..396. The segments of a bar pair each marker with its
// successor (span = the distance in bar pixels, 1/400 of the preview width) and end with a
// segment of span 0 from the last marker to itself. Stop k of the result has the start
// colour of segment k at the summed spans before it / 400.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <QString>
#include <cstdint>
#include <vector>

class TdtpColorStopList;

enum class TGradBar : uint8_t { gbColor, gbOpacity };

struct TGradPoint {
  QString Name;
  int Position = 0; // bar position 0..397; the marker's left edge is 3 + Position
  TColor Color;     // a Windows colour; grey on the opacity bar
};

// Mode 0 paints vertical bands (rows), 1 colour segments, 2 opacity segments (alpha only).
struct TGradSegment {
  TColor StartColor, EndColor;
  int16_t Span = 0;
  uint8_t Mode = 1;
};
using TGradSegments = std::vector<TGradSegment>;

class TGradBuilderModel {
public:
  static constexpr int BarEnd = 397;
  static constexpr int InnerFirst = 1, InnerLast = 396;

  // Both bars hold their end markers (colours white and black; opacities both opaque).
  TGradBuilderModel();

  const std::vector<TGradPoint> &Points(TGradBar Bar) const { return FPoints[int(Bar)]; }
  const TGradSegments &Segments(TGradBar Bar) const { return FSegments[int(Bar)]; }
  bool IsEndPoint(TGradBar Bar, int Index) const;

  // A new inner marker at bar position X (clamped to 1..396); returns its index.
  int AddColorPoint(int X, TColor Color) { return AddPoint(TGradBar::gbColor, X, Color, QString()); }
  int AddOpacityPoint(int X, TColor Color) { return AddPoint(TGradBar::gbOpacity, X, Color, QString()); }
  int AddPoint(TGradBar Bar, int X, TColor Color, const QString &Name);
  // Moves an inner marker to X (clamped to 1..396) and returns its new index; end markers
  // stay where they are. A bad index is ignored (-1).
  int MovePoint(TGradBar Bar, int Index, int X);
  void SetPointColor(TGradBar Bar, int Index, TColor Color);
  // Removes an inner marker; false for an end marker or a bad index.
  bool DeletePoint(TGradBar Bar, int Index);

  // Removes every marker of both bars and creates the end markers again.
  void ResetPoints();
  // When a bar has no marker: "FirstPoint" at 0 and "LastPoint" at 397 (colours white and
  // black; opacities both black).
  void EnsureColorEndPoints();
  void EnsureOpacityEndPoints();

  // Both segment arrays from the markers (every mutator above runs it).
  void RebuildSegments();
  // Every marker of both bars from the segment arrays.
  void RebuildPoints();

  // Filled as the caller does before showing: the end markers take the first and last stop's colours, every
  // inner stop becomes a marker at Round(400 x position); then segments and markers are
  // rebuilt.
  void FillFromStops(const TdtpColorStopList &Colors, const TdtpColorStopList &Alphas);
  // Replaces both lists by the stops of the segments.
  void ReadStops(TdtpColorStopList &Colors, TdtpColorStopList &Alphas) const;

  // The grey of an opacity marker: every channel 255 - Round(255 x Percent / 100).
  static TColor OpacityGrey(int Percent);
  // The opacity shown for a grey marker: 100 - Round(red / 2.55).
  static int GreyOpacity(TColor Grey);

private:
  void Sort(TGradBar Bar);
  void SegmentsOf(TGradBar Bar);
  void PointsOf(TGradBar Bar);
  void FillBarFromStops(TGradBar Bar, const TdtpColorStopList &Stops);

  std::vector<TGradPoint> FPoints[2];
  TGradSegments FSegments[2];
};

// Paints the segments over Rect (clipped to the bitmap): left to right for mode 1, top to
// bottom for mode 0 (the mode of the first segment). A segment starts where the previous
// one ended and ends at Round(length / 400 x span + start), the last one at the far edge;
// its pixels are interpolated channel by channel from the start to the end colour, opaque.
void PaintGradientBitmap(TBitmap32 &Bitmap, const TRect &Rect, const TGradSegments &Segments);
// The same walk, left to right, setting only alpha: 255 - the interpolated third byte of
// the colours (the opacity of grey markers).
void PaintGradientAlpha(TBitmap32 &Bitmap, const TRect &Rect, const TGradSegments &Segments);
