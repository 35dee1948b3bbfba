#pragma once
// The arithmetic of page output: fitting a page into a device rectangle, cutting the render
// into bands within a pixel budget, and turning and mirroring each band onto the device.
// Orientation: 0 upright, 1 a quarter turn counter-clockwise, 2 a half turn, 3 a quarter
// turn clockwise.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <cstdint>
#include <vector>

// Band budgets in render pixels: device output s² · 300,000 (s the fitted scale in device
// pixels per mm), printing a fixed 9,880,000 (about 38 MiB of 32-bit pixels).
constexpr double DeviceBandAreaMm2 = 300000.0;
constexpr int64_t PrinterBandBudget = 9880000;
// A fitted picture smaller than the page at its render resolution is rendered at this many
// times its own resolution and averaged down.
constexpr double FittedOversampling = 8.0;
// Pictures of such a render are decoded for this many times the picture's resolution. A
// decode up to twice the size asked is kept as it comes, so a large photo's smallest JPEG
// decode (1/8) is drawn as it is instead of being shrunk first.
constexpr double FittedPictureOversampling = 4.0;

struct TPagePlacement {
  bool Valid = false; // false when nothing can be drawn (empty page or rectangle, bad R)
  double Scale = 0;   // device pixels per mm
  float Dpm = 0;      // render resolution R (the scale when 0 was asked for)
  TRect Target;       // P: the page in device pixels, in the upright page frame
  TRect Source;       // S: the page in render pixels, (0, 0, R·W, R·H)
};

// Fits a page of W × H mm into Rect, centred. For orientations 1 and 3 the page is fitted
// into the rectangle turned about its top left corner; P is then placed so that the turned
// output is centred in Rect itself.
TPagePlacement PlacePage(const TRect &Rect, float W, float H, float R, int Orientation);

struct TPageBand {
  TRect Target;   // T: part of P
  TRect Source;   // the matching part of S
  float Progress; // share of the page finished once this band is drawn
};

// Cuts (P, S) into halves along the longer side of the source until every band holds at
// most Budget pixels; bands in drawing order. A band of one pixel is never cut further, and
// empty halves are left out.
std::vector<TPageBand> PlanBands(const TRect &Target, const TRect &Source, int64_t Budget);

// Where band T of page target P lands on the device, after the turn and the mirrors
// (mirror flags in device terms).
TRect BandDeviceRect(const TRect &P, const TRect &T, int Orientation, bool MirrorLeftRight, bool MirrorTopBottom);

// Turns and mirrors an upright band picture into the picture that goes into its device
// rectangle. A quarter turn is written into Turned (a bitmap of its own when null), which then
// holds the band's old pixels.
void OrientBandBitmap(TBitmap32 &Bitmap, int Orientation, bool MirrorLeftRight, bool MirrorTopBottom,
                      TBitmap32 *Turned = nullptr);
