#pragma once
// Anti-aliased scanline polygon filling with exact area coverage.
//
// TPolygonRasterizer accumulates the edges of closed outlines into cells: for every pixel an
// edge passes through, the signed area the edge leaves to its right inside the pixel and the
// height it covers. Integrating the covers along a row gives the winding number between the
// cells; the cells add their own partial areas. Coverage is therefore the mean winding number
// over each pixel, reduced by the fill rule (non-zero: |w| clamped to 1; even-odd: a triangle
// wave of period 2), which equals the exact covered area wherever at most one edge crosses a
// pixel. Subpixel precision is 1/1024 of a pixel; coverage is 8 bits (0..255).

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

using TArrayOfFloatPoint = std::vector<TFloatPoint>;
using TArrayOfArrayOfFloatPoint = std::vector<TArrayOfFloatPoint>;
using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;

enum class TPolyFillMode : uint8_t { pfEvenOdd, pfNonZero };

// A run of Length pixels of one coverage in a row, starting at column X.
struct TCoverageSpan {
  int32_t X = 0;
  int32_t Length = 0;
  uint8_t Coverage = 0;
};

class TPolygonRasterizer {
public:
  // Coverage is produced only inside Clip (right and bottom exclusive).
  explicit TPolygonRasterizer(const TRect &Clip);

  // Adds closed outlines: the last point is joined to the first. Points with a NaN coordinate
  // are skipped; infinite or huge coordinates are clamped to +-2^24 pixels, so any input is safe.
  void AddPolygon(const TFloatPoint *Points, size_t Count);
  void AddPolygon(const TFixedPoint *Points, size_t Count);
  void AddPolyPolygon(const TArrayOfArrayOfFloatPoint &Polygons);
  void AddPolyPolygon(const TArrayOfArrayOfFixedPoint &Polygons);
  // One directed edge in pixel coordinates; outlines must be closed by the caller.
  void AddEdge(double X0, double Y0, double X1, double Y1);

  // Sweeps every row that can hold coverage and calls Row(y, spans, count) with its spans in
  // ascending x (non-overlapping, zero coverage left out). Large areas are swept in parallel
  // on the row pool, so Row must be safe to call for different rows at once. The result does
  // not depend on the number of workers. Adding edges afterwards starts a new accumulation.
  using TRowFn = std::function<void(int Y, const TCoverageSpan *Spans, size_t Count)>;
  void Sweep(TPolyFillMode Mode, const TRowFn &Row);

  bool Empty() const { return FCells.empty() && FCurCover == 0 && FCurArea == 0; }

  // How Sweep turns a row's cells into spans; every way gives the same spans. rsAuto sums the
  // cells of a row into a dense line of columns when the row holds enough cells for its width,
  // and sorts them by column otherwise (rsSorted, the plain way); rsDense always sums.
  enum class TRowSweep : uint8_t { rsAuto, rsSorted, rsDense };
  void SetRowSweep(TRowSweep Value) { FRowSweep = Value; }

private:
  struct TCell {
    int32_t X, Y, Cover, Area;
  };

  TRect FClip;
  int32_t FWidth = 0, FHeight = 0;
  std::vector<TCell> FCells;
  int32_t FCurX = 0, FCurY = 0, FCurCover = 0, FCurArea = 0;
  int32_t FMinX = 0, FMaxX = -1, FMinY = 0, FMaxY = -1;

  // Makes room for about Bound more cells at once.
  void ReserveCells(double Bound);
  void ClippedLine(double X0, double Y0, double X1, double Y1);
  // The edges First..Last - 1 of the closed outline of Count points, edge i from point i to the
  // next (the last to the first).
  void AddEdges(const TFloatPoint *Points, size_t Count, size_t First, size_t Last);
  void AddEdges(const TFixedPoint *Points, size_t Count, size_t First, size_t Last);
  // The Edges edges of Polygons (of at most Bound cells) added in parts on the row pool.
  template <class TOutlines> void AddInParts(const TOutlines &Polygons, size_t Edges, double Bound);
  // AddPolyPolygon of either kind of point, Conv turning one into pixels.
  template <class TOutlines, class TConv> void AddOutlines(const TOutlines &Polygons, TConv Conv);
  // A 16.16 point inside the clip, and an edge between two such points.
  bool FixedInside(const TFixedPoint &P) const;
  void FixedEdge(const TFixedPoint &A, const TFixedPoint &B);
  void RenderLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void RenderHLine(int32_t Ey, int32_t X1, int32_t Fy1, int32_t X2, int32_t Fy2);
  void SetCell(int32_t X, int32_t Y);
  void FlushCell();
  static void SweepRow(TCell *Cells, size_t Count, int32_t Width, int32_t Left, bool EvenOdd,
                       std::vector<TCoverageSpan> &Spans);
  // The same spans from the cells summed per column; Area and Cover are scratch lines.
  static void SweepRowDense(const TCell *Cells, size_t Count, int32_t MinX, int32_t MaxX, int32_t Width, int32_t Left,
                            bool EvenOdd, std::vector<TCoverageSpan> &Spans, std::vector<int64_t> &Area,
                            std::vector<int64_t> &Cover);
  TRowSweep FRowSweep = TRowSweep::rsAuto;
};

// Fills the outlines into the bitmap's clip rectangle in Color by the fill rule. The coverage
// of a pixel scales Color's alpha, and the result is combined with the pixel by the bitmap's
// combine mode (BlendRegEx or MergeRegEx with the coverage as master alpha); the bitmap's draw
// mode and master alpha do not apply. Fires the bitmap's change notification when the outlines
// reach into the clip rectangle.
void FillPolyPolygon(TBitmap32 &Bitmap, const TArrayOfArrayOfFloatPoint &Polygons, TColor32 Color, TPolyFillMode Mode);
void FillPolyPolygon(TBitmap32 &Bitmap, const TArrayOfArrayOfFixedPoint &Polygons, TColor32 Color, TPolyFillMode Mode);
void FillPolygon(TBitmap32 &Bitmap, const TArrayOfFloatPoint &Polygon, TColor32 Color, TPolyFillMode Mode);
// Draws a rasterizer's coverage (see FillPolyPolygon).
void FillRasterizer(TBitmap32 &Bitmap, TPolygonRasterizer &Rasterizer, TColor32 Color, TPolyFillMode Mode);

// The coverage of outlines within a clip rectangle, swept once and drawn later: the two steps
// of FillPolyPolygon, of which only the second needs the bitmap's pixels.
class TPolygonCoverage {
public:
  TPolygonCoverage(const TRect &Clip, const TArrayOfArrayOfFloatPoint &Polygons, TPolyFillMode Mode);
  const TRect &Clip() const { return FClip; }
  // Draws it in Color as FillPolyPolygon would into a bitmap whose clip rectangle is Clip.
  void Fill(TBitmap32 &Bitmap, TColor32 Color) const;

private:
  struct TRow {
    int Y;
    size_t First, Count; // of FSpans
  };
  TRect FClip;
  bool FEmpty = true;
  std::vector<TRow> FRows;
  std::vector<TCoverageSpan> FSpans;
};

// Fills the outlines into the whole byte map: each value becomes max(value, coverage), so
// several fills add up to their union and a cleared map receives the plain coverage.
void FillPolyPolygon(TByteMap &Map, const TArrayOfArrayOfFloatPoint &Polygons, TPolyFillMode Mode);
void FillPolyPolygon(TByteMap &Map, const TArrayOfArrayOfFixedPoint &Polygons, TPolyFillMode Mode);
