/*
 * Brings colours to sRGB in two independent ways. Pictures with an ICC profile go through Little
 * CMS, which rewrites their pixels in place; ApplyPictureColorProfile does so only while the
 * global switch is on, whereas ConvertPictureToSrgb ignores the switch. CIELab values go through
 * TLabToSrgb, whose constructor folds the white adaptation and the sRGB conversion into one matrix
 * for the call operator to apply per colour.
 */
#include "platform/imaging/colormanagement.h"

#include "platform/core/rowpool.h"
#include "platform/gfx/bitmap32.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include <lcms2.h>

namespace {
// Atomic, so that threads decoding pictures can read it while another sets it.
std::atomic<bool> ColorManagementOn{false};

void SilentErrors(cmsContext, cmsUInt32Number, const char *) {}

// The functions below declare the context before the profiles and transform made in it, so it is
// destroyed after them; keep that order.
struct TContextFree {
  void operator()(cmsContext C) const { cmsDeleteContext(C); }
};
using TContext = std::unique_ptr<std::remove_pointer_t<cmsContext>, TContextFree>;
struct TProfileClose {
  void operator()(void *P) const { cmsCloseProfile(cmsHPROFILE(P)); }
};
struct TTransformFree {
  void operator()(void *T) const { cmsDeleteTransform(cmsHTRANSFORM(T)); }
};

// Only this exact description counts; a differently named sRGB profile is still converted.
bool NamesSrgb(cmsContext, cmsHPROFILE Profile) {
  char name[64] = {};
  cmsGetProfileInfoASCII(Profile, cmsInfoDescription, "en", "US", name, sizeof name);
  return std::strcmp(name, "sRGB IEC61966-2.1") == 0;
}
} // namespace

void SetPictureColorManagement(bool On) { ColorManagementOn = On; }
bool PictureColorManagement() { return ColorManagementOn; }

bool ConvertPictureToSrgb(TBitmap32 &Bitmap, const QByteArray &IccProfile) {
  if (IccProfile.isEmpty() || Bitmap.Empty()) return false;
  // A context of its own: errors of damaged profiles stay silent and reach no other user.
  TContext context(cmsCreateContext(nullptr, nullptr));
  if (!context) return false;
  cmsSetLogErrorHandlerTHR(context.get(), SilentErrors);
  std::unique_ptr<void, TProfileClose> source(
      cmsOpenProfileFromMemTHR(context.get(), IccProfile.constData(), cmsUInt32Number(IccProfile.size())));
  // The transform below reads pixels as RGB, so a CMYK or grey profile has to stop here, with the
  // bitmap untouched.
  if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData || NamesSrgb(context.get(), source.get()))
    return false;
  std::unique_ptr<void, TProfileClose> srgb(cmsCreate_sRGBProfileTHR(context.get()));
  if (!srgb) return false;
  std::unique_ptr<void, TTransformFree> transform(cmsCreateTransformTHR(context.get(), source.get(), TYPE_BGRA_8,
                                                                        srgb.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                                                        cmsFLAGS_COPY_ALPHA));
  if (!transform) return false;
  // Each transform call works on its own copy of the cache, so rows convert in parallel.
  const int width = Bitmap.Width();
  TRowPool::Instance().Run(
      0, Bitmap.Height(),
      [&](int Y) {
        // Source and destination are the same row, which works because both sides have the same
        // pixel format.
        void *row = Bitmap.ScanLine(Y);
        cmsDoTransform(transform.get(), row, row, cmsUInt32Number(width));
      },
      64);
  return true;
}

void ApplyPictureColorProfile(TBitmap32 &Bitmap, const QByteArray &IccProfile) {
  // The result is dropped: when the conversion fails, the pixels stay as stored.
  if (PictureColorManagement()) ConvertPictureToSrgb(Bitmap, IccProfile);
}

QByteArray SrgbProfileBytes() {
  TContext context(cmsCreateContext(nullptr, nullptr));
  if (!context) return {};
  std::unique_ptr<void, TProfileClose> srgb(cmsCreate_sRGBProfileTHR(context.get()));
  cmsUInt32Number size = 0;
  // Without a buffer the call only reports the size needed; the second call writes the bytes.
  if (!srgb || !cmsSaveProfileToMem(srgb.get(), nullptr, &size) || size == 0) return {};
  QByteArray bytes(qsizetype(size), '\0');
  if (!cmsSaveProfileToMem(srgb.get(), bytes.data(), &size)) return {};
  return bytes;
}

TLabToSrgb::TLabToSrgb(double WhiteX, double WhiteY) {
  // Written as a negation so that NaN, which fails every comparison, also falls back to D50.
  if (!(WhiteX > 0 && WhiteY > 0 && WhiteX + WhiteY < 1)) WhiteX = D50X, WhiteY = D50Y;
  // Scales the white to Y = 1; D50 becomes about (0.964, 1, 0.825).
  FWhite[0] = WhiteX / WhiteY, FWhite[1] = 1, FWhite[2] = (1 - WhiteX - WhiteY) / WhiteY;
  static const double Bradford[3][3] = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
  static const double Inverse[3][3] = {
      {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
  static const double ToSrgb[3][3] = {
      {3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560}, {0.0556434, -0.2040259, 1.0572252}};
  const double D65[3] = {D65X / D65Y, 1, (1 - D65X - D65Y) / D65Y};
  double Cone[3], Target[3];
  // Cone and Target are the cone responses to the given white and to D65; their ratios are the
  // adaptation's scale factors.
  for (int I = 0; I < 3; ++I) {
    Cone[I] = Target[I] = 0;
    for (int K = 0; K < 3; ++K) Cone[I] += Bradford[I][K] * FWhite[K], Target[I] += Bradford[I][K] * D65[K];
  }
  // ToSrgb x Inverse x diag(Target / Cone) x Bradford
  double Adapt[3][3];
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J) {
      Adapt[I][J] = 0;
      for (int K = 0; K < 3; ++K) Adapt[I][J] += Inverse[I][K] * Target[K] / Cone[K] * Bradford[K][J];
    }
  // Multiplied out once here, so that each colour later costs a single matrix product.
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J) {
      FMatrix[I][J] = 0;
      for (int K = 0; K < 3; ++K) FMatrix[I][J] += ToSrgb[I][K] * Adapt[K][J];
    }
}

TColor32 TLabToSrgb::operator()(double L, double A, double B) const {
  // The cube and the straight line meet at 6/29, where both give (6/29)^3.
  auto Inverse = [](double T) { return T > 6.0 / 29 ? T * T * T : 3 * (6.0 / 29) * (6.0 / 29) * (T - 4.0 / 29); };
  auto Gamma = [](double V) {
    // Colours outside sRGB are cut off channel by channel.
    V = std::clamp(V, 0.0, 1.0);
    V = V <= 0.0031308 ? 12.92 * V : 1.055 * std::pow(V, 1 / 2.4) - 0.055;
    return uint8_t(std::clamp(std::lround(V * 255.0), 0L, 255L));
  };
  // With a and b at 0 the three values are equal, so XYZ is a multiple of the white and the result
  // is grey: L 100 gives white and L 50 about 119 in each channel.
  const double Fy = (L + 16) / 116, Fx = Fy + A / 500, Fz = Fy - B / 200;
  const double Xyz[3] = {FWhite[0] * Inverse(Fx), Inverse(Fy), FWhite[2] * Inverse(Fz)};
  uint8_t Out[3];
  for (int I = 0; I < 3; ++I) Out[I] = Gamma(FMatrix[I][0] * Xyz[0] + FMatrix[I][1] * Xyz[1] + FMatrix[I][2] * Xyz[2]);
  return TColor32::FromChannels(Out[0], Out[1], Out[2]);
}
