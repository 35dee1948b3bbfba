// Polygon fill on a 6000 x 4000 bitmap: our rasterizer against Qt's raster engine (QPainter on
// a QImage) on the same path, a large ellipse with a five-pointed star inside it.

#include "platform/core/rowpool.h"
#include "platform/gfx/polygon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

namespace {
constexpr int kWidth = 6000, kHeight = 4000;

// Both outlines run the same way round, and the star joins every second of its five points, so it
// crosses itself. Even-odd therefore leaves the arms empty (ellipse 1 + star 1 = 2) and fills the
// middle pentagon (1 + 2 = 3), while non-zero fills the whole ellipse. The fractional radii and
// centre put edges between pixels, so the fill has partly covered pixels to work out.
TArrayOfArrayOfFloatPoint StarEllipse() {
  TArrayOfFloatPoint ellipse, star;
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    const double a = i * 2 * std::numbers::pi / n;
    ellipse.push_back({float(3000 + 2950.3 * std::cos(a)), float(2000 + 1950.7 * std::sin(a))});
  }
  for (int k = 0; k < 5; ++k) {
    // Each step turns 144 degrees: k = 0 is the top at -90, k = 1 is at 54, k = 2 at 198.
    const double a = -std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
    star.push_back({float(3000.4 + 1800 * std::cos(a)), float(2000.6 + 1800 * std::sin(a))});
  }
  return {ellipse, star};
}

QPainterPath ToPath(const TArrayOfArrayOfFloatPoint &P, Qt::FillRule Rule) {
  QPainterPath path;
  path.setFillRule(Rule);
  for (const auto &poly : P) {
    QPolygonF q;
    for (const auto &pt : poly)
      q << QPointF(pt.X, pt.Y);
    path.addPolygon(q);
    path.closeSubpath();
  }
  return path;
}

// Args: fill rule (0 even-odd, 1 non-zero), colour alpha, workers (0 = all).
void BM_OrvatiaFill(benchmark::State &State) {
  const auto path = StarEllipse();
  const auto mode = State.range(0) ? TPolyFillMode::pfNonZero : TPolyFillMode::pfEvenOdd;
  const TColor32 color = TColor32::FromChannels(0x30, 0x60, 0xC0, uint8_t(State.range(1)));
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  const int all = int(std::max(1u, std::thread::hardware_concurrency()));
  TRowPool::Instance().SetWorkerCount(State.range(2) ? int(State.range(2)) : all);
  TBitmap32 bitmap(kWidth, kHeight);
  bitmap.Clear(clWhite32);
  for (auto _ : State) {
    // The bitmap is not cleared between turns, so at alpha 128 each fill blends over the last one;
    // BM_QtFill does the same.
    FillPolyPolygon(bitmap, path, color, mode);
    benchmark::DoNotOptimize(bitmap.Bits());
    benchmark::ClobberMemory();
  }
  // The pool is shared by the whole process, so the full count is put back for whatever runs next.
  TRowPool::Instance().SetWorkerCount(all);
  State.SetItemsProcessed(State.iterations() * int64_t(kWidth) * kHeight);
}

// Args: fill rule, colour alpha, image format (0 ARGB32_Premultiplied, 1 ARGB32).
void BM_QtFill(benchmark::State &State) {
  const QPainterPath path = ToPath(StarEllipse(), State.range(0) ? Qt::WindingFill : Qt::OddEvenFill);
  const QColor color(0x30, 0x60, 0xC0, int(State.range(1)));
  QImage image(kWidth, kHeight, State.range(2) ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  for (auto _ : State) {
    // The painter is made and ended inside the timed loop, so its set-up counts as part of Qt's
    // fill.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, color);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(kWidth) * kHeight);
}
} // namespace

// Wall time is measured because the pool's workers do work that the main thread's CPU time would
// miss.
BENCHMARK(BM_OrvatiaFill)
    ->ArgNames({"nonzero", "alpha", "workers"})
    ->ArgsProduct({{0, 1}, {255, 128}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_QtFill)
    ->ArgNames({"nonzero", "alpha", "argb32"})
    ->ArgsProduct({{0, 1}, {255, 128}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
