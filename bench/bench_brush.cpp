// The retouch window's brush: a 300-stamp stroke (radius 40, feather 80) on a 6000 x 4000
// picture with its undo step, against one full copy of the picture (what keeping a whole
// snapshot per step would cost).

#include "platform/imaging/brushengine.h"
#include "platform/imaging/retouchundo.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {
constexpr int Width = 6000, Height = 4000;

TBitmap32 &Picture() {
  static TBitmap32 picture = [] {
    TBitmap32 b(Width, Height);
    std::mt19937 rng(1);
    for (size_t i = 0; i < b.CellCount(); ++i) b.Bits()[i] = TColor32(rng());
    return b;
  }();
  return picture;
}

void StrokeBench(benchmark::State &State) {
  TBitmap32 &b = Picture();
  TRetouchHistory history;
  TBrushEngine e;
  e.Picture = &b;
  e.Tool = TBrushTool::btPaint;
  TBrushOptions o;
  o.Radius = 40;
  o.Feather = 80;
  e.Brush = SetupBrush(o);
  // Step 6: 299 moves of 6 pixels after the first stamp give 300 stamps.
  const int step = e.Brush.Step;
  for (auto _ : State) {
    TTileBackup &undo = history.NewStep(b);
    e.BeginStroke(TPoint{500, 500}, &undo, true);
    for (int i = 1; i < 300; ++i) e.MoveTo(TPoint{500 + i * step, 500 + i * step / 2});
    e.EndStroke();
    history.Trim();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(StrokeBench)->Unit(benchmark::kMillisecond);

void FullCopyBench(benchmark::State &State) {
  const TBitmap32 &b = Picture();
  for (auto _ : State) {
    TBitmap32 copy(b);
    benchmark::DoNotOptimize(copy.Bits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FullCopyBench)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
