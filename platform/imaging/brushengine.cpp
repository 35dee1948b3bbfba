/*
 * Paints strokes by pressing a coverage mask onto the picture again and again along the pointer's
 * path. BeginStroke resets the stroke's state and presses the first stamp, MoveTo spaces further
 * ones by distance, and EndStroke drops the working data; MoveTo and EndStroke do nothing unless a
 * stroke is running. Stamp clips the mask to the picture, saves the pixels about to change, and
 * passes each covered one through Worked, which applies the tool. With PaintOnce, the strongest
 * coverage so far and the backed-up pixels are shared between the stamps, so overlaps do not add
 * up.
 */
#include "platform/imaging/brushengine.h"

#include "platform/core/numeric.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Rounds half up; the hot loops avoid the library's rounding call.
uint8_t Clamp255(double V) { return V <= 0 ? 0 : V >= 255 ? 255 : uint8_t(int(V + 0.5)); }
// S must lie in 0..1: the result then stays between From and To, so adding a half and cutting off
// rounds correctly without a clamp. From 100 to 200 at 0.25 gives 125.
uint8_t Towards(uint8_t From, float To, float S) {
  const float v = From + (To - From) * S;
  return uint8_t(int(v + 0.5f));
}

TColor32 LerpColor(TColor32 A, TColor32 B, float S, bool Alpha) {
  return TColor32::FromChannels(Towards(A.R(), B.R(), S), Towards(A.G(), B.G(), S), Towards(A.B(), B.B(), S),
                                Alpha ? Towards(A.A(), B.A(), S) : A.A());
}

// Fn sees the colour channels alone; alpha passes through unchanged.
template <class TFn> TColor32 PerChannel(TColor32 C, TFn &&Fn) {
  return TColor32::FromChannels(Fn(C.R()), Fn(C.G()), Fn(C.B()), C.A());
}

// The W3C non-separable helpers over 0..1 channels.
double Lum(double R, double G, double B) { return 0.3 * R + 0.59 * G + 0.11 * B; }
// Shifts the three channels equally until their luminosity is L, then pulls out-of-range ones back
// towards it, which keeps the luminosity. Pure blue (0, 0, 1) at L 0.5 shifts by 0.39 to (0.39,
// 0.39, 1.39) and is pulled back to about (0.44, 0.44, 1). With L in 0..1 neither divisor can be
// zero.
void SetLum(double &R, double &G, double &B, double L) {
  const double d = L - Lum(R, G, B);
  R += d;
  G += d;
  B += d;
  const double l = Lum(R, G, B);
  const double n = std::min({R, G, B}), x = std::max({R, G, B});
  if (n < 0) {
    R = l + (R - l) * l / (l - n);
    G = l + (G - l) * l / (l - n);
    B = l + (B - l) * l / (l - n);
  }
  if (x > 1) {
    R = l + (R - l) * (1 - l) / (x - l);
    G = l + (G - l) * (1 - l) / (x - l);
    B = l + (B - l) * (1 - l) / (x - l);
  }
}

// P picks the half, and both halves give B at P = 0.5, so there is no jump between them.
double HardLight(double B, double P) { return P <= 0.5 ? 2 * B * P : 1 - 2 * (1 - B) * (1 - P); }

} // namespace

TRetouchBrush SetupBrush(const TBrushOptions &Options) {
  TRetouchBrush b;
  b.Radius = std::clamp(Options.Radius, 1, 150);
  // Radius 20 steps 3 pixels; radius 1 would round to 0, which the lower bound lifts to 1 so that
  // a stroke advances.
  b.Step = Options.LargeSteps ? 2 * b.Radius : std::max(1, Round(0.15 * b.Radius));
  b.Rotate = Options.RotateBrush;
  // Whole-number division cuts off: opacity 50 gives 50 * 255 / 100 = 127.
  b.Transparency = uint8_t((100 - std::clamp(Options.Opacity, 0, 100)) * 255 / 100);
  b.Hardness = 255;
  b.Feather = std::clamp(Options.Feather, 0, 100);
  if (Options.FileBrush && !Options.FileBrush->Empty())
    b.Image.Assign(Options.FileBrush->AsQImage().scaled(2 * b.Radius, 2 * b.Radius, Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation));
  return b;
}

TByteMap BrushStamp(const TRetouchBrush &Brush, double Angle) {
  const int r = Brush.Radius, n = 2 * r + 1;
  TByteMap m(n, n);
  m.Clear(0);
  if (!Brush.Image.Empty()) {
    // The angle is negated because the loop goes backwards, from each cell of the stamp to the
    // brush pixel that lands on it, which leaves no holes in a turned brush.
    const double a = -Angle * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    const int w = Brush.Image.Width(), h = Brush.Image.Height();
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // The half pixel samples at cell centres. Unturned at radius 20, columns 0..39 meet the 40
        // brush columns one to one, and column 40 falls outside and keeps the 0 from Clear.
        const double dx = i - r + 0.5, dy = j - r + 0.5;
        const int sx = int(std::floor(dx * ca - dy * sa + w / 2.0)), sy = int(std::floor(dx * sa + dy * ca + h / 2.0));
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
        const TColor32 c = Brush.Image.Pixel(sx, sy);
        // The weights add up to 256, so white stays exactly 255 after the shift and gives no
        // coverage.
        const int grey = (c.R() * 61 + c.G() * 174 + c.B() * 21) >> 8;
        m.Value(i, j) = uint8_t((255 - grey) * c.A() / 255 * Brush.Hardness / 255);
      }
    return m;
  }
  // Radius 20 with feather 80 is solid out to 4; at distance 16 the coverage is (20 - 16) / 16 =
  // 0.25, stored as 64. With feather 0 inner equals r, so the falloff branch and its division are
  // never reached.
  const double inner = r * (1.0 - Brush.Feather / 100.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double d = std::hypot(double(i - r), double(j - r));
      double c = 0;
      if (d <= inner)
        c = 1;
      else if (d < r)
        c = (r - d) / (r - inner);
      m.Value(i, j) = uint8_t(Round(255.0 * c * Brush.Hardness / 255.0));
    }
  return m;
}

uint8_t BlendChannel(TBrushBlend Mode, uint8_t Backdrop, uint8_t Paint) {
  const double b = Backdrop / 255.0, p = Paint / 255.0;
  double r = p;
  switch (Mode) {
  case TBrushBlend::bmNormal:
  // One channel cannot carry hue, so Colorize gives the plain paint here; BlendColor handles that
  // mode itself.
  case TBrushBlend::bmColorize: r = p; break;
  case TBrushBlend::bmAverage: r = (b + p) / 2; break;
  case TBrushBlend::bmOverlay: r = HardLight(p, b); break;
  case TBrushBlend::bmHardlight: r = HardLight(b, p); break;
  case TBrushBlend::bmMultiply: r = b * p; break;
  case TBrushBlend::bmScreen: r = b + p - b * p; break;
  case TBrushBlend::bmDifference: r = std::fabs(b - p); break;
  }
  return Clamp255(r * 255.0);
}

TColor32 BlendColor(TBrushBlend Mode, TColor32 Backdrop, TColor32 Paint) {
  if (Mode != TBrushBlend::bmColorize)
    return TColor32::FromChannels(BlendChannel(Mode, Backdrop.R(), Paint.R()), BlendChannel(Mode, Backdrop.G(), Paint.G()),
                                  BlendChannel(Mode, Backdrop.B(), Paint.B()), Backdrop.A());
  double r = Paint.R() / 255.0, g = Paint.G() / 255.0, b = Paint.B() / 255.0;
  SetLum(r, g, b, Lum(Backdrop.R() / 255.0, Backdrop.G() / 255.0, Backdrop.B() / 255.0));
  return TColor32::FromChannels(Clamp255(r * 255), Clamp255(g * 255), Clamp255(b * 255), Backdrop.A());
}

void TBrushEngine::BeginStroke(TPoint P, TTileBackup *Backup, bool SourceChanged) {
  if (FBusy || !Picture || Picture->Empty()) return;
  // Set before the event, so a handler that calls BeginStroke again returns at once.
  FBusy = true;
  if (StrokeStarted) StrokeStarted();
  FBackup = Backup;
  FOwnBackup.reset();
  if (!FBackup && PaintOnce) {
    FOwnBackup = std::make_unique<TTileBackup>(Picture->Width(), Picture->Height());
    FBackup = FOwnBackup.get();
  }
  constexpr int T = TTileBackup::TileSize;
  // Rounded up so that a partial tile at the edge counts: with tiles of 64, a width of 130 needs
  // 3.
  FCoverTilesX = (Picture->Width() + T - 1) / T;
  // Emptied first because resize alone would keep tiles, and their coverage, that are already
  // there.
  FCover.clear();
  FCover.resize(size_t(FCoverTilesX) * size_t((Picture->Height() + T - 1) / T));
  FDirty = TRect{};
  if (Tool == TBrushTool::btClone && CloneAnchor.X >= 0 && (SourceChanged || !FHasCloneOffset)) {
    // Anchor (100, 50) and first point (30, 40) give the offset (70, 10), so painting at (35, 40)
    // reads (105, 50).
    FCloneOffset = TPoint{CloneAnchor.X - P.X, CloneAnchor.Y - P.Y};
    FHasCloneOffset = true;
  }
  FStampAngle = 0;
  // A single point has no direction yet, so the stroke starts with the unturned stamp.
  FStamp = BrushStamp(Brush, 0);
  FLastX = P.X;
  FLastY = P.Y;
  FCarry = 0;
  Stamp(P.X, P.Y);
}

void TBrushEngine::MoveTo(TPoint P) {
  if (!FBusy) return;
  const double dx = P.X - FLastX, dy = P.Y - FLastY, length = std::hypot(dx, dy);
  // The stamp positions below divide by length.
  if (length == 0) return;
  if (Brush.Rotate && !Brush.Image.Empty()) {
    const double angle = std::atan2(dy, dx) * 180.0 / M_PI;
    // Turns of less than a degree keep the present stamp, which saves rendering it again for each
    // small movement.
    if (std::fabs(angle - FStampAngle) >= 1) {
      FStampAngle = angle;
      FStamp = BrushStamp(Brush, angle);
    }
  }
  const double step = std::max(1, Brush.Step);
  // FCarry is how far the path has gone since the last stamp.
  double along = step - FCarry;
  // With step 3, a carry of 2 and a length of 8, stamps fall at 1, 4 and 7 and the new carry is 1.
  // A move too short for a stamp just adds its length to the carry.
  while (along <= length) {
    Stamp(FLastX + dx * along / length, FLastY + dy * along / length);
    along += step;
  }
  FCarry = length - (along - step);
  FLastX = P.X;
  FLastY = P.Y;
}

void TBrushEngine::EndStroke() {
  if (!FBusy) return;
  // Cleared before the event, so that its handler may start the next stroke. FDirty is kept, so
  // DirtyRect still answers there.
  FBusy = false;
  FCover.clear();
  FOwnBackup.reset();
  FBackup = nullptr;
  if (StrokeFinished) StrokeFinished();
}

// The pointer is good only up to the tile's right edge, so callers must ask again at each tile
// boundary.
uint8_t *TBrushEngine::StrokeCoverRow(int X, int Y) {
  constexpr int T = TTileBackup::TileSize;
  auto &tile = FCover[size_t((Y / T) * FCoverTilesX + X / T)];
  if (!tile) tile = std::make_unique<uint8_t[]>(size_t(T) * T); // zeroed
  return &tile[size_t((Y % T) * T + X % T)];
}

TColor32 TBrushEngine::Base(int X, int Y) const {
  if (PaintOnce && FBackup && FBackup->Saved(X, Y)) return FBackup->Before(X, Y);
  return Picture->Pixel(X, Y);
}

// C is the pixel to start from, which under PaintOnce may differ from what the picture holds now.
// Where a source has no pixel for the position, C comes back unchanged.
TColor32 TBrushEngine::Worked(int X, int Y, TColor32 C, float S) const {
  switch (Tool) {
  case TBrushTool::btPaint: {
    const TColor32 blended = BlendColor(BlendMode, C, PaintColor);
    TColor32 r = LerpColor(C, blended, S, false);
    return AlphaEditing ? TColor32((r.ARGB & 0x00FFFFFFu) | uint32_t(Towards(C.A(), 255, S)) << 24) : r;
  }
  case TBrushTool::btRestore:
    if (!RestoreSource || X >= RestoreSource->Width() || Y >= RestoreSource->Height()) return C;
    return LerpColor(C, RestoreSource->Pixel(X, Y), S, AlphaEditing);
  case TBrushTool::btClone: {
    // The offset can lead off any side of the source, hence the checks for negative positions,
    // which the restore tool does without as X and Y are inside the picture.
    const int sx = X + FCloneOffset.X, sy = Y + FCloneOffset.Y;
    if (!CloneSource || !FHasCloneOffset || sx < 0 || sy < 0 || sx >= CloneSource->Width() || sy >= CloneSource->Height())
      return C;
    return LerpColor(C, CloneSource->Pixel(sx, sy), S, AlphaEditing);
  }
  case TBrushTool::btErase:
    return TColor32((C.ARGB & 0x00FFFFFFu) | uint32_t(Clamp255(C.A() * (1.0 - S))) << 24);
  case TBrushTool::btBlur: return LerpColor(C, Mean3(X, Y), S, false);
  case TBrushTool::btSharpen: {
    const TColor32 m = Mean3(X, Y);
    // A channel of 100 with a mean of 90 aims at 110, as far above it as the mean is below.
    const TColor32 sharp = TColor32::FromChannels(Clamp255(2.0 * C.R() - m.R()), Clamp255(2.0 * C.G() - m.G()),
                                                  Clamp255(2.0 * C.B() - m.B()), C.A());
    return LerpColor(C, sharp, S, false);
  }
  case TBrushTool::btDodge: return PerChannel(C, [S](uint8_t v) { return Clamp255(v + S * v * (255.0 - v) / 255.0); });
  case TBrushTool::btBurn: return PerChannel(C, [S](uint8_t v) { return Clamp255(v - S * v * (255.0 - v) / 255.0); });
  case TBrushTool::btLighten: return PerChannel(C, [S](uint8_t v) { return Clamp255(v + S * (255.0 - v) / 4.0); });
  case TBrushTool::btDarken: return PerChannel(C, [S](uint8_t v) { return Clamp255(v - S * v / 4.0); });
  }
  return C;
}

// Stamp must have filled FNeighbours around this pixel first. At the picture's edge the mean
// covers the neighbours that exist, 4 in a corner.
TColor32 TBrushEngine::Mean3(int X, int Y) const {
  int r = 0, g = 0, b = 0, n = 0;
  for (int y = std::max(Y - 1, 0); y <= std::min(Y + 1, Picture->Height() - 1); ++y)
    for (int x = std::max(X - 1, 0); x <= std::min(X + 1, Picture->Width() - 1); ++x) {
      const TColor32 c = FNeighbours.Pixel(x - FNeighbourLeft, y - FNeighbourTop);
      r += c.R();
      g += c.G();
      b += c.B();
      ++n;
    }
  return TColor32::FromChannels(uint8_t(r / n), uint8_t(g / n), uint8_t(b / n));
}

void TBrushEngine::Stamp(double X, double Y) {
  const int r = Brush.Radius;
  const int x0 = Round(X) - r, y0 = Round(Y) - r;
  const int n = FStamp.Width();
  const TRect rect{std::max(x0, 0), std::max(y0, 0), std::min(x0 + n, Picture->Width()), std::min(y0 + n, Picture->Height())};
  if (rect.IsEmpty()) return;
  // One pixel wider than the stamp, so that Mean3 finds its neighbours in the copy at the stamp's
  // border too.
  const TRect outer{std::max(rect.Left - 1, 0), std::max(rect.Top - 1, 0), std::min(rect.Right + 1, Picture->Width()),
                    std::min(rect.Bottom + 1, Picture->Height())};
  // Must come before any pixel is written, or the backup would hold painted ones.
  if (FBackup) FBackup->SaveRect(*Picture, outer);
  if (Tool == TBrushTool::btBlur || Tool == TBrushTool::btSharpen) {
    // The neighbourhood is read from a copy, so that the stamp does not smear its own work.
    FNeighbours.SetSize(outer.Width(), outer.Height());
    FNeighbourLeft = outer.Left;
    FNeighbourTop = outer.Top;
    for (int y = outer.Top; y < outer.Bottom; ++y)
      for (int x = outer.Left; x < outer.Right; ++x) FNeighbours.Pixel(x - outer.Left, y - outer.Top) = Base(x, y);
  }
  const float opacity = (255 - Brush.Transparency) / (255.0f * 255.0f);
  constexpr int T = TTileBackup::TileSize;
  for (int y = rect.Top; y < rect.Bottom; ++y) {
    const uint8_t *cover = FStamp.ScanLine(y - y0);
    TColor32 *row = Picture->ScanLine(y);
    // One run per tile, so that the stroke's coverage and the kept pixels are looked up once.
    for (int from = rect.Left; from < rect.Right;) {
      // With tiles of 64, a run from 70 ends at 128 or at the stamp's edge.
      const int to = std::min(rect.Right, (from / T + 1) * T);
      // Taking off from lets the row be indexed by the picture's x.
      uint8_t *most = PaintOnce ? StrokeCoverRow(from, y) - from : nullptr;
      const TColor32 *before = PaintOnce && FBackup ? FBackup->BeforeRow(from, y) - from : nullptr;
      for (int x = from; x < to; ++x) {
        const uint8_t c = cover[x - x0];
        if (c == 0) continue;
        if (most) {
          // After coverage 100, a stamp of 180 works the pixel out afresh from its kept value, and
          // a later 150 is passed over.
          if (c <= most[x]) continue;
          most[x] = c;
        }
        row[x] = Worked(x, y, before ? before[x] : row[x], c * opacity);
      }
      from = to;
    }
  }
  FDirty = FDirty.IsEmpty() ? rect
                            : TRect{std::min(FDirty.Left, rect.Left), std::min(FDirty.Top, rect.Top),
                                    std::max(FDirty.Right, rect.Right), std::max(FDirty.Bottom, rect.Bottom)};
}
