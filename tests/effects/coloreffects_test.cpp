// Colour effects: registration, defaults and XML, the per-pixel rules, 1 against N workers,
// CMYK proofing through Little CMS, and the automatic levels command.

#include "effecttestkit.h"

#include "effects/coloreffects.h"
#include "effects/effects.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/core/exception.h"
#include "platform/core/numeric.h"

#include <QTemporaryDir>
#include <lcms2.h>
#include <numeric>

namespace {

class ColorEffectTest : public PaintEffectTest {
protected:
  // A fully saturated colour of medium lightness. H is a fraction of the colour circle, so 0.5 is
  // cyan.
  static TColor32 FromHue(float H) { return HSLToColor32(H, 1.0f, 0.5f); }
};

TEST_F(ColorEffectTest, RegistrationNamesAndCategories) {
  struct Row {
    const TEffectClassInfo &Class;
    bool Listed;
    // What the registry holds. InstanceCategory below is what a created effect answers, and for
    // CMYK the two differ: none against Hidden.
    const char *Category;
    int Order;
    const char *ShortName;
    const char *InstanceCategory;
  } rows[] = {
      {TdtpBrightContrEffect::StaticClass(), true, "Kolor", 1, "Brightness/Contrast", "Kolor"},
      {TdtpHSLAdjustEffect::StaticClass(), true, "Kolor", 2, "HSL Adjustment", "Kolor"},
      {TdtpSepiaEffect::StaticClass(), true, "Kolor", 3, "Sepia", "Kolor"},
      {TdtpAccentEffect::StaticClass(), true, "Kolor", 17, "Color Accent", "Kolor"},
      {TdtpCMYKEffect::StaticClass(), false, "none", 100, "CMYK", "Hidden"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.ShortName);
    const auto &reg = EffectRegistry();
    auto it =
        std::find_if(reg.begin(), reg.end(), [&](const TEffectClassHolder &h) { return h.EffectClass == &r.Class; });
    ASSERT_NE(it, reg.end());
    EXPECT_EQ(it->Listed, r.Listed);
    EXPECT_EQ(it->Category, QLatin1String(r.Category));
    EXPECT_EQ(it->Order, r.Order);
    // Comparing addresses shows that the lookup returns the same class object and not an equal
    // one. It must work for the unlisted CMYK class too.
    EXPECT_EQ(&FindEffectClass(r.Class.Name()), &r.Class);
    auto e = r.Class.Create();
    EXPECT_EQ(e->GetShortName(), QLatin1String(r.ShortName));
    EXPECT_EQ(e->Category(), QLatin1String(r.InstanceCategory));
    EXPECT_TRUE(e->Enabled());
    EXPECT_EQ(e->Source(), -2);
  }
}

TEST_F(ColorEffectTest, StartUpRegistrationListsTheFamiliesInOrder) {
  RegisterEffects();
  QStringList names;
  GetEffectClassNames(&names);
  const char *order[] = {"TdtpBrightContrEffect", "TdtpHSLAdjustEffect",    "TdtpSepiaEffect",
                         "TdtpBlurEffect",        "TdtpWhiteBalanceEffect", "TdtpNoiseEffect",
                         "TdtpMotionBlurEffect",  "TdtpSharpenEffect",      "TdtpAccentEffect"};
  // Starting at -1 makes a missing name fail as well, since indexOf returns -1 and that is not
  // greater. Only the relative order is checked, so other effects may stand between these.
  qsizetype last = -1;
  for (const char *n : order) {
    const qsizetype i = names.indexOf(QLatin1String(n));
    EXPECT_GT(i, last) << n;
    last = i;
  }
  EXPECT_FALSE(names.contains(QStringLiteral("TdtpCMYKEffect")));
  EXPECT_FALSE(names.contains(QStringLiteral("TdtpTransparentEffect")));
  // An unlisted class is absent from the names but can still be found by its class name.
  EXPECT_EQ(FindEffectClass(QStringLiteral("TdtpTransparentEffect")).Name(), QStringLiteral("TdtpTransparentEffect"));
}

TEST_F(ColorEffectTest, XmlOrderAndRoundTrip) {
  TdtpBrightContrEffect bc;
  bc.SetBrightness(12.5f);
  bc.SetContrast(0.75f);
  TdtpHSLAdjustEffect hsl;
  hsl.SetHue(0.25f);
  hsl.SetSaturation(-0.5f);
  hsl.SetLightness(0.125f);
  TdtpSepiaEffect sepia;
  sepia.SetDepth(77);
  TdtpAccentEffect accent;
  accent.SetSelColor(TColor32(0xFF12AB34u));
  accent.SetRange(33.5f);
  TdtpCMYKEffect cmyk;
  // The path holds a two-byte UTF-8 letter, to show that bytes outside ASCII survive the XML. The
  // hex escape ends at the s; a letter from a to f there would be read as part of it.
  cmyk.SetSrcProfile(QByteArray("/p/\xc5\x82src.icc"));
  cmyk.SetDestProfile("dst.icc");
  cmyk.SetIntentProfile("3");
  cmyk.SetBlackComp(true);
  cmyk.SetProofing(false);
  // New effects are enabled, so false shows that the stored value is really read back.
  cmyk.SetEnabled(false);

  const QStringList base{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("Source")};
  struct Row {
    TdtpEffect &E;
    QStringList Names;
  } rows[] = {
      {bc, base + QStringList{QStringLiteral("Brightness"), QStringLiteral("Contrast")}},
      {hsl, base + QStringList{QStringLiteral("Hue"), QStringLiteral("Saturation"), QStringLiteral("Lightness")}},
      {sepia, base + QStringList{QStringLiteral("Depth")}},
      {accent, base + QStringList{QStringLiteral("SelColor"), QStringLiteral("Range")}},
      {cmyk,
       base + QStringList{QStringLiteral("srcprofile"), QStringLiteral("destprofile"), QStringLiteral("intentprofile"),
                          QStringLiteral("blackcomp"), QStringLiteral("Proofing")}},
  };
  for (Row &r : rows) {
    SCOPED_TRACE(r.E.ClassName().toStdString());
    EXPECT_EQ(EffectXmlNames(r.E), r.Names);
    auto copy = RoundTrip(r.E);
    EXPECT_EQ(EffectXml(*copy), EffectXml(r.E));
  }
  EXPECT_TRUE(EffectXml(accent).contains("<SelColor>$FF12AB34</SelColor>"));
  EXPECT_TRUE(EffectXml(bc).contains("<Brightness>12.5</Brightness>"));
  auto c = RoundTrip(cmyk);
  EXPECT_EQ(static_cast<TdtpCMYKEffect &>(*c).SrcProfile(), cmyk.SrcProfile());
  auto b = RoundTrip(bc);
  // The table is not among the XML values, so loading has to compute it again. Here entry 100 is
  // (100 - 127) x 0.75 + 127 + 12.5 = 119.25, stored as 119, where a fresh effect's table would
  // hold 100.
  EXPECT_EQ(static_cast<TdtpBrightContrEffect &>(*b).Lut()[100], bc.Lut()[100]) << "table rebuilt after loading";
}

TEST_F(ColorEffectTest, MissingValuesReadAsTheirDefaults) {
  auto doc = CreateXmlDocument(QStringLiteral("Effect"));
  TdtpBrightContrEffect bc;
  bc.LoadFromXml(doc->Root());
  // A missing value does not fall back to the start value of a new effect: contrast reads as 0 and
  // not 1, and Enabled as false and not true.
  EXPECT_EQ(bc.Contrast(), 0.0f);
  EXPECT_FALSE(bc.Enabled());
  TdtpCMYKEffect cmyk;
  cmyk.LoadFromXml(doc->Root());
  // Proofing is the exception among the flags: when it is missing it reads as true.
  EXPECT_TRUE(cmyk.Proofing());
  EXPECT_FALSE(cmyk.BlackComp());
  EXPECT_TRUE(cmyk.IntentProfile().isEmpty());
  TdtpAccentEffect accent;
  accent.LoadFromXml(doc->Root());
  EXPECT_EQ(accent.SelColor(), TColor32(0));
  EXPECT_EQ(accent.Range(), 0.0f);
}

TEST_F(ColorEffectTest, NewEffectsStartWithTheLastValuesSet) {
  EXPECT_EQ(TdtpBrightContrEffect().Contrast(), 1.0f);
  EXPECT_EQ(TdtpSepiaEffect().Depth(), 35);
  EXPECT_EQ(TdtpAccentEffect().SelColor(), TColor32(0xFF0000FFu));
  EXPECT_EQ(TdtpAccentEffect().Range(), 50.0f);
  EXPECT_EQ(TdtpCMYKEffect().IntentProfile(), QByteArray("0"));
  EXPECT_TRUE(TdtpCMYKEffect().Proofing());
  {
    // The effects are gone at the end of this block, so the values checked after it can only come
    // from what their setters stored for the class.
    TdtpBrightContrEffect bc;
    bc.SetBrightness(-20);
    TdtpHSLAdjustEffect hsl;
    hsl.SetLightness(0.3f);
    TdtpSepiaEffect sepia;
    sepia.SetDepth(9);
    TdtpAccentEffect accent;
    accent.SetRange(10);
  }
  EXPECT_EQ(TdtpBrightContrEffect().Brightness(), -20.0f);
  EXPECT_EQ(TdtpHSLAdjustEffect().Lightness(), 0.3f);
  EXPECT_EQ(TdtpSepiaEffect().Depth(), 9);
  EXPECT_EQ(TdtpAccentEffect().Range(), 10.0f);
  ResetEffectDefaults();
  EXPECT_EQ(TdtpBrightContrEffect().Brightness(), 0.0f);
  EXPECT_EQ(TdtpSepiaEffect().Depth(), 35);
}

TEST_F(ColorEffectTest, SettersUpdateTheShapeWithoutUndo) {
  auto *bc = Add<TdtpBrightContrEffect>();
  // Taken after Add, so that only the changes made by the setters below are counted.
  const int changes = Doc.ShapeChanges;
  bc->SetBrightness(40);
  bc->SetBrightness(40); // unchanged: nothing
  EXPECT_TRUE(Doc.Undos.empty());
  EXPECT_EQ(Doc.ShapeChanges, changes + 1);
  // With contrast 1, level 0 maps to 0 + 40. Seeing it here shows that the setter also rebuilt the
  // table.
  EXPECT_EQ(bc->Lut()[0], 40) << "Update ran Prepare";
  bc->SetEnabled(false);
  ASSERT_EQ(Doc.Undos.size(), 1u) << "the framework's Enabled still records";
}

TEST_F(ColorEffectTest, BrightnessContrastTable) {
  TdtpBrightContrEffect bc;
  // The start values, contrast 1 and brightness 0, give the identity: (i - 127) x 1 + 127 + 0 = i.
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(bc.Lut()[size_t(i)], i);
  // A contrast of 0 draws every level to the pivot 127, so the whole table holds one value, 127
  // plus the brightness.
  bc.SetContrast(0);
  bc.SetBrightness(10.5f); // 137.5 rounds to even
  for (int i = 0; i < 768; ++i)
    ASSERT_EQ(bc.Lut()[size_t(i)], 138);
  // Contrast is still 0 here, so the result is 127 - 300 = -173, limited to 0.
  bc.SetBrightness(-300);
  EXPECT_EQ(bc.Lut()[200], 0);
  bc.SetContrast(1);
  bc.SetBrightness(200);
  EXPECT_EQ(bc.Lut()[0], 200);
  // 54 + 200 = 254 is the last level below the limit; from 55 on the sum is 255 or more and stays
  // at 255.
  EXPECT_EQ(bc.Lut()[54], 254);
  for (int i = 55; i < 256; ++i)
    ASSERT_EQ(bc.Lut()[size_t(i)], 255);
  bc.SetContrast(0.5f);
  bc.SetBrightness(0);
  EXPECT_EQ(bc.Lut()[0], 64) << "63.5 rounds to even";
  // (255 - 127) x 0.5 + 127 = 191. The pivot is 127 and not 127.5, so the two ends do not move by
  // the same amount.
  EXPECT_EQ(bc.Lut()[255], 191);
  // Alpha 0 keeps all four bytes; alpha 1 is processed and keeps alpha 1.
  EXPECT_EQ(AppliedToPixel(bc, TColor32(0x00000000u)), TColor32(0x00000000u));
  EXPECT_EQ(AppliedToPixel(bc, TColor32(0x00FFFFFFu)), TColor32(0x00FFFFFFu));
  // Uses the half-contrast table from above: 255 becomes 191, which is BF, and 0 becomes 64, which
  // is 40 in hex.
  EXPECT_EQ(AppliedToPixel(bc, TColor32(0x01FF0000u)), TColor32(0x01BF4040u));
}

TEST_F(ColorEffectTest, HslAdjustment) {
  TdtpHSLAdjustEffect hsl;
  hsl.SetHue(0.5f);
  // Half a turn takes red, hue 0, to cyan.
  EXPECT_EQ(AppliedToPixel(hsl, TColor32(0xFFFF0000u)), TColor32(0xFF00FFFFu));
  hsl.SetHue(-0.25f);
  float h, s, l;
  Color32ToHSL(AppliedToPixel(hsl, FromHue(0.1f)), h, s, l);
  // 0.1 - 0.25 = -0.15 wraps round to 0.85. The tolerance allows for the channels being rounded to
  // 8 bits.
  EXPECT_NEAR(h, 0.85f, 0.003f);
  hsl.SetHue(0);
  hsl.SetSaturation(-1);
  // Without saturation only the lightness remains: the channels are 200, 50 and 20, so the grey is
  // (200 + 20) / 2 = 110, with alpha kept.
  const TColor32 c(0x80C83214u);
  Color32ToHSL(c, h, s, l);
  const uint8_t grey = uint8_t(Round(255 * l));
  EXPECT_EQ(AppliedToPixel(hsl, c), TColor32::FromChannels(grey, grey, grey, 0x80));
  EXPECT_EQ(AppliedToPixel(hsl, TColor32(0x0012FF34u)), TColor32(0x0012FF34u));
  // Huge shifts from a damaged file end; infinite ones act as no shift.
  hsl.SetSaturation(0);
  // Subtracting 1 from a float of 1e30 does not change it, so bringing the hue into range by
  // repeated steps would never finish. The call has to return; its colour is not checked.
  hsl.SetHue(1e30f);
  (void)AppliedToPixel(hsl, TColor32(0xFFFF8000u));
  hsl.SetHue(INFINITY);
  EXPECT_EQ(AppliedToPixel(hsl, TColor32(0xFFFF0000u)), TColor32(0xFFFF0000u));
}

TEST_F(ColorEffectTest, Sepia) {
  TdtpSepiaEffect sepia;
  sepia.SetDepth(0);
  const TColor32 c(0xFF6496C8u); // 100, 150, 200
  // The weights 61, 174 and 21 add up to 256, so the shift by 8 is the division. Here 36400 >> 8 =
  // 142.
  const int g = (61 * 100 + 174 * 150 + 21 * 200) >> 8;
  EXPECT_EQ(AppliedToPixel(sepia, c), TColor32::FromChannels(uint8_t(g), uint8_t(g), uint8_t(g)));
  sepia.SetDepth(20);
  // The depth is added twice to red and once to green, while blue keeps the grey: 182, 162, 142.
  EXPECT_EQ(AppliedToPixel(sepia, c), TColor32::FromChannels(uint8_t(g + 40), uint8_t(g + 20), uint8_t(g)));
  sepia.SetDepth(255);
  // Black at the greatest depth: red would be 510 and is limited to 255, green is 255 and blue
  // stays 0. The low alpha of 2 is kept.
  const TColor32 r = AppliedToPixel(sepia, TColor32(0x02000000u));
  EXPECT_EQ(r, TColor32(0x02FFFF00u));
}

TEST_F(ColorEffectTest, AccentKeepsOnlyTheHueWindow) {
  const TColor32 red(0xFFFF0000u), green(0xFF00FF00u), blue(0xFF0000FFu), cyan(0xFF00FFFFu), yellow(0xFFFFFF00u);
  struct Row {
    TColor32 Sel;
    // The full width of the window in degrees, half on each side of the selected hue. Red with 50
    // keeps hues within 25 degrees either way, so 340 is kept across the wrap at 360.
    float Range;
    TColor32 Pixel;
    bool Kept;
  } rows[] = {
      {red, 50, TColor32(0xFFFF2B00u), true},                   // hue 10
      {red, 50, TColor32(0xFFFF0055u), true},                   // hue 340
      {red, 50, yellow, false},                                 // hue 60
      {red, 50, cyan, false},                                   // hue 180
      {cyan, 50, cyan, true},                                   // window 155..205
      {cyan, 50, green, false},                                 //
      {cyan, 50, blue, false},                                  //
      {green, 120, yellow, false},                              // window 60..180: the ends are excluded
      {green, 120, cyan, false},                                //
      {green, 120, TColor32(0x80208020u), true},                // a darker green keeps its colour and alpha
      {TColor32(0xFF808080u), 50, TColor32(0xFFFF2B00u), true}, // a grey selects hue 0
      {green, 120, TColor32(0x40C80000u), false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Pixel.ARGB);
    TdtpAccentEffect accent;
    accent.SetSelColor(r.Sel);
    accent.SetRange(r.Range);
    const TColor32 out = AppliedToPixel(accent, r.Pixel);
    // A pixel outside the window turns into a grey of its largest channel, not of its brightness:
    // 0x40C80000 becomes 0x40C8C8C8.
    const uint8_t v = std::max({r.Pixel.R(), r.Pixel.G(), r.Pixel.B()});
    EXPECT_EQ(out, r.Kept ? r.Pixel : TColor32::FromChannels(v, v, v, r.Pixel.A()));
  }
}

TEST_F(ColorEffectTest, OneAndManyWorkersGiveTheSameResult) {
  TdtpBrightContrEffect bc;
  bc.SetBrightness(-17);
  bc.SetContrast(1.3f);
  TdtpHSLAdjustEffect hsl;
  hsl.SetHue(0.3f);
  hsl.SetSaturation(0.2f);
  hsl.SetLightness(-0.1f);
  TdtpSepiaEffect sepia;
  TdtpAccentEffect accent;
  TdtpEffect *effects[] = {&bc, &hsl, &sepia, &accent};
  // Four seeds, so each effect is tried on four different random pictures.
  for (uint32_t start = 1; start <= 4; ++start)
    for (TdtpEffect *e : effects) {
      SCOPED_TRACE(e->ClassName().toStdString());
      const TBitmap32 src = RandomBitmap(37, 23, start);
      TBitmap32 one = src, many = src;
      TDeviceContext dc = ScreenContext(5);
      // The worker count belongs to the shared pool, not to the effect, so it is set just before
      // each Apply.
      TRowPool::Instance().SetWorkerCount(1);
      e->Apply(one, dc);
      TRowPool::Instance().SetWorkerCount(5);
      e->Apply(many, dc);
      ASSERT_TRUE(SameBits(one, many));
      // The plain rule per pixel: alpha 0 untouched, alpha always kept.
      for (size_t i = 0; i < src.CellCount(); ++i) {
        if (src.Bits()[i].A() == 0) {
          ASSERT_EQ(one.Bits()[i], src.Bits()[i]);
        }
        ASSERT_EQ(one.Bits()[i].A(), src.Bits()[i].A());
      }
      if (e == &bc)
        for (size_t i = 0; i < src.CellCount(); ++i) {
          const TColor32 s = src.Bits()[i];
          // Transparent pixels keep their colour instead of going through the table; they were
          // compared in the loop above.
          if (s.A() == 0) continue;
          const auto &t = bc.Lut();
          ASSERT_EQ(one.Bits()[i], TColor32::FromChannels(t[s.R()], t[s.G()], t[s.B()], s.A()));
        }
    }
}

TEST_F(ColorEffectTest, ApplyToRectStaysInsideTheRectAndTheBitmap) {
  TdtpSepiaEffect sepia;
  TBitmap32 b(6, 6);
  // Sepia changes this blue in any case, since its grey is (21 x 255) >> 8 = 20, so a pixel that
  // still has the old colour was not touched.
  b.Clear(TColor32(0xFF0000FFu));
  // Clipped to the bitmap, the rectangle leaves columns 0 and 1 of rows 4 and 5, four pixels.
  sepia.ApplyToRect(b, TRect{-3, 4, 2, 99});
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(b.Pixel(x, y) == TColor32(0xFF0000FFu), !(y >= 4 && x < 2)) << x << "," << y;
}

// An sRGB profile written to a file, for the CMYK effect.
class CmykTest : public ColorEffectTest {
protected:
  // The base fixture is set up first. A fatal failure here keeps the test body from running, so
  // the tests can rely on the profile file being there.
  void SetUp() override {
    ColorEffectTest::SetUp();
    ASSERT_TRUE(Dir.isValid());
    Srgb = (Dir.path() + QStringLiteral("/srgb.icc")).toUtf8();
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(p, Srgb.constData()));
    cmsCloseProfile(p);
  }
  // The directory and the profile in it are deleted together with the fixture, after each test.
  QTemporaryDir Dir;
  QByteArray Srgb;
};

TEST_F(CmykTest, ProofingThroughTheSameProfileKeepsPixelsAndAlpha) {
  for (bool proofing : {true, false}) {
    TdtpCMYKEffect cmyk;
    cmyk.SetSrcProfile(Srgb);
    cmyk.SetDestProfile(Srgb);
    cmyk.SetProofing(proofing);
    const TBitmap32 src = RandomBitmap(9, 4, 7);
    TBitmap32 b = src;
    TDeviceContext dc = ScreenContext(5);
    cmyk.Apply(b, dc);
    EXPECT_TRUE(cmyk.HasTransform());
    EXPECT_FALSE(cmyk.ErrorFlag());
    for (size_t i = 0; i < src.CellCount(); ++i) {
      ASSERT_EQ(b.Bits()[i].A(), src.Bits()[i].A());
      // Converting to a profile and back rounds the channels, so a difference of up to 2 is
      // accepted even though both profiles are the same.
      ASSERT_TRUE(NearColor(b.Bits()[i], src.Bits()[i], 2)) << i;
    }
  }
}

TEST_F(CmykTest, MissingProfilesLeaveTheBitmapUnchanged) {
  const TBitmap32 src = RandomBitmap(5, 3, 3);
  TDeviceContext dc = ScreenContext(5);
  {
    // A profile that is not set means there is nothing to convert, which is not an error: no
    // transform and no flag.
    TdtpCMYKEffect cmyk; // no destination profile
    cmyk.SetSrcProfile(Srgb);
    TBitmap32 b = src;
    cmyk.Apply(b, dc);
    EXPECT_TRUE(SameBits(b, src));
    EXPECT_FALSE(cmyk.ErrorFlag());
    EXPECT_FALSE(cmyk.HasTransform());
  }
  {
    TdtpCMYKEffect cmyk; // an empty intent, as loaded from an effect without one
    cmyk.SetSrcProfile(Srgb);
    cmyk.SetDestProfile(Srgb);
    cmyk.SetIntentProfile(QByteArray());
    TBitmap32 b = src;
    EXPECT_NO_THROW(cmyk.Apply(b, dc));
    EXPECT_TRUE(SameBits(b, src));
  }
  TdtpCMYKEffect broken;
  broken.SetSrcProfile(Srgb);
  // Here a path is set but no such file exists. The bitmap again stays as it is, but this time the
  // flag is raised.
  broken.SetDestProfile((Dir.path() + QStringLiteral("/none.icc")).toUtf8());
  TBitmap32 b = src;
  broken.Apply(b, dc);
  EXPECT_TRUE(SameBits(b, src));
  EXPECT_TRUE(broken.ErrorFlag());
  EXPECT_FALSE(broken.HasTransform());
  // The flag is the effect's own: another effect converts as before.
  TdtpCMYKEffect good;
  good.SetSrcProfile(Srgb);
  good.SetDestProfile(Srgb);
  good.Apply(b, dc);
  EXPECT_TRUE(good.HasTransform());
  EXPECT_FALSE(good.ErrorFlag());
  EXPECT_TRUE(broken.ErrorFlag());
  // A changed profile drops the stale transform and the flag: the next render builds anew.
  broken.SetDestProfile(Srgb);
  EXPECT_FALSE(broken.ErrorFlag());
  broken.Apply(b, dc);
  EXPECT_TRUE(broken.HasTransform());
  // Proofing is part of how the transform is built, so changing it drops the transform just as a
  // changed profile does.
  good.SetProofing(false);
  EXPECT_FALSE(good.HasTransform());
}

TEST_F(CmykTest, AnIntentThatIsNoNumberRaises) {
  TdtpCMYKEffect cmyk;
  cmyk.SetSrcProfile(Srgb);
  cmyk.SetDestProfile(Srgb);
  // The setter keeps the text as given; the failure comes when Apply turns it into a number. Text
  // loaded from a file is handled differently, as the next test shows.
  cmyk.SetIntentProfile("perceptual");
  TBitmap32 b(2, 2);
  TDeviceContext dc = ScreenContext(5);
  EXPECT_THROW(cmyk.Apply(b, dc), EConvertError);
}

// Read from a file, an intent that is no number is the default intent: the shape converts and
// renders instead of failing; numbers and an empty intent stay as written.
TEST_F(CmykTest, AnIntentFromAFileThatIsNoNumberReadsAsTheDefault) {
  const struct {
    const char *Stored, *Read;
  } cases[] = {{"perceptual", "0"}, {"1.5", "0"}, {"$", "0"}, {"2", "2"}, {"", ""}};
  // Stored is what the file holds and Read what the loaded effect returns. 1.5 is not a whole
  // number and $ is a hex prefix without digits, so both read as 0.
  const TBitmap32 src = RandomBitmap(4, 3, 7);
  for (const auto &c : cases) {
    auto doc = CreateXmlDocument(QStringLiteral("Effect"));
    doc->Root()->WriteString(QStringLiteral("ClassName"), QStringLiteral("TdtpCMYKEffect"));
    doc->Root()->WriteString(QStringLiteral("srcprofile"), QString::fromUtf8(Srgb));
    doc->Root()->WriteString(QStringLiteral("destprofile"), QString::fromUtf8(Srgb));
    doc->Root()->WriteString(QStringLiteral("intentprofile"), QString::fromLatin1(c.Stored));
    // Written out because a missing Proofing element reads as true.
    doc->Root()->WriteBool(QStringLiteral("Proofing"), false);
    auto e = LoadEffectXml(doc->WriteToString());
    auto &cmyk = static_cast<TdtpCMYKEffect &>(*e);
    EXPECT_EQ(cmyk.IntentProfile(), QByteArray(c.Read)) << c.Stored;
    TBitmap32 b = src;
    TDeviceContext dc = ScreenContext(5);
    EXPECT_NO_THROW(cmyk.Apply(b, dc)) << c.Stored;
    EXPECT_FALSE(cmyk.ErrorFlag()) << c.Stored;
  }
}

TEST(AutoLevels, HistogramAndLevels) {
  TBitmap32 white(4, 5);
  white.Clear(TColor32(0xFFFFFFFFu));
  std::array<uint32_t, 256> bins{};
  BuildLevelsHistogram(white, bins);
  EXPECT_EQ(bins[255], 20u);
  EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), 0u), 20u);
  // Start values that are wrong on purpose, so the checks fail if the outputs are not written.
  float b = 9, c = 9;
  ComputeAutoLevels(bins, b, c);
  // By the interpolation used further down, an all-white histogram rises from 0 to 255, which puts
  // the 2 % and 98 % points at 5.1 and 249.9. Those are already the target levels, so nothing
  // changes.
  EXPECT_NEAR(b, 0, 1e-4);
  EXPECT_NEAR(c, 1, 1e-6);

  TBitmap32 black(3, 3);
  black.Clear(TColor32(0xFF000000u));
  // The array still holds the 20 white pixels, so the function has to clear it before counting;
  // otherwise the histogram would show a spread.
  BuildLevelsHistogram(black, bins);
  ComputeAutoLevels(bins, b, c);
  EXPECT_EQ(b, 0.0f) << "no spread: the identity";
  EXPECT_EQ(c, 1.0f);

  // Levels 0 and 200 in equal parts: the 2 % point is interpolated in bin 0's rise and the
  // 98 % point in bin 200's.
  bins.fill(0);
  bins[0] = 50;
  bins[200] = 50;
  ComputeAutoLevels(bins, b, c);
  // Half of the pixels are at 0, so the 98 % point lies 48 / 50 of the way from 0 to 200, at 192.
  // The 2 % point is 0.
  const double low = 2.0 / 50 * 0, high = 0 + (98.0 - 50) * 200 / 50;
  // The targets 0.98 and 0.02 move 15 % of the way towards the measured points, to about 0.946 and
  // 0.017.
  const double ht = 0.98 + 0.15 * (high / 255 - 0.98), lt = 0.02 + 0.15 * (low / 255 - 0.02);
  // The contrast stretches the measured span onto the target span: 236.88 / 192 is about 1.234.
  const float ec = float((ht - lt) * 255 / (high - low));
  EXPECT_FLOAT_EQ(c, ec);
  // The table formula solved for brightness, so that level 192 lands on 255 x 0.946 = 241.2; this
  // gives about 34.
  EXPECT_NEAR(b, 255 * ht - ((high - 127) * ec + 127), 1e-4);
}

TEST_F(ColorEffectTest, AutoLevelsReplacesTheBrightnessContrastEffects) {
  Shape->Fill = TColor32(0xFFFFFFFFu);
  // The edge is made white like the fill, so that no other colour enters the histogram.
  Shape->SetBHandleEdgeColor(TColor(0x00FFFFFFu));
  Add<TdtpSepiaEffect>();
  auto *first = Add<TdtpBrightContrEffect>();
  first->SetBrightness(-100);
  Add<TdtpBrightContrEffect>()->SetContrast(0.2f);
  // Adding the effects is not part of the command, so its undo count has to start from an empty
  // list.
  Doc.Undos.clear();
  ApplyAutoLevels(Shape);
  ASSERT_EQ(Shape->EffectCount(), 2);
  // The new effect goes in front of the sepia, which moves to index 1.
  auto *bc = dynamic_cast<TdtpBrightContrEffect *>(Shape->GetEffects(0));
  ASSERT_NE(bc, nullptr);
  EXPECT_NE(dynamic_cast<TdtpSepiaEffect *>(Shape->GetEffects(1)), nullptr);
  // White gives the identity, as in the histogram test. The old effects would have darkened the
  // picture, so this also shows that they did not influence the measurement.
  EXPECT_NEAR(bc->Brightness(), 0, 1e-3);
  EXPECT_NEAR(bc->Contrast(), 1, 1e-5);
  EXPECT_EQ(Doc.Undos.size(), 3u) << "two removals and the insertion";
  EXPECT_EQ(TdtpBrightContrEffect().Contrast(), bc->Contrast()) << "set through the setters";
  // Without a shape the command has to return quietly.
  ApplyAutoLevels(nullptr);
}

} // namespace
