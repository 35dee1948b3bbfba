/*
 * Validates a metafile's header once and indexes its records by offset, so playback can walk them
 * without parsing sizes again. A Windows metafile is converted first and then passes the same
 * checks. The frame and reference device read from the header later give DeviceFrame, which the
 * player scales onto its target.
 */
#include "platform/metafile/metafile.h"

#include "platform/metafile/wmfconvert.h"

#include <QIODevice>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t HeaderType = 1;
constexpr uint32_t EofType = 14;
constexpr uint32_t EmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t HeaderMinSize = 88;

uint32_t U32(const uint8_t *P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
int32_t I32(const uint8_t *P) { return int32_t(U32(P)); }

[[noreturn]] void Invalid() { throw EMetafileError(QStringLiteral("Metafile is not valid")); }

TRect RectFrom(const uint8_t *P) { return TRect{I32(P), I32(P + 4), I32(P + 8), I32(P + 12)}; }

// Pixels at 150 dpi of a length in 0.01 mm, rounded as a multiply-divide of integers rounds.
int PixelsAt150(int64_t Hundredths) {
  // 2540 hundredths of a millimetre are one inch, so a length of 2540 gives 150.
  const double px = std::round(double(Hundredths) * 150.0 / 2540.0);
  if (px > 1e9) return 1000000000;
  if (px < -1e9) return -1000000000;
  return int(px);
}

} // namespace

TMetafile::TMetafile(QByteArray Bytes) : FBytes(std::move(Bytes)) {
  if (IsWindowsMetafile(FBytes)) FBytes = WindowsToEnhancedMetafile(FBytes);
  // The limit also keeps record offsets within the 32 bits of TEntry.
  if (FBytes.size() > MaxBytes) Invalid();
  const auto *data = reinterpret_cast<const uint8_t *>(FBytes.constData());
  const uint64_t total = uint64_t(FBytes.size());
  // The header fields read below reach up to byte 87, so 88 bytes must be present first.
  if (total < HeaderMinSize) Invalid();
  const uint32_t type = U32(data), size = U32(data + 4);
  if (type != HeaderType || size < HeaderMinSize || size > total || size % 4 != 0) Invalid();
  if (U32(data + 40) != EmfSignature) Invalid();
  FBounds = RectFrom(data + 8);
  FFrame = RectFrom(data + 24);
  FHandleCount = std::max<int>(1, int(uint16_t(data[56] | data[57] << 8)));
  FDeviceX = I32(data + 72);
  FDeviceY = I32(data + 76);
  FDeviceMmX = I32(data + 80);
  FDeviceMmY = I32(data + 84);

  uint64_t at = 0;
  while (at + 8 <= total) {
    const uint32_t t = U32(data + at), s = U32(data + at + 4);
    // At least 8 bytes remain here, so the subtraction cannot wrap, and a size of 8 or more makes
    // the loop advance.
    if (s < 8 || s % 4 != 0 || s > total - at) break;
    FRecords.push_back(TEntry{t, uint32_t(at), s});
    at += s;
    if (t == EofType) break;
  }
}

TMetafile TMetafile::FromStream(QIODevice &Stream) {
  const qint64 left = Stream.size() - Stream.pos();
  if (!Stream.isSequential() && left > MaxBytes) Invalid();
  // One byte past the limit is asked for, so an oversized enhanced metafile is refused by the
  // constructor instead of being cut short.
  QByteArray bytes = Stream.read(MaxBytes + 1);
  return TMetafile(std::move(bytes));
}

TMetafileRecord TMetafile::Record(int Index) const {
  // An index out of range gives a record with null Bytes, which TMetafileDC::Play refuses.
  if (Index < 0 || Index >= int(FRecords.size())) return {};
  const TEntry &e = FRecords[size_t(Index)];
  return TMetafileRecord{e.Type, reinterpret_cast<const uint8_t *>(FBytes.constData()) + e.Offset, e.Size};
}

// With 1920 pixels over 508 mm, a frame 2540 units wide spans 96 device pixels.
TFloatRect TMetafile::DeviceFrame() const {
  // Pixels per 0.01 mm of the reference device; a header without a usable device falls back
  // to 96 dots per inch.
  const double fx = FDeviceX > 0 && FDeviceMmX > 0 ? double(FDeviceX) / (FDeviceMmX * 100.0) : 96.0 / 2540.0;
  const double fy = FDeviceY > 0 && FDeviceMmY > 0 ? double(FDeviceY) / (FDeviceMmY * 100.0) : 96.0 / 2540.0;
  if (FFrame.Right > FFrame.Left && FFrame.Bottom > FFrame.Top)
    return TFloatRect{float(FFrame.Left * fx), float(FFrame.Top * fy), float(FFrame.Right * fx),
                      float(FFrame.Bottom * fy)};
  // Without a frame the bounds (inclusive device pixels) are the picture.
  return TFloatRect{float(FBounds.Left), float(FBounds.Top), float(double(FBounds.Right) + 1),
                    float(double(FBounds.Bottom) + 1)};
}

// Widened to 64 bits before subtracting, since the edges can lie at opposite ends of the 32-bit
// range.
int TMetafile::Width() const { return PixelsAt150(int64_t(FFrame.Right) - FFrame.Left); }
int TMetafile::Height() const { return PixelsAt150(int64_t(FFrame.Bottom) - FFrame.Top); }

int64_t TMetafile::MemorySize() const { return FBytes.size() + int64_t(FRecords.size() * sizeof(TEntry)); }
