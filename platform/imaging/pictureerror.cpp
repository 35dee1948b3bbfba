#include "platform/imaging/pictureerror.h"

#include <QImageReader>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<int64_t> GMaxPixels{DefaultPictureMaxPixels};
std::atomic<int64_t> GQtLimitFor{-1};
} // namespace

int64_t PictureMaxPixels() { return GMaxPixels.load(std::memory_order_relaxed); }

void SetPictureMaxPixels(int64_t Pixels) {
  GMaxPixels.store(Pixels < 1 ? 1 : Pixels, std::memory_order_relaxed);
  ApplyQtAllocationLimit();
}

void ApplyQtAllocationLimit() {
  const int64_t Pixels = PictureMaxPixels();
  if (GQtLimitFor.exchange(Pixels) == Pixels) return;
  // Qt counts the bytes of the image it allocates; 16-bit formats take 8 bytes a pixel.
  // Our own header check refuses pictures over the cap before Qt gets that far.
  int64_t MiB = (Pixels * 8 + (1 << 20) - 1) >> 20;
  MiB = std::max<int64_t>(MiB, 1) + 16;
  QImageReader::setAllocationLimit(int(std::min<int64_t>(MiB, INT32_MAX)));
}

void CheckPictureSize(int64_t Width, int64_t Height) {
  if (Width <= 0 || Height <= 0) throw EPictureError(PictureMessages::Corrupted());
  // A bitmap side is limited to 65536 pixels whatever the cap.
  if (Width > 65536 || Height > 65536 || Width * Height > PictureMaxPixels())
    throw EPictureError(PictureMessages::TooLarge());
}
