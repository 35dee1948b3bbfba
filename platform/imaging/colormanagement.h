#pragma once
// Colour management of pictures that carry an ICC profile: when it is switched on (once, for
// the whole program), the readers convert such pictures to sRGB while decoding, through
// Little CMS. It starts switched off: pixels are then taken as stored.

#include <QByteArray>

class TBitmap32;

void SetPictureColorManagement(bool On);
bool PictureColorManagement();

// Converts Bitmap (pixels not premultiplied, alpha kept) from the RGB colour space the profile
// describes to sRGB with the perceptual intent. Nothing happens for an empty, unreadable or
// non-RGB profile, or one that names itself sRGB; false then.
bool ConvertPictureToSrgb(TBitmap32 &Bitmap, const QByteArray &IccProfile);

// The bytes of an sRGB ICC profile (Little CMS's built-in one); empty when it cannot be made.
QByteArray SrgbProfileBytes();

// ConvertPictureToSrgb when colour management is on; the readers call it after decoding.
void ApplyPictureColorProfile(TBitmap32 &Bitmap, const QByteArray &IccProfile);
