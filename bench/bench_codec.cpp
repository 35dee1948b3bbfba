// Pack and unpack of the four byte planes of a 6000 x 4000 photo-like bitmap (a smooth
// gradient plus noise), as a .hck save and load do.
#include "engine/storage/bytecodec.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Builds one synthetic picture as separate byte planes, then times packing it and unpacking the
// packed form. Both benchmarks share a static buffer, filled on the first call and so outside the
// timed loops. Speeds are counted in unpacked bytes, so the two rates compare directly.
constexpr int Width = 6000, Height = 4000;
constexpr size_t Plane = size_t(Width) * Height;

const std::vector<uint8_t> &Planes() {
  static const std::vector<uint8_t> Data = [] {
    std::vector<uint8_t> P(4 * Plane);
    std::mt19937 Rng(1234);
    std::uniform_int_distribution<int> Noise(-3, 3);
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X) {
        size_t I = size_t(Y) * Width + X;
        double Fx = double(X) / Width, Fy = double(Y) / Height;
        int R = int(40 + 180 * Fx + 20 * std::sin(Fy * 9)) + Noise(Rng);
        int G = int(60 + 120 * Fy + 30 * std::cos(Fx * 7)) + Noise(Rng);
        int B = int(200 - 150 * Fx * Fy) + Noise(Rng);
        // Planes lie one after another: a constant 255, then red, green and blue. At X = 3000, Y =
        // 0 the red base is 40 + 90 + 0 = 130, so noise leaves it within 127 to 133.
        P[I] = 255;
        P[Plane + I] = uint8_t(std::clamp(R, 0, 255));
        P[2 * Plane + I] = uint8_t(std::clamp(G, 0, 255));
        P[3 * Plane + I] = uint8_t(std::clamp(B, 0, 255));
      }
    return P;
  }();
  return Data;
}

void BM_Pack(benchmark::State &State) {
  const auto &P = Planes();
  size_t Packed = 0;
  for (auto _ : State) {
    auto Out = PackBuffer(P);
    Packed = Out.size();
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(P.size()));
  State.counters["ratio"] = double(Packed) / double(P.size());
}

void BM_Unpack(benchmark::State &State) {
  const auto &P = Planes();
  auto Packed = PackBuffer(P);
  std::vector<uint8_t> Out(P.size());
  for (auto _ : State) {
    UnpackBuffer(Packed.data(), int(Packed.size()), Out.data(), int(Out.size()));
    benchmark::DoNotOptimize(Out.data());
  }
  // Compared after the loop, so the check costs no measured time; it sees the output of the last
  // iteration.
  if (Out != P) State.SkipWithError("round trip differs");
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(P.size()));
}

} // namespace

BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
