/*
 * Changes the colours of a working bitmap in place, either through a 256-entry table per channel
 * or by comparing each pixel with its neighbours. Both white balances only work out tables and
 * hand them to IEApplyTables, while sharpening reads from a copy of the picture. Rows are handled
 * in parallel, which works because each one writes to its own row alone.
 */
#include "platform/imaging/iefilters.h"

#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Level i becomes i x Num / Den, rounded (halves to even) and clamped.
std::array<uint8_t, 256> ScaleTable(double Num, double Den) {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[size_t(i)] = uint8_t(std::clamp(Round(i * Num / Den), 0, 255));
  return t;
}

} // namespace

void IEApplyTables(TIEBitmap &Bitmap, const std::array<std::array<uint8_t, 256>, 3> &Tables) {
  ParallelRows(0, Bitmap.Height(), [&](int y) {
    uint8_t *p = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x, p += 3)
      for (int k = 0; k < 3; ++k)
        p[k] = Tables[size_t(k)][p[k]];
  });
}

void IESharpen(TIEBitmap &Bitmap, const TRect &Rect, int Intensity, int Neighbourhood) {
  const TRect r{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Bitmap.Width()),
                std::min(Rect.Bottom, Bitmap.Height())};
  if (r.IsEmpty() || Intensity == 0) return;
  // The neighbours must be read unsharpened: without the copy, a row would see results that other
  // rows had already written.
  const TIEBitmap src(Bitmap);
  const bool four = Neighbourhood == 4;
  const double amount = Intensity / 10.0;
  ParallelRows(r.Top, r.Bottom, [&](int y) {
    const uint8_t *rows[3] = {src.ScanLine(std::max(y - 1, r.Top)), src.ScanLine(y),
                              src.ScanLine(std::min(y + 1, r.Bottom - 1))};
    uint8_t *dst = Bitmap.ScanLine(y);
    for (int x = r.Left; x < r.Right; ++x) {
      const int cols[3] = {std::max(x - 1, r.Left), x, std::min(x + 1, r.Right - 1)};
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int j = 0; j < 3; ++j)
          for (int i = 0; i < 3; ++i) {
            // Leaves out the pixel itself and, for four neighbours, the corners, so the divisor
            // below is 4 or 8.
            if ((i == 1 && j == 1) || (four && i != 1 && j != 1)) continue;
            sum += rows[j][cols[i] * 3 + k];
          }
        const int p = rows[1][x * 3 + k];
        const double mean = sum / (four ? 4.0 : 8.0);
        // With intensity 5, a level of 100 among neighbours averaging 90 becomes 100 + 0.5 x 10 =
        // 105.
        dst[x * 3 + k] = uint8_t(std::clamp(Round(p + amount * (p - mean)), 0, 255));
      }
    }
  });
}

void IEWhiteBalance(TIEBitmap &Bitmap, uint8_t R, uint8_t G, uint8_t B) {
  const uint8_t white[3] = {B, G, R};
  std::array<std::array<uint8_t, 256>, 3> t;
  // For a white of 200, level 200 becomes 255 and level 100 becomes 127.5, rounded to 128.
  for (int k = 0; k < 3; ++k)
    t[size_t(k)] = ScaleTable(255, std::max<int>(white[k], 1));
  IEApplyTables(Bitmap, t);
}

void IEAutoWhiteBalance(TIEBitmap &Bitmap) {
  const TByteMap *alpha = Bitmap.AlphaChannelOrNull();
  double sum[3] = {0, 0, 0};
  double n = 0;
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t *p = Bitmap.ScanLine(y);
    const uint8_t *a = alpha ? alpha->ScanLine(y) : nullptr;
    for (int x = 0; x < Bitmap.Width(); ++x, p += 3) {
      if (a && a[x] == 0) continue;
      for (int k = 0; k < 3; ++k)
        sum[k] += p[k];
      n += 1;
    }
  }
  if (n == 0) return;
  // Sums stand in for means, since the pixel count would cancel out. Sums of 300, 600 and 900
  // average 600: the first channel is doubled, the second kept, the third scaled by 2/3.
  const double avg = (sum[0] + sum[1] + sum[2]) / 3;
  std::array<std::array<uint8_t, 256>, 3> t;
  for (int k = 0; k < 3; ++k)
    t[size_t(k)] = sum[k] > 0 ? ScaleTable(avg, sum[k]) : ScaleTable(1, 1);
  IEApplyTables(Bitmap, t);
}
