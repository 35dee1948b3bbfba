#pragma once
// Colour management of pictures that carry an ICC profile: when it is switched on (once, for
// the whole program), the readers convert such pictures to sRGB while decoding, through
// Little CMS. It starts switched off: pixels are then taken as stored.

#include <QByteArray>

#include "platform/gfx/types.h"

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

// CIELab colours relative to a white of the chromaticity (x, y) as sRGB: the white is carried
// to sRGB's D65 by the Bradford transform, so that neutral greys stay neutral. D50 (0.3457,
// 0.3585) is the white of CIELab where a file names none.
class TLabToSrgb {
public:
  static constexpr double D50X = 0.3457, D50Y = 0.3585, D65X = 0.3127, D65Y = 0.3290;
  TLabToSrgb(double WhiteX, double WhiteY);
  // L 0..100, a and b about -128..127.
  TColor32 operator()(double L, double A, double B) const;

private:
  double FWhite[3];
  double FMatrix[3][3]; // XYZ relative to the white to linear sRGB
};
