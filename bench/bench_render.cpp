// Rendering an A4 page of 50 shapes (some turned, some half-transparent) at 300 dpi: cold
// (every cache made again), warm (caches valid), and Qt's raster engine drawing the same
// shapes with QPainter. The shapes fill their box with one colour.

#include "bench/benchpage.h"

#include <QImage>
#include <benchmark/benchmark.h>

namespace {

constexpr float kDpm = 300 / 25.4f;
constexpr float kPageW = BenchPageW, kPageH = BenchPageH;

std::unique_ptr<TdtpShape> MakePage() { return MakeBenchPage(); }
void RenderPage(TdtpShape &Page, TBitmap32 &Target) { RenderBenchPage(Page, Target, kDpm); }

void BM_RenderPageCold(benchmark::State &State) {
  auto page = MakePage();
  TBitmap32 target(int(kPageW * kDpm), int(kPageH * kDpm));
  for (auto _ : State) {
    page->FreeCaches();
    RenderPage(*page, target);
    benchmark::DoNotOptimize(target.Bits());
  }
  State.counters["MPixels"] = double(target.CellCount()) / 1e6;
}
BENCHMARK(BM_RenderPageCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPageWarm(benchmark::State &State) {
  auto page = MakePage();
  TBitmap32 target(int(kPageW * kDpm), int(kPageH * kDpm));
  RenderPage(*page, target);
  for (auto _ : State) {
    RenderPage(*page, target);
    benchmark::DoNotOptimize(target.Bits());
  }
  // Bytes of one full-page pass (the clear), to read the time as a number of passes.
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(target.CellCount()) * 4);
}
BENCHMARK(BM_RenderPageWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full-page clear alone: one memory pass, the yardstick of the warm render.
void BM_PagePass(benchmark::State &State) {
  TBitmap32 target(int(kPageW * kDpm), int(kPageH * kDpm));
  for (auto _ : State) {
    target.Clear(clWhite32);
    benchmark::DoNotOptimize(target.Bits());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(target.CellCount()) * 4);
}
BENCHMARK(BM_PagePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QPainterPage(benchmark::State &State) {
  QImage image(int(kPageW * kDpm), int(kPageH * kDpm), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    PaintBenchPage(image, kDpm);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_QPainterPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
