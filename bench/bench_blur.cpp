// Blurs of a 6000 x 4000 picture: the stack blur at two radii and the cell-map box blur.

#include "engine/pixels/bitmapops.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {
constexpr int Width = 6000, Height = 4000;

const TBitmap32 &Picture() {
  // Built once, on the first call, and shared by the benchmarks. The fixed seed gives the same
  // pixels in every run, so timings can be compared.
  static const TBitmap32 picture = [] {
    TBitmap32 b(Width, Height);
    std::mt19937 rng(1);
    for (size_t i = 0; i < b.CellCount(); ++i)
      b.Bits()[i] = TColor32(rng());
    return b;
  }();
  return picture;
}

void StackBlurBench(benchmark::State &State) {
  // The blur works in place, so it needs its own copy. Copying before the loop keeps that cost out
  // of the timing; later iterations blur the previous result.
  TBitmap32 b = Picture();
  for (auto _ : State) {
    StackBlur(b, int(State.range(0)));
    benchmark::ClobberMemory();
  }
  // Counts 24 million pixels per iteration, in 64 bits because 90 iterations would already exceed
  // a 32-bit int.
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
}
BENCHMARK(StackBlurBench)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BoxBlurBench(benchmark::State &State) {
  TBitmap32 b = Picture();
  AlphaToIntensity(b, 1.0f);
  for (auto _ : State) {
    BoxBlur(b, float(State.range(0)));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
}
BENCHMARK(BoxBlurBench)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BlurIntensityBench(benchmark::State &State) {
  TBitmap32 b = Picture();
  // Done once before the loop, so only BlurIntensity itself is timed.
  AlphaToIntensity(b, 1.0f);
  for (auto _ : State) {
    BlurIntensity(b, float(State.range(0)));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
}
BENCHMARK(BlurIntensityBench)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
