#include "platform/imaging/colormanagement.h"

#include "platform/core/rowpool.h"
#include "platform/gfx/bitmap32.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>

#include <lcms2.h>

namespace {
std::atomic<bool> ColorManagementOn{false};

void SilentErrors(cmsContext, cmsUInt32Number, const char *) {}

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
        void *row = Bitmap.ScanLine(Y);
        cmsDoTransform(transform.get(), row, row, cmsUInt32Number(width));
      },
      64);
  return true;
}

void ApplyPictureColorProfile(TBitmap32 &Bitmap, const QByteArray &IccProfile) {
  if (PictureColorManagement()) ConvertPictureToSrgb(Bitmap, IccProfile);
}

QByteArray SrgbProfileBytes() {
  TContext context(cmsCreateContext(nullptr, nullptr));
  if (!context) return {};
  std::unique_ptr<void, TProfileClose> srgb(cmsCreate_sRGBProfileTHR(context.get()));
  cmsUInt32Number size = 0;
  if (!srgb || !cmsSaveProfileToMem(srgb.get(), nullptr, &size) || size == 0) return {};
  QByteArray bytes(qsizetype(size), '\0');
  if (!cmsSaveProfileToMem(srgb.get(), bytes.data(), &size)) return {};
  return bytes;
}
