#pragma once
// The error of every picture decoder and encoder of the imaging layer, and the pixel cap
// that every decoder checks from the header before it allocates.

#include "platform/core/exception.h"

#include <cstdint>

ORV_DECLARE_EXCEPTION(EPictureError, Exception);

// The largest picture (width x height, in pixels) a decoder accepts; 150 megapixels (the
// largest camera pictures and panoramas) unless changed. Setting it also raises or lowers Qt's image allocation limit to match.
// Values below 1 count as 1. Thread-safe.
int64_t PictureMaxPixels();
void SetPictureMaxPixels(int64_t Pixels);
constexpr int64_t DefaultPictureMaxPixels = 150'000'000;

// Raises EPictureError "Picture is too large" when Width x Height exceeds the cap, and
// "Picture data is corrupted" for a size that is not positive.
void CheckPictureSize(int64_t Width, int64_t Height);

// Applies the cap to Qt's readers (QImageReader's allocation limit); called by every
// reader before Qt allocates, so the first use sets it even when the cap was never changed.
void ApplyQtAllocationLimit();

// The fixed messages of the imaging layer.
namespace PictureMessages {
inline QString TooLarge() { return QStringLiteral("Picture is too large"); }
inline QString Corrupted() { return QStringLiteral("Picture data is corrupted"); }
inline QString Cancelled() { return QStringLiteral("Picture decoding was cancelled"); }
inline QString UnknownFormat() { return QStringLiteral("Unknown picture format"); }
inline QString Unsupported(const QString &Format) {
  return QStringLiteral("Unsupported picture format: %1").arg(Format);
}
// A valid file of a kind of picture no reader here decodes, and a valid file without one.
inline QString UnsupportedKind(const QString &Format) {
  return QStringLiteral("This kind of %1 picture is not supported").arg(Format);
}
inline QString NoPicture() { return QStringLiteral("The file holds no picture"); }
// The warning of a picture shown as far as its damaged or cut data decodes.
inline QString Incomplete() { return QStringLiteral("The picture is incomplete: part of its data is damaged or missing"); }
inline QString LosslessJpeg() { return QStringLiteral("lossless JPEG is not supported"); }
inline QString WriteFailed() { return QStringLiteral("Unable to write picture"); }
} // namespace PictureMessages
