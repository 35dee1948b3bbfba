#pragma once
// EXIF orientation: reading the tag and turning a decoded picture upright.

#include <cstddef>
#include <cstdint>

class TBitmap32;

// The orientation tag (0x0112) of IFD0 in the payload of a JPEG APP1 segment ("Exif\0\0"
// followed by a TIFF structure); 1 when the payload holds none or is malformed. Every
// offset is checked against Size. Results are 1..8.
int ReadExifOrientation(const uint8_t *Payload, size_t Size);

// True for the orientations 5..8, whose upright picture has width and height swapped.
inline bool OrientationSwapsSides(int Orientation) { return Orientation >= 5 && Orientation <= 8; }

// Turns a bitmap stored with the given orientation upright (1 and unknown values leave it).
void ApplyOrientation(TBitmap32 &Bitmap, int Orientation);
