#pragma once
// An ICC profile for tests of colour management: RGB, with sRGB's green as its red primary and
// sRGB's red as its green one, so that a conversion through it swaps the two.

#include <QByteArray>

#include <lcms2.h>

// The profile's bytes, described as Description, of the given device class.
inline QByteArray SwapRedGreenProfile(const char *Description,
                                      cmsProfileClassSignature Class = cmsSigDisplayClass) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries{{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve *curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsSetDeviceClass(p, Class);
  cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", Description);
  cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  QByteArray bytes(qsizetype(size), '\0');
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  cmsFreeToneCurve(curve);
  return bytes;
}
