// Stretch transfers and the map sampler on photo-sized bitmaps.

#include "engine/pixels/sampler.h"
#include "engine/pixels/transform.h"
#include "platform/gfx/resample.h"

#include <benchmark/benchmark.h>

#include <functional>

#include <random>

namespace {

// Built on the first call and then shared, so 24 million pixels are made only once. Callers fetch
// it before their timed loop to keep that cost out of the result.
const TBitmap32 &Photo() {
  static const TBitmap32 photo = [] {
    TBitmap32 b(6000, 4000);
    // The fixed seed gives the same noise on every run, which keeps results comparable.
    std::mt19937 rng(1);
    // Smooth content with some noise, so that no path can skip work on uniform areas.
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        b.Pixel(x, y) =
            TColor32::FromChannels(uint8_t(x / 24), uint8_t(y / 16), uint8_t((x + y) / 40 + (rng() & 15)), 255);
    return b;
  }();
  return photo;
}

// Stretches the whole photo over a W x H bitmap. Photo and target are both ready before the loop,
// so only the transfer is timed.
void Stretch(benchmark::State &State, TResamplerKind Kind, int W, int H) {
  const TBitmap32 &src = Photo();
  TBitmap32 dst(W, H);
  for (auto _ : State) {
    StretchTransfer(dst, dst.BoundsRect(), dst.BoundsRect(), src, src.BoundsRect(), Kind, TDrawMode::dmOpaque,
                    TCombineMode::cmBlend, 255);
    benchmark::DoNotOptimize(dst.Bits());
  }
  // The rate counts destination pixels: a 3000 x 2000 target adds 6 Mpix per turn, a 9000 x 6000
  // one 54, though both read the same source.
  State.counters["Mpix/s"] = benchmark::Counter(double(W) * H * State.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// The targets are half and one and a half times the photo's size on each axis, so its proportions
// are kept.
void BM_LanczosShrink(benchmark::State &S) { Stretch(S, TResamplerKind::rkLanczos, 3000, 2000); }
void BM_LanczosEnlarge(benchmark::State &S) { Stretch(S, TResamplerKind::rkLanczos, 9000, 6000); }
void BM_LinearShrink(benchmark::State &S) { Stretch(S, TResamplerKind::rkLinear, 3000, 2000); }
void BM_LinearEnlarge(benchmark::State &S) { Stretch(S, TResamplerKind::rkLinear, 9000, 6000); }
void BM_DraftShrink(benchmark::State &S) { Stretch(S, TResamplerKind::rkDraft, 3000, 2000); }

BENCHMARK(BM_LanczosShrink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LanczosEnlarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearShrink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearEnlarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DraftShrink)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 2000 x 2000 bitmap drawn through Place, as a shape's cache is drawn.
void Sampler(benchmark::State &State, int Oversampling, const std::function<void(TdtpTransform &)> &Place) {
  // The top left 2000 x 2000 of the photo, copied once and shared by all the sampler benchmarks.
  static const TBitmap32 source = [] {
    TBitmap32 b(2000, 2000);
    for (int y = 0; y < 2000; ++y)
      for (int x = 0; x < 2000; ++x)
        b.Pixel(x, y) = Photo().Pixel(x, y);
    return b;
  }();
  // Large enough for the turned square: at 30 degrees its bounding box is 2000 x (cos 30 + sin
  // 30), about 2732 on a side.
  TBitmap32 dst(2800, 2800);
  TdtpTransform t;
  Place(t);
  // The sampler is given the addresses of the bitmaps and the transform, so they are declared
  // before it and outlive it.
  TdtpMapSampler sampler;
  sampler.SetSource(&source);
  sampler.SetDestination(&dst);
  sampler.SetOversampling(Oversampling);
  sampler.SetTransform(&t);
  for (auto _ : State) {
    sampler.Render(TFloatRect{0, 0, 2000, 2000});
    benchmark::DoNotOptimize(dst.Bits());
  }
  // 4.0 is the 2000 x 2000 source in millions of pixels. This rate counts source pixels, so it
  // does not compare directly with the one from Stretch.
  State.counters["Mpix/s"] = benchmark::Counter(4.0 * State.iterations(), benchmark::Counter::kIsRate);
}

// Turned by 30 degrees about its centre; scaled along the axes (reduced and enlarged); a quarter turn.
void Rotated(TdtpTransform &T) {
  T.Rotate(30, 1000, 1000);
  T.Translate(400, 400);
}
// The result is 1420 x 1380. The fractional offsets keep samples from falling exactly on source
// pixels.
void Reduced(TdtpTransform &T) {
  T.Scale(0.71, 0.69);
  T.Translate(100.5, 50.25);
}
// The result is 2740 x 2660, and the negative offsets push its left and top edges outside the
// bitmap, so clipping is exercised too.
void Enlarged(TdtpTransform &T) {
  T.Scale(1.37, 1.33);
  T.Translate(-300.5, -250.25);
}
// The axes only swap here, but the half and quarter pixel offsets keep this from being a plain
// copy of pixels.
void QuarterTurn(TdtpTransform &T) {
  T.Rotate(90, 1000, 1000);
  T.Translate(400.5, 400.25);
}

// The digit that ends each name is the oversampling passed on; the first two differ in nothing
// else.
void BM_SamplerRotated1(benchmark::State &S) { Sampler(S, 1, Rotated); }
void BM_SamplerRotated2(benchmark::State &S) { Sampler(S, 2, Rotated); }
void BM_SamplerReduced2(benchmark::State &S) { Sampler(S, 2, Reduced); }
void BM_SamplerEnlarged2(benchmark::State &S) { Sampler(S, 2, Enlarged); }
void BM_SamplerQuarterTurn2(benchmark::State &S) { Sampler(S, 2, QuarterTurn); }
BENCHMARK(BM_SamplerRotated1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamplerRotated2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamplerReduced2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamplerEnlarged2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamplerQuarterTurn2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
