/*
 * Turns the stored settings of the colour effects into changed pixels. The table and function
 * effects pass a small lambda to ForVisiblePixels, which runs it on parallel rows, so the lambdas
 * capture copies and touch no members. The Little CMS effect works serially instead, because its
 * rows share one transform that is built on demand and one error flag. Loading writes the fields
 * directly, past the setters, so whatever is derived from them, the lookup table or the transform,
 * has to be rebuilt before the next Apply.
 */
#include "effects/coloreffects.h"

#include "effects/effectsetter.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"
#include "platform/xml/xmlnode.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

ORV_DEFINE_EFFECT_CLASS(TdtpColorLUTEffect, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpBrightContrEffect, TdtpColorLUTEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpColorFunctionEffect, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpHSLAdjustEffect, TdtpColorFunctionEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpSepiaEffect, TdtpColorFunctionEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpAccentEffect, TdtpColorFunctionEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpCmykFunctionEffect, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpCMYKEffect, TdtpCmykFunctionEffect)

namespace {

const QString KolorCategory = QStringLiteral("Kolor");

// Runs Pixel over every visible pixel of Rect that lies inside the bitmap, one row per
// worker step, inside the bitmap's update bracket and under its lock. Pixel returns the new
// colour; the alpha of the old one is put back.
template <class TPixelFn> void ForVisiblePixels(TBitmap32 &Bitmap, const TRect &Rect, TPixelFn Pixel) {
  // Rect may reach outside the bitmap: columns -5 to 120 of a bitmap 100 wide become 0 to 100.
  const TRect r{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Bitmap.Width()),
                std::min(Rect.Bottom, Bitmap.Height())};
  if (r.IsEmpty()) return;
  Bitmap.BeginUpdate();
  Bitmap.Lock();
  try {
    ParallelRows(r.Top, r.Bottom, [&](int y) {
      TColor32 *row = Bitmap.ScanLine(y);
      for (int x = r.Left; x < r.Right; ++x) {
        const TColor32 c = row[x];
        if (c.A() == 0) continue;
        // Whatever alpha Pixel returns is masked off, so the lambdas need not carry it along.
        row[x] = TColor32((c.ARGB & 0xFF000000u) | (Pixel(c).ARGB & 0x00FFFFFFu));
      }
    });
  } catch (...) {
    // Lock and update bracket are released in reverse order here too, so an exception from a row
    // leaves both balanced.
    Bitmap.Unlock();
    Bitmap.EndUpdate();
    throw;
  }
  Bitmap.Unlock();
  Bitmap.EndUpdate();
}

// A parameter read from a file may be anything; an infinite or undefined one acts as 0.
float Finite(float V) { return std::isfinite(V) ? V : 0.0f; }

// h wrapped into [0, 1] the way repeated subtraction and addition of 1 would do it (1.0
// itself stays 1.0), without looping on large values.
double WrapHue(double H) {
  if (H > 1) {
    // Examples: 1.25 gives 0.25, -0.25 gives 0.75 and -2.0 gives 0.
    H = std::fmod(H, 1.0);
    // Repeated subtraction stops at 1 since only values above 1 are reduced, but fmod turns 3.0
    // into 0, so that case is put back to 1.
    if (H == 0) H = 1;
  } else if (H < 0) {
    H = std::fmod(H, 1.0);
    // fmod keeps the sign of its first argument, so a negative remainder is lifted by one turn.
    if (H < 0) H += 1;
  }
  return H;
}

// Each effect has a Little CMS context of its own whose user data is the effect's error flag.
void CmykErrorHandler(cmsContext Context, cmsUInt32Number, const char *) {
  if (auto *flag = static_cast<bool *>(cmsGetContextUserData(Context))) *flag = true;
}

} // namespace

// ---- Lookup tables ---------------------------------------------------------------------

TdtpColorLUTEffect::TdtpColorLUTEffect() {
  // The low byte restarts at 0 for each table: entry 300 is green level 44 and holds 44.
  for (int i = 0; i < 768; ++i)
    FLut[size_t(i)] = uint8_t(i & 0xFF);
}

void TdtpColorLUTEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &) {
  // The workers read a copy of the tables.
  ForVisiblePixels(Bitmap, Bitmap.BoundsRect(), [lut = FLut](TColor32 c) {
    return TColor32::FromChannels(lut[c.R()], lut[256 + c.G()], lut[512 + c.B()]);
  });
}

TdtpBrightContrEffect::TdtpBrightContrEffect() {
  FBrightness = BrightContrEffectDefaults().Brightness;
  FContrast = BrightContrEffectDefaults().Contrast;
  SetCategory(KolorCategory);
  SetOrder(1);
  // Must follow the two assignments above: the base constructor left identity tables, and this
  // replaces them with the values just taken.
  Prepare();
}

void TdtpBrightContrEffect::SetBrightness(float Value) {
  SetStored(*this, FBrightness, Value, &BrightContrEffectDefaults().Brightness);
}

void TdtpBrightContrEffect::SetContrast(float Value) {
  SetStored(*this, FContrast, Value, &BrightContrEffectDefaults().Contrast);
}

void TdtpBrightContrEffect::Prepare() {
  const long double contrast = FContrast, brightness = FBrightness;
  for (int i = 0; i < 256; ++i) {
    // Contrast turns around level 127. With contrast 1.5 and brightness 10, level 127 becomes 137,
    // level 200 gives 246.5 and is rounded to the even 246, and level 20 gives -23.5 and is
    // clamped to 0.
    const long double v = (i - 127) * contrast + 127 + brightness;
    // NaN (from a damaged file) gives level 0 through Round's guard.
    const uint8_t level = uint8_t(std::clamp(Round(double(std::nearbyint(v))), 0, 255));
    FLut[size_t(i)] = FLut[size_t(256 + i)] = FLut[size_t(512 + i)] = level;
  }
}

void TdtpBrightContrEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  // The table still holds the old levels after this; they change only when Prepare runs. The
  // fallbacks are 0 and not the constructor's values, and contrast 0 with brightness 0 makes every
  // level 127.
  FBrightness = float(Node->ReadFloat(u"Brightness", 0));
  FContrast = float(Node->ReadFloat(u"Contrast", 0));
}

void TdtpBrightContrEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteFloat(QStringLiteral("Brightness"), FBrightness);
  Node->WriteFloat(QStringLiteral("Contrast"), FContrast);
}

// ---- Colour functions ------------------------------------------------------------------

void TdtpColorFunctionEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &) { ApplyToRect(Bitmap, Bitmap.BoundsRect()); }

void TdtpColorFunctionEffect::ApplyToRect(TBitmap32 &, const TRect &) {}

TdtpHSLAdjustEffect::TdtpHSLAdjustEffect() {
  const TdtpHSLAdjustEffectDefaults &d = HSLAdjustEffectDefaults();
  FHue = d.Hue;
  FLightness = d.Lightness;
  FSaturation = d.Saturation;
  SetCategory(KolorCategory);
  SetOrder(2);
}

void TdtpHSLAdjustEffect::SetHue(float Value) { SetStored(*this, FHue, Value, &HSLAdjustEffectDefaults().Hue); }

void TdtpHSLAdjustEffect::SetLightness(float Value) {
  SetStored(*this, FLightness, Value, &HSLAdjustEffectDefaults().Lightness);
}

void TdtpHSLAdjustEffect::SetSaturation(float Value) {
  SetStored(*this, FSaturation, Value, &HSLAdjustEffectDefaults().Saturation);
}

void TdtpHSLAdjustEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  FHue = float(Node->ReadFloat(u"Hue", 0));
  FSaturation = float(Node->ReadFloat(u"Saturation", 0));
  FLightness = float(Node->ReadFloat(u"Lightness", 0));
}

void TdtpHSLAdjustEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteFloat(QStringLiteral("Hue"), FHue);
  Node->WriteFloat(QStringLiteral("Saturation"), FSaturation);
  Node->WriteFloat(QStringLiteral("Lightness"), FLightness);
}

void TdtpHSLAdjustEffect::ApplyToRect(TBitmap32 &Bitmap, const TRect &Rect) {
  // Checked once, before the workers start: an infinite hue shift would come out of fmod as NaN
  // for every pixel.
  const float dh = Finite(FHue), ds = Finite(FSaturation), dl = Finite(FLightness);
  ForVisiblePixels(Bitmap, Rect, [dh, ds, dl](TColor32 c) {
    float h, s, l;
    Color32ToHSL(c, h, s, l);
    // Hue is a fraction of a turn here: 0.9 shifted by 0.2 wraps to 0.1, whereas saturation 0.8
    // raised by 0.5 stops at 1.
    const float hue = float(WrapHue(double(h + dh)));
    return HSLToColor32(hue, std::clamp(s + ds, 0.0f, 1.0f), std::clamp(l + dl, 0.0f, 1.0f));
  });
}

TdtpSepiaEffect::TdtpSepiaEffect() {
  FDepth = SepiaEffectDefaults().Depth;
  SetCategory(KolorCategory);
  SetOrder(3);
}

void TdtpSepiaEffect::SetDepth(int32_t Value) { SetStored(*this, FDepth, Value, &SepiaEffectDefaults().Depth); }

void TdtpSepiaEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (Node) FDepth = Node->ReadInteger(u"Depth", 0);
}

void TdtpSepiaEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (Node) Node->WriteInteger(QStringLiteral("Depth"), FDepth);
}

void TdtpSepiaEffect::ApplyToRect(TBitmap32 &Bitmap, const TRect &Rect) {
  // In 64 bits, so that a depth from a damaged file cannot overflow; a negative depth
  // darkens and is clamped at 0.
  const int64_t depth = FDepth;
  ForVisiblePixels(Bitmap, Rect, [depth](TColor32 c) {
    // The weights add up to 256, so g stays within 0 to 255 and blue needs no clamp. Pixel (100,
    // 150, 200) gives 36400 >> 8 = 142; depth 20 then makes it (182, 162, 142).
    const int64_t g = (61 * c.R() + 174 * c.G() + 21 * c.B()) >> 8;
    return TColor32::FromChannels(uint8_t(std::clamp<int64_t>(g + 2 * depth, 0, 255)),
                                  uint8_t(std::clamp<int64_t>(g + depth, 0, 255)), uint8_t(g));
  });
}

TdtpAccentEffect::TdtpAccentEffect() {
  FSelColor = AccentEffectDefaults().SelColor;
  FRange = AccentEffectDefaults().Range;
  SetCategory(KolorCategory);
  SetOrder(17);
}

void TdtpAccentEffect::SetRange(float Value) { SetStored(*this, FRange, Value, &AccentEffectDefaults().Range); }

void TdtpAccentEffect::SetSelColor(TColor32 Value) {
  SetStored(*this, FSelColor, Value, &AccentEffectDefaults().SelColor);
}

void TdtpAccentEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  FSelColor = TColor32(Node->ReadColor(u"SelColor", TColor(0)).Value);
  FRange = float(Node->ReadFloat(u"Range", 0));
}

void TdtpAccentEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  // The ARGB bits go into TColor as they are, and loading wraps them back the same way; converting
  // on one side only would swap red and blue.
  Node->WriteColor(QStringLiteral("SelColor"), TColor(FSelColor.ARGB));
  Node->WriteFloat(QStringLiteral("Range"), FRange);
}

void TdtpAccentEffect::ApplyToRect(TBitmap32 &Bitmap, const TRect &Rect) {
  float selHue, s, v;
  Color32ToHSV(FSelColor, selHue, s, v);
  const double range = Finite(FRange);
  // Hues are in degrees here. Adding 360 keeps the lower end positive before the modulus: hue 10
  // with range 60 gives 10 - 30 + 360 = 340, and the upper end is 40.
  const float lo = float(FloatMod(selHue - range / 2 + 360, 360));
  const float hi = float(FloatMod(selHue + range / 2, 360));
  ForVisiblePixels(Bitmap, Rect, [lo, hi](TColor32 c) {
    float h, sat, val;
    Color32ToHSV(c, h, sat, val);
    // With lo above hi the window crosses 0, so for ends 340 and 40 the grey hues are those from
    // 40 to 340. With hue 120 and range 60 the ends are 90 and 150, and grey is everything up to
    // 90 or from 150 on.
    const bool grey = lo >= hi ? (hi <= h && h <= lo) : (h <= lo || h >= hi);
    // At saturation 0 the hue has no influence, so it does not matter that h is in degrees while
    // HSL hues run from 0 to 1.
    return grey ? HSLToColor32(h, 0, val) : c;
  });
}

// ---- CMYK ------------------------------------------------------------------------------

void TdtpCmykFunctionEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &) {
  // Kept serial because an override may change members on the way, as TdtpCMYKEffect does when its
  // first row builds the transform.
  for (int y = 0; y < Bitmap.Height(); ++y)
    ApplyToRow(Bitmap, y);
}

void TdtpCmykFunctionEffect::ApplyToRow(TBitmap32 &, int) {}

// Intent 0 is the perceptual intent of Little CMS. Both profile paths start empty, so a new effect
// leaves the pixels as they are.
TdtpCMYKEffect::TdtpCMYKEffect() : FIntentProfile("0") {
  SetCategory(QStringLiteral("Hidden"));
  SetOrder(100);
}

TdtpCMYKEffect::~TdtpCMYKEffect() {
  // The transform was created in the context, so it has to go first.
  DropTransform();
  if (FContext) cmsDeleteContext(cmsContext(FContext));
}

// The context survives and is used again by the next CreateTransform.
void TdtpCMYKEffect::DropTransform() {
  if (FTransform) cmsDeleteTransform(cmsHTRANSFORM(FTransform));
  FTransform = nullptr;
  FError = false;
}

void TdtpCMYKEffect::CreateTransform() {
  FError = false;
  if (!FContext) {
    // The context keeps the address of FError, so it must not outlive this object; the destructor
    // deletes it.
    FContext = cmsCreateContext(nullptr, &FError);
    if (FContext) cmsSetLogErrorHandlerTHR(cmsContext(FContext), CmykErrorHandler);
  }
  const cmsContext context = cmsContext(FContext);
  // The profile texts are checked before the intent is converted: an effect that names no
  // profile (its intent then usually empty as well) renders unchanged instead of failing.
  if (FSrcProfile.isEmpty() || FDestProfile.isEmpty() || FIntentProfile.isEmpty()) return;
  // Without this flag cmsCreateProofingTransformTHR ignores the proof profile and builds a plain
  // transform.
  cmsUInt32Number flags = cmsFLAGS_SOFTPROOFING;
  if (FBlackComp) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
  // Converted before any profile is opened, so an exception for a text that is no number leaks no
  // handle and leaves the previous transform in place.
  const cmsUInt32Number intent = cmsUInt32Number(TextToInt(QString::fromUtf8(FIntentProfile)));
  if (FTransform) {
    cmsDeleteTransform(cmsHTRANSFORM(FTransform));
    FTransform = nullptr;
  }
  cmsHTRANSFORM t = nullptr;
  if (!context) {
    FError = true;
    return;
  }
  // Proofing reads and writes in the source profile's space and passes through the destination
  // profile in between, so the picture shows how that device would render it.
  if (FProofing) {
    cmsHPROFILE in = cmsOpenProfileFromFileTHR(context, FSrcProfile.constData(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFileTHR(context, FSrcProfile.constData(), "r");
    cmsHPROFILE proof = cmsOpenProfileFromFileTHR(context, FDestProfile.constData(), "r");
    if (in && out && proof)
      t = cmsCreateProofingTransformTHR(context, in, TYPE_BGRA_8, out, TYPE_BGRA_8, proof, intent, 0, flags);
    // A finished transform no longer needs its profiles; closing each one that opened also covers
    // the case where another failed.
    for (cmsHPROFILE p : {in, out, proof})
      if (p) cmsCloseProfile(p);
  } else {
    cmsHPROFILE in = cmsOpenProfileFromFileTHR(context, FSrcProfile.constData(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFileTHR(context, FDestProfile.constData(), "r");
    if (in && out) t = cmsCreateTransformTHR(context, in, TYPE_BGRA_8, out, TYPE_BGRA_8, intent, flags);
    for (cmsHPROFILE p : {in, out})
      if (p) cmsCloseProfile(p);
  }
  // A failure not reported through the handler still leaves no transform.
  if (!t) FError = true;
  // The handler may have reported an error although a transform came back; it is dropped, so a set
  // flag and a transform never leave this method together.
  if (FError && t) {
    cmsDeleteTransform(t);
    t = nullptr;
  }
  FTransform = t;
}

void TdtpCMYKEffect::ApplyToRow(TBitmap32 &Bitmap, int Row) {
  // After a failed build the remaining rows stop here instead of opening the profile files again;
  // DropTransform clears the flag and allows another try.
  if (FError) return;
  if (!FTransform) CreateTransform();
  if (FSrcProfile.isEmpty() || FDestProfile.isEmpty() || FIntentProfile.isEmpty() || !FTransform) return;
  if (Row < 0 || Row >= Bitmap.Height()) return;
  TColor32 *row = Bitmap.ScanLine(Row);
  // Input and output are the same row. Little CMS skips the alpha byte as an extra channel unless
  // told to copy it, so it keeps its value.
  cmsDoTransform(cmsHTRANSFORM(FTransform), row, row, cmsUInt32Number(Bitmap.Width()));
}

void TdtpCMYKEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  // The assignments below bypass Store, so the old transform has to be dropped by hand.
  DropTransform();
  FSrcProfile = Node->ReadString(u"srcprofile").toUtf8();
  FDestProfile = Node->ReadString(u"destprofile").toUtf8();
  FIntentProfile = Node->ReadString(u"intentprofile").toUtf8();
  // An intent that is no number reads as the default one, so that the shape still renders.
  if (!FIntentProfile.isEmpty()) try {
      // Called only to see whether it throws; CreateTransform converts the text again. An empty
      // text stays empty and turns the effect off.
      TextToInt(QString::fromUtf8(FIntentProfile));
    } catch (const EConvertError &) {
      FIntentProfile = "0";
    }
  FBlackComp = Node->ReadBool(u"blackcomp", false);
  FProofing = Node->ReadBool(u"Proofing", true);
}

void TdtpCMYKEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteString(QStringLiteral("srcprofile"), QString::fromUtf8(FSrcProfile));
  Node->WriteString(QStringLiteral("destprofile"), QString::fromUtf8(FDestProfile));
  Node->WriteString(QStringLiteral("intentprofile"), QString::fromUtf8(FIntentProfile));
  Node->WriteBool(QStringLiteral("blackcomp"), FBlackComp);
  Node->WriteBool(QStringLiteral("Proofing"), FProofing);
}

// ---- Automatic levels ------------------------------------------------------------------

void BuildLevelsHistogram(const TBitmap32 &Bitmap, std::array<uint32_t, 256> &Bins) {
  Bins.fill(0);
  const TColor32 *p = Bitmap.Bits();
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i) {
    // The weights add up to 256, so the shift below brings the bins back to pixel counts: 1000
    // pixels of grey 90 put 256000 into bin 90, which becomes 1000. Fractions are cut off per bin.
    // Alpha is not looked at.
    Bins[p[i].B()] += 21;
    Bins[p[i].G()] += 174;
    Bins[p[i].R()] += 61;
  }
  for (uint32_t &b : Bins)
    b >>= 8;
}

void ComputeAutoLevels(const std::array<uint32_t, 256> &Bins, float &Brightness, float &Contrast) {
  double total = 0;
  for (uint32_t b : Bins)
    total += b;
  // s is the running sum, c the sum up to the last filled bin and e that bin's index. An empty
  // histogram leaves low at 0 and high at 255, which yields contrast 0.966 and brightness of about
  // 0.02.
  double low = 0, high = 255, s = 0, c = 0;
  int e = 0;
  const double lowMark = 0.02 * total, highMark = 0.98 * total;
  for (int i = 0; i < 256; ++i) {
    s += Bins[size_t(i)];
    // Skips empty bins, which also keeps s - c from being zero in the divisions below.
    if (s <= c) continue;
    // Interpolates between the last filled bin and this one. With 500 pixels at 50 and 500 at 200
    // the marks are 20 and 980: low = 20 * 50 / 500 = 2 and high = 50 + 480 * 150 / 500 = 194.
    if (s >= lowMark && c <= lowMark) low = e + (lowMark - c) * (i - e) / (s - c);
    if (s >= highMark && c <= highMark) high = e + (highMark - c) * (i - e) / (s - c);
    e = i;
    c = s;
  }
  // Happens when everything lies in bin 0, for instance; the contrast below would divide by zero.
  if (high == low) {
    Brightness = 0;
    Contrast = 1;
    return;
  }
  // Each target keeps 15 % of the measured point's distance from its ideal. For the points 2 and
  // 194 the targets are about 0.018 and 0.947, giving contrast 1.23 and brightness 31.9.
  const double highTarget = 0.98 + 0.15 * (high / 255 - 0.98);
  const double lowTarget = 0.02 + 0.15 * (low / 255 - 0.02);
  Contrast = float((highTarget - lowTarget) * 255 / (high - low));
  // Solves the formula of Prepare for the brightness that puts high on its target; the contrast
  // then puts low on its own.
  Brightness = float(255 * highTarget - ((high - 127) * double(Contrast) + 127));
}

void ApplyAutoLevels(TdtpEffectShape *Shape) {
  if (!Shape) return;
  // The old corrections go before rendering, otherwise the histogram would measure the picture as
  // already corrected.
  while (TdtpEffect *e = Shape->FindEffect(TdtpBrightContrEffect::StaticClass()))
    Shape->RemoveEffect(e);
  std::array<uint32_t, 256> bins{};
  std::unique_ptr<TBitmap32> render = Shape->RenderToBitmap(
      Round(2.0 * Shape->DocWidth()), Round(2.0 * Shape->DocHeight()), TDeviceType::dtTransparent, 0);
  if (render) BuildLevelsHistogram(*render, bins);
  render.reset();
  float brightness = 0, contrast = 1;
  ComputeAutoLevels(bins, brightness, contrast);
  auto effect = std::make_unique<TdtpBrightContrEffect>();
  // A new effect starts with the last-used values, so both are set; the setters in turn make these
  // results the last-used ones.
  effect->SetBrightness(brightness);
  effect->SetContrast(contrast);
  Shape->InsertEffect(0, std::move(effect));
}

void RegisterColorEffects() {
  // Category and order repeat what the constructors of the four Kolor effects set, so change them
  // in both places.
  RegisterEffectClass(TdtpBrightContrEffect::StaticClass(), true, KolorCategory, 1);
  RegisterEffectClass(TdtpHSLAdjustEffect::StaticClass(), true, KolorCategory, 2);
  RegisterEffectClass(TdtpSepiaEffect::StaticClass(), true, KolorCategory, 3);
  RegisterEffectClass(TdtpAccentEffect::StaticClass(), true, KolorCategory, 17);
  RegisterEffectClass(TdtpCMYKEffect::StaticClass(), false, QStringLiteral("none"), 100);
}
