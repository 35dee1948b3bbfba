/*
 * Computes a synthetic picture pixel by pixel, one noise value shared by the three channels.
 */
#include "bench/benchphoto.h"

#include <algorithm>
#include <cmath>
#include <random>

TBitmap32 MakeBenchPhoto(int Width, int Height) {
  TBitmap32 B(Width, Height);
  std::mt19937 Rng(42);
  for (int Y = 0; Y < Height; ++Y) {
    TColor32 *Row = B.ScanLine(Y);
    for (int X = 0; X < Width; ++X) {
      // Noise runs from -8 to 7, so sums can leave 0..255 (green reaches 302) and are clamped
      // below.
      const int N = int(Rng() & 15) - 8;
      const double S = std::sin(X * 0.004) * std::cos(Y * 0.003);
      const int R = int(128 + 100 * S) + N, G = (X * 255 / Width + ((X / 240 + Y / 240) % 2) * 40) + N,
                Bl = Y * 200 / Height + N;
      Row[X] = TColor32::FromChannels(uint8_t(std::clamp(R, 0, 255)), uint8_t(std::clamp(G, 0, 255)),
                                      uint8_t(std::clamp(Bl, 0, 255)));
    }
  }
  return B;
}
