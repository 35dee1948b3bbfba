// Gradient effect: palettes, directions, coverage, presets, stop lists, XML and preset
// files; the alpha-to-colour effect.

#include "effecttestkit.h"

#include "effects/effects.h"
#include "effects/gradienteffect.h"
#include "platform/core/numeric.h"

#include <QTemporaryDir>
#include <random>

namespace {

constexpr TColor32 Red = TColor32(0xFFFF0000u);
constexpr TColor32 Blue = TColor32(0xFF0000FFu);

// Setters also store their value as the last-used default for later effects of the class, so the
// defaults are reset before each test; otherwise one test's settings would leak into the next.
class GradientTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetEffectDefaults();
    RegisterGradientEffects();
  }
  // E on a W x H bitmap filled with Fill (the bitmap is its own source).
  static TBitmap32 ApplyTo(TdtpEffect &E, int W, int H, TColor32 Fill = clWhite32) {
    return AppliedToFill(E, W, H, 10, Fill);
  }
};

TEST_F(GradientTest, RegistrationDefaultsAndLastUsedValues) {
  const TEffectClassHolder *gradient = RegisteredEffect("TdtpGradientEffect");
  ASSERT_NE(gradient, nullptr);
  EXPECT_TRUE(gradient->Listed);
  EXPECT_EQ(gradient->Category, QStringLiteral("Dekor"));
  EXPECT_EQ(gradient->Order, 6);
  const TEffectClassHolder *alpha = RegisteredEffect("TdtpAlphaToColorEffect");
  ASSERT_NE(alpha, nullptr);
  // An unlisted effect is still registered and can be found by class name.
  EXPECT_FALSE(alpha->Listed);
  EXPECT_EQ(alpha->Order, 100);

  TdtpGradientEffect g;
  EXPECT_EQ(g.GetShortName(), QStringLiteral("Gradient"));
  EXPECT_EQ(g.Category(), QStringLiteral("Dekor"));
  EXPECT_EQ(g.Replace(), 3);
  EXPECT_EQ(g.Color1(), clWhite32);
  EXPECT_EQ(g.Color2(), clBlack32);
  EXPECT_EQ(g.Direction(), 0);
  EXPECT_EQ(g.PaletteMethod(), 0);
  // Construction does not build the palette; that waits for BuildPalette or Apply.
  EXPECT_FALSE(g.PaletteValid());

  g.SetColor1(Red);
  g.SetDirection(4);
  g.SetPreset(8);
  // A new object starts from the values last set on another one, here Red, direction 4 and preset
  // 8, until ResetEffectDefaults brings the factory values back.
  TdtpGradientEffect next;
  EXPECT_EQ(next.Color1(), Red);
  EXPECT_EQ(next.Direction(), 4);
  EXPECT_EQ(next.Preset(), 8);
  ResetEffectDefaults();
  EXPECT_EQ(TdtpGradientEffect().Color1(), clWhite32);
}

TEST_F(GradientTest, RegisterEffectsAddsEveryClassOfTheFamily) {
  // The fixture has already registered the gradient effects, so this call also covers registering
  // them a second time.
  RegisterEffects();
  for (const char *name : {"TdtpGradientEffect", "TdtpAlphaToColorEffect", "TdtpTextureEffect", "TdtpReflectionEffect",
                           "TdtpTransformEffect", "TdtpBevelEffect", "TdtpPencilEffect", "TdtpImageEnEffect"}) {
    const TEffectClassInfo &c = FindEffectClass(QString::fromLatin1(name));
    EXPECT_EQ(c.Name(), QLatin1String(name));
    // The created object must report the same class name it was looked up by, or the registry
    // would tie a name to the wrong class.
    EXPECT_EQ(c.Create()->ClassName(), QLatin1String(name));
  }
}

TEST_F(GradientTest, FactoryDefaultsPaintAHorizontalRampKeepingTransparency) {
  TdtpGradientEffect g;
  TBitmap32 b(8, 8);
  b.Clear(TColor32(0xFF336699u));
  b.Pixel(3, 3) = TColor32(0x80336699u); // half transparent keeps its alpha
  b.Pixel(4, 4) = clTransparent32;       // invisible: never painted
  TDeviceContext dc = ScreenContext(10);
  g.Apply(b, dc);
  // Apply built the palette by itself, without a BuildPalette call beforehand.
  EXPECT_TRUE(g.PaletteValid());
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(b.Pixel(0, y), clWhite32);
    EXPECT_EQ(b.Pixel(7, y), clBlack32);
  }
  for (int x = 1; x < 8; ++x)
    EXPECT_LT(b.Pixel(x, 0).R(), b.Pixel(x - 1, 0).R());
  // Entry k of the row table is palette[Round(k x 1023 / 7)]: for k = 2, entry 292.
  EXPECT_EQ(b.Pixel(2, 0), LerpColor32(clWhite32, clBlack32, 292 * (1.0f / 1023.0f)));
  // The pixel takes the ramp colour of column 3 but keeps its own alpha of 0x80.
  EXPECT_EQ(b.Pixel(3, 3).A(), 0x80);
  EXPECT_EQ(b.Pixel(3, 3).R(), b.Pixel(3, 0).R());
  EXPECT_EQ(b.Pixel(4, 4), clTransparent32);
}

// Each row gives a palette entry and the index in the straight ramp it must equal. Method 1
// reverses the ramp, 2 runs it up and back, and 3 runs it down and up again. For method 2, entry
// 511 takes 2 x 511 = 1022; for method 3, entry 512 takes 2 x 512 - 1023 = 1.
TEST_F(GradientTest, FillMethodsFoldThePalette) {
  TdtpGradientEffect g;
  g.SetColor1(Red);
  g.SetColor2(Blue);
  struct Row {
    int Fill;
    int Entry;
    int Built; // index into the built two-colour ramp
  } rows[] = {
      {0, 0, 0},      {0, 1023, 1023}, {1, 0, 1023},    {1, 1023, 0}, {2, 0, 0},    {2, 1023, 0},
      {2, 511, 1022}, {3, 0, 1023},    {3, 1023, 1023}, {3, 512, 1},  {7, 100, 100}}; // beyond the table: copied
  for (const Row &r : rows) {
    g.SetFillMethod(r.Fill);
    // Each build starts again from the two colours, so a fold is not applied on top of the one
    // from the previous row.
    g.BuildPalette();
    // Entries are compared exactly, so the weight is written as a float product with 1/1023;
    // another form of the same fraction could round differently.
    EXPECT_EQ(g.Palette()[size_t(r.Entry)], LerpColor32(Red, Blue, r.Built * (1.0f / 1023.0f)))
        << r.Fill << " " << r.Entry;
  }
}

TEST_F(GradientTest, DirectionsLayThePaletteOverTheBitmap) {
  TdtpGradientEffect g; // white to black
  g.SetDirection(8);
  TBitmap32 b = ApplyTo(g, 100, 50);
  // In a 100 x 50 bitmap the table reaches out to radius 50. The corner at (0, 0) is about 55.9
  // from the centre, beyond the table, and holds its last entry.
  EXPECT_EQ(b.Pixel(50, 25), clWhite32) << "the centre takes entry 0";
  for (auto [x, y] : {std::pair{0, 0}, {0, 49}, {99, 0}})
    EXPECT_EQ(b.Pixel(x, y), clBlack32) << "corners take entry 50 of 51";

  struct Row {
    int Direction;
    int X, Y;   // pixel that takes palette entry 0 (white)
    // -1 marks the two diagonal directions, where no pixel reaches the last entry; their far
    // corner is checked separately below.
    int XB, YB; // pixel that takes the last entry (black)
  } rows[] = {{0, 0, 5, 15, 5},  {1, 5, 0, 5, 15},  {2, 0, 0, -1, -1}, {3, 15, 0, -1, -1},
              {4, 0, 0, 15, 15}, {5, 15, 0, 0, 15}, {6, 0, 15, 15, 0}, {7, 15, 15, 0, 0}};
  for (const Row &r : rows) {
    g.SetDirection(r.Direction);
    TBitmap32 c = ApplyTo(g, 16, 16);
    EXPECT_EQ(c.Pixel(r.X, r.Y), clWhite32) << r.Direction;
    if (r.XB >= 0) {
      EXPECT_EQ(c.Pixel(r.XB, r.YB), clBlack32) << r.Direction;
    }
  }
  // Diagonals: the table has 2M entries and the far corner is entry 2M - 2.
  g.SetDirection(2);
  TBitmap32 d = ApplyTo(g, 16, 16);
  // With M = 16 the table has 32 entries and the far corner is entry 15 + 15 = 30. That maps to
  // palette index 30 x 1023 / 31 = 990, slightly short of black.
  EXPECT_EQ(d.Pixel(15, 15), LerpColor32(clWhite32, clBlack32, Round(30 * 1023.0 / 31) * (1.0f / 1023.0f)));
  // Both pixels have x + y = 8, so they lie on the same diagonal and share an entry.
  EXPECT_EQ(d.Pixel(3, 5), d.Pixel(5, 3));

  // Any other direction paints Color1; a one-pixel-wide horizontal table takes entry 0.
  g.SetColor1(Red);
  g.SetDirection(9);
  EXPECT_EQ(ApplyTo(g, 4, 4).Pixel(3, 3), Red);
  g.SetDirection(0);
  // With a width of 1 there is no distance to spread the ramp over (W - 1 is 0), and the column
  // must still get the first colour.
  EXPECT_EQ(ApplyTo(g, 1, 3).Pixel(0, 2), Red);
}

// Replace picks the source byte that decides coverage: 0 red, 1 green, 2 blue, 3 and 4 alpha; 5
// covers nothing. Any non-zero byte is enough, so alpha 1 paints, while transparent white under
// Replace 3 does not.
TEST_F(GradientTest, CoverageByReplaceChannel) {
  struct Row {
    uint8_t Replace;
    TColor32 Source;
    bool Painted;
  } rows[] = {{0, TColor32(0xFF800000u), true}, {0, TColor32(0xFF008080u), false}, {1, TColor32(0xFF00FF00u), true},
              {2, TColor32(0xFF0000FFu), true}, {3, TColor32(0x01000000u), true},  {3, TColor32(0x00FFFFFFu), false},
              {4, TColor32(0x40000000u), true}, {5, TColor32(0xFFFFFFFFu), false}};
  for (const Row &r : rows) {
    uint8_t c = 0, m = 0;
    TdtpReplacementEffect::PixelCoverage(r.Replace, r.Source, c, m);
    // PixelCoverage returns two factors, and a pixel counts as painted when both are non-zero.
    EXPECT_EQ(c != 0 && m != 0, r.Painted) << int(r.Replace);
  }
  uint8_t c, m;
  TdtpReplacementEffect::PixelCoverage(4, TColor32(0x40000000u), c, m);
  // The source alpha is just 0x40, yet the factor is 255: for Replace 4 the alpha decides whether
  // to paint, not how strongly.
  EXPECT_EQ(m, 255) << "Replace 4 paints at full opacity";

  // Replace 0 with a red byte of 128 blends half-way over the current pixel.
  TdtpGradientEffect g;
  // With both colours equal the whole palette is blue, so the result depends on the coverage alone
  // and not on the position.
  g.SetColor1(Blue);
  g.SetColor2(Blue);
  g.SetReplace(0);
  TBitmap32 b = ApplyTo(g, 2, 2, TColor32(0xFF800000u));
  EXPECT_NEAR(b.Pixel(1, 1).B(), 128, 1);
  // The weight is 128/255, about one half: blue rises from 0 to 128 and the old red of 128 drops
  // to 64, while alpha stays 255.
  EXPECT_NEAR(b.Pixel(1, 1).R(), 64, 1);
  EXPECT_EQ(b.Pixel(1, 1).A(), 255);
}

// Fills the whole bitmap with opaque white.
class TFillAllEffect : public TdtpEffect {
public:
  void Apply(TBitmap32 &B, TDeviceContext &) override { B.Clear(clWhite32); }
};

using GradientShapeTest = BoxEffectTest;

TEST_F(GradientShapeTest, SourceMinusOneReadsTheRenderBeforeAnyEffect) {
  RegisterGradientEffects();
  // This effect makes every pixel opaque before the gradient runs. A gradient that took its
  // coverage from the current pixels would then paint the whole bitmap; with source -1 it must
  // stay within the shape.
  Add(std::make_unique<TFillAllEffect>());
  auto g = std::make_unique<TdtpGradientEffect>();
  g->SetColor1(Blue);
  g->SetColor2(Blue);
  g->SetSource(-1);
  Add(std::move(g));
  const TBitmap32 &c = RenderCache(2);
  int blue = 0, white = 0;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      if (c.Pixel(x, y) == Blue) ++blue;
      if (c.Pixel(x, y) == clWhite32) ++white;
    }
  EXPECT_EQ(blue, 20 * 20) << "the shape's own 10 x 10 mm at 2 px/mm";
  // Each pixel is either pure blue or pure white, so the shape's edge has no blended pixels and
  // the rest keeps the first effect's fill.
  EXPECT_EQ(blue + white, c.Width() * c.Height());
}

TEST_F(GradientTest, PresetsSpectrumAndStops) {
  TdtpGradientEffect g;
  // Method 1 takes the palette from the numbered presets; SetPreset alone has no effect on the
  // entries until the next BuildPalette.
  g.SetPaletteMethod(1);
  g.SetPreset(8); // Fire
  g.BuildPalette();
  // Building overwrites the effect's own stop list, so colour stops set earlier do not survive a
  // built-in preset.
  EXPECT_EQ(g.ColorStops().Count(), 3) << "a built-in preset fills the colour stops";
  EXPECT_EQ(g.Palette()[0], TColor32::FromChannels(255, 242, 0));
  EXPECT_EQ(g.Palette()[1023], TColor32::FromChannels(79, 8, 8));
  for (int p = 0; p < GradientPresetCount; ++p) {
    g.SetPreset(p);
    g.BuildPalette();
    EXPECT_FALSE(GradientPresetName(p).isEmpty());
    EXPECT_EQ(g.Palette()[512].A(), 255) << "every preset is opaque";
  }
  // Brass alternates: bright at 0.14, dark at 0.28.
  g.SetPreset(19);
  g.BuildPalette();
  EXPECT_EQ(g.Palette()[0], TColor32::FromChannels(132, 87, 0));
  EXPECT_EQ(g.ColorStops().Count(), 8);
  EXPECT_EQ(g.ColorStops().Items(1).Color, TColor32::FromChannels(253, 166, 0));
  EXPECT_EQ(g.ColorStops().Items(7).Color, TColor32::FromChannels(253, 166, 0));

  g.SetPreset(15); // the spectrum: 380 nm at intensity 0.3 up to 779.6 nm
  g.BuildPalette();
  // The intensity passes through a power of 0.8: 255 x 0.3^0.8 is about 97.
  EXPECT_EQ(g.Palette()[0], TColor32::FromChannels(97, 0, 97));
  // The spectrum advances 400/1024 nm per entry, so entry 1023 is 380 + 1023 x 0.390625 =
  // 779.609375 nm and stops just short of 780.
  EXPECT_EQ(g.Palette()[1023], WavelengthToRGB(779.609375));
  EXPECT_EQ(g.Palette()[1023].G(), 0);
  // Wavelengths below 380 nm give black.
  EXPECT_EQ(WavelengthToRGB(379.9), TColor32::FromChannels(0, 0, 0));
  EXPECT_EQ(WavelengthToRGB(550), TColor32::FromChannels(Round(255 * std::pow(40.0 / 70, 0.8)), 255, 0));

  g.SetPreset(40); // outside the table: the two-colour ramp
  g.BuildPalette();
  EXPECT_EQ(g.Palette()[0], clWhite32);

  // Colour and opacity stops: opaque red fading to transparent blue.
  g.ColorStops().Clear();
  g.ColorStops().AddStop(Red, 0);
  g.ColorStops().AddStop(Blue, 1);
  // Alpha stops store inverted grey, so black means opaque and white means transparent.
  g.AlphaStops().AddStop(clBlack32, 0);
  g.AlphaStops().AddStop(clWhite32, 1);
  g.SetPaletteMethod(2);
  g.BuildPalette();
  EXPECT_EQ(g.Palette()[0], Red);
  // Fading out changes just the alpha; the blue bytes remain although the entry is invisible.
  EXPECT_EQ(g.Palette()[1023], TColor32(0x000000FFu));
  // Entry 512 sits at 512/1023, where the grey is about 127.6, leaving an alpha of about 127.
  EXPECT_NEAR(g.Palette()[512].A(), 127, 1);
  // Fewer than two colour stops: the two-colour ramp (then the alpha stops).
  g.ColorStops().Clear();
  g.BuildPalette();
  EXPECT_EQ(g.Palette()[0], clWhite32);
  // The alpha stops were not cleared and still apply to the fallback ramp, so its black end is
  // transparent.
  EXPECT_EQ(g.Palette()[1023], TColor32(0x00000000u));
}

// AddStop inserts by position, so the list stays sorted however it is filled. Here the result is
// 0.2, 0.5, 0.5, 0.9, and the two equal positions keep the order in which they were added.
TEST_F(GradientTest, StopListsKeepOrderAndInterpolateBetweenEnds) {
  TdtpColorStopList l;
  l.AddStop(TColor32(1), 0.5);
  l.AddStop(TColor32(2), 0.2);
  l.AddStop(TColor32(3), 0.5); // equal position: after the existing one
  l.AddStop(TColor32(4), 0.9);
  ASSERT_EQ(l.Count(), 4);
  const uint32_t order[] = {2, 1, 3, 4};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(l.Items(i).Color.ARGB, order[i]);

  // Before the first and after the last stop the end colours hold.
  TdtpColorStopList s;
  s.AddStop(Red, 0.25);
  s.AddStop(Blue, 0.75);
  TdtpGradientPalette t{};
  s.BuildColorTable(t);
  EXPECT_EQ(t[0], Red);
  // Entry 255 is at 255/1023 = 0.2493, just before the first stop at 0.25, and so is still plain
  // red. Entry 800 is at 0.782, past the last stop at 0.75.
  EXPECT_EQ(t[255], Red);
  EXPECT_EQ(t[800], Blue);
  EXPECT_EQ(t[1023], Blue);
  TdtpGradientPalette untouched{};
  TdtpColorStopList one;
  one.AddStop(Red, 0);
  // A single stop gives nothing to interpolate, so both table builders leave the table as they
  // found it, here zero-filled.
  one.BuildColorTable(untouched);
  one.BuildAlphaTable(untouched);
  EXPECT_EQ(untouched[5], TColor32(0));
}

TEST_F(GradientTest, XmlRoundTripAndNames) {
  TdtpGradientEffect g;
  g.SetColor1(TColor32(0x80123456u));
  g.SetDirection(5);
  g.SetFillMethod(3);
  g.SetReplace(1);
  auto doc = SaveEffect(g);
  TXmlNode *root = doc->Root();
  // The order of the nodes is checked as well as their names. With palette method 0 no preset,
  // stops or palette are written.
  EXPECT_EQ(ChildNames(*root),
            (QStringList{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("Source"),
                         QStringLiteral("Replace"), QStringLiteral("Color1"), QStringLiteral("Color2"),
                         QStringLiteral("Direction"), QStringLiteral("FillMethod"), QStringLiteral("PaletteMethod")}));
  EXPECT_EQ(root->ReadString(u"Color1"), QStringLiteral("$80123456"));
  EXPECT_EQ(root->ReadString(u"Direction"), QStringLiteral("FromRightTop"));
  EXPECT_EQ(root->ReadString(u"FillMethod"), QStringLiteral("Col2-Col1-Col2"));
  auto back = RoundTrip(g);
  auto *b = dynamic_cast<TdtpGradientEffect *>(back.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Color1(), g.Color1());
  EXPECT_EQ(b->Color2(), g.Color2());
  EXPECT_EQ(b->Direction(), 5);
  EXPECT_EQ(b->FillMethod(), 3);
  EXPECT_EQ(b->Replace(), 1);

  // Unknown names keep the current values; missing colours read as 0.
  TXmlNode odd(xeElement, QStringLiteral("Effect"));
  odd.WriteString(QStringLiteral("Direction"), QStringLiteral("Sideways"));
  odd.WriteString(QStringLiteral("Replace"), QStringLiteral("300"));
  TdtpGradientEffect h;
  h.SetDirection(2);
  h.LoadFromXml(&odd);
  EXPECT_EQ(h.Direction(), 2);
  // Direction keeps its value when the name is unknown, but an absent colour is overwritten with 0
  // and does not keep the default white.
  EXPECT_EQ(h.Color1(), TColor32(0));
  // 300 does not fit in a byte. Plain truncation would give 44, so the value is limited to 255
  // instead.
  EXPECT_EQ(h.Replace(), 255) << "a stored Replace beyond a byte covers nothing";
  odd.WriteInteger(QStringLiteral("PaletteMethod"), 259);
  h.LoadFromXml(&odd);
  // 259 cut to a byte would be 3, the stored palette; the reader falls back to 0.
  EXPECT_EQ(h.PaletteMethod(), 0) << "not wrapped into the stored palette";

  // Preset 1: the name and no stops.
  g.SetPaletteMethod(1);
  g.SetPreset(8);
  g.BuildPalette();
  auto pdoc = SaveEffect(g);
  EXPECT_EQ(pdoc->Root()->ReadString(u"Preset"), QStringLiteral("Fire"));
  // BuildPalette filled the stop list from the preset, but it is not written, as the name is
  // enough to restore it.
  EXPECT_EQ(pdoc->Root()->NodeByName(u"ColorStops"), nullptr);
  auto pb = RoundTrip(g);
  EXPECT_EQ(static_cast<TdtpGradientEffect *>(pb.get())->Preset(), 8);

  // Stops: attributes, document order; a missing list is left as it was.
  g.ColorStops().Clear();
  g.ColorStops().AddStop(TColor32(0xFFFF0000u), 0);
  g.ColorStops().AddStop(TColor32(0x7F0000FFu), 0.5);
  g.AlphaStops().AddStop(clBlack32, 1);
  g.SetPaletteMethod(2);
  auto sdoc = SaveEffect(g);
  TXmlNode *stop = sdoc->Root()->NodeByName(u"ColorStops")->NodeByName(u"Stop");
  ASSERT_NE(stop, nullptr);
  // Stop colours are written as signed decimal numbers: 0xFFFF0000 read as a 32-bit signed value
  // is -65536. This differs from the $ hex form used for Color1.
  EXPECT_EQ(stop->AttributeValueByName(u"Color"), QStringLiteral("-65536"));
  EXPECT_EQ(stop->AttributeValueByName(u"Position"), QStringLiteral("0"));
  auto sb = RoundTrip(g);
  auto *s = static_cast<TdtpGradientEffect *>(sb.get());
  EXPECT_TRUE(s->ColorStops() == g.ColorStops());
  EXPECT_TRUE(s->AlphaStops() == g.AlphaStops());
  // Removes the list from the saved document, so that loading it into an effect with its own alpha
  // stop shows what an absent list does.
  sdoc->Root()->NodeDelete(sdoc->Root()->NodeIndexOf(sdoc->Root()->NodeByName(u"AlphaStops")));
  TdtpGradientEffect keep;
  keep.AlphaStops().AddStop(Red, 0.3);
  keep.LoadFromXml(sdoc->Root());
  ASSERT_EQ(keep.AlphaStops().Count(), 1);
  EXPECT_EQ(keep.AlphaStops().Items(0).Color, Red);
}

TEST_F(GradientTest, StoredPaletteIsKeptExactly) {
  TdtpGradientEffect g;
  // The fixed seed gives the same palette on every run, and the random entries include arbitrary
  // alpha values.
  std::mt19937 gen(7);
  for (TColor32 &c : g.Palette())
    c = TColor32(uint32_t(gen()));
  g.SetPaletteMethod(3);
  g.SetFillMethod(1); // no effect on a stored palette
  auto doc = SaveEffect(g);
  TXmlNode *p = doc->Root()->NodeByName(u"Palette");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ElementCount(), 1024);
  // Each entry is a $ and eight upper-case hex digits; the zero padding matters for colours whose
  // alpha is below 0x10.
  EXPECT_EQ(p->FirstElement()->Value(),
            QStringLiteral("$%1").arg(g.Palette()[0].ARGB, 8, 16, QLatin1Char('0')).toUpper());
  auto back = RoundTrip(g);
  auto *b = static_cast<TdtpGradientEffect *>(back.get());
  // With palette method 3 a build must leave the loaded entries alone, including the reversal that
  // fill method 1 would otherwise apply.
  b->BuildPalette();
  EXPECT_TRUE(b->Palette() == g.Palette());

  // More than 1024 entries: only the first 1024 are read; fewer leave the rest as it was.
  p->NodeNew(QStringLiteral("C"))->SetValue(QStringLiteral("$00000000"));
  TdtpGradientEffect more;
  more.LoadFromXml(doc->Root());
  EXPECT_TRUE(more.Palette() == g.Palette());
  // Deletes from the end, so the two entries that remain are the first two of the saved palette.
  while (p->ElementCount() > 2)
    p->NodeDelete(p->NodeCount() - 1);
  TdtpGradientEffect fewer;
  fewer.Palette().fill(Red);
  fewer.LoadFromXml(doc->Root());
  EXPECT_EQ(fewer.Palette()[1], g.Palette()[1]);
  // Entries 0 and 1 came from the document; entry 2 had no node and keeps the red it was filled
  // with.
  EXPECT_EQ(fewer.Palette()[2], Red);
}

TEST_F(GradientTest, PresetFilesGoThroughTheSetters) {
  TdtpGradientEffect g;
  g.SetPaletteMethod(2);
  g.ColorStops().AddStop(Red, 0);
  g.ColorStops().AddStop(Blue, 1);
  g.SetDirection(1);
  auto doc = CreateXmlDocument(QStringLiteral("Gradient"));
  g.SavePreset(doc->Root());
  const QByteArray text = doc->WriteToString();

  // Setting up g also changed the last-used values. Resetting them here means that the direction
  // of 1 found further down can come just from loading the preset.
  ResetEffectDefaults();
  TdtpGradientEffect fresh;
  LoadGradientPresetData(text, fresh);
  EXPECT_EQ(fresh.Direction(), 1);
  EXPECT_EQ(fresh.PaletteMethod(), 2);
  EXPECT_TRUE(fresh.ColorStops() == g.ColorStops());
  EXPECT_EQ(TdtpGradientEffect().Direction(), 1) << "a loaded preset sets the last-used values";

  // A root of another name is wrapped in "Gradient": loose values become readable.
  TdtpGradientEffect loose;
  LoadGradientPresetData(QByteArray("<Color1>$FF112233</Color1><PaletteMethod>1</PaletteMethod>"
                                    "<Preset>Ocean</Preset>"),
                         loose);
  EXPECT_EQ(loose.Color1(), TColor32(0xFF112233u));
  EXPECT_EQ(loose.PaletteMethod(), 1);
  EXPECT_EQ(loose.Preset(), 6);
  // No root at all: an empty "Gradient" (colours 0).
  TdtpGradientEffect none;
  LoadGradientPresetData(QByteArray(), none);
  EXPECT_EQ(none.Color1(), TColor32(0));
  EXPECT_THROW(LoadGradientPresetFile(QStringLiteral("/nonexistent/x.vsg"), none), Exception);
  EXPECT_EQ(GradientPresetFileName(QStringLiteral("gradients/Sunset.jpg")), QStringLiteral("gradients/Sunset.vsg"));
  EXPECT_EQ(GradientPresetFileName(QStringLiteral("gradients/Sunset.jpeg")), QStringLiteral("gradients/Sunset.vsg"));
  // Just the last extension is replaced, so the dot inside the name survives.
  EXPECT_EQ(GradientPresetFileName(QStringLiteral("gradients/Sun.set.bmp")), QStringLiteral("gradients/Sun.set.vsg"));

  // A preset file on disk.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("Preset.vsg"));
  // doc still holds the preset saved above, so the file must load to the same values as the text
  // did.
  doc->SaveToFile(file);
  TdtpGradientEffect fromFile;
  LoadGradientPresetFile(file, fromFile);
  EXPECT_EQ(fromFile.Direction(), 1);
  EXPECT_TRUE(fromFile.ColorStops() == g.ColorStops());
}

// Each pixel becomes an opaque grey of 255 minus its alpha, and its own colour is ignored. Alpha
// 0x80 gives 255 - 128 = 127, and the fully transparent pixel turns white.
TEST_F(GradientTest, AlphaToColorMakesAGreyPictureOfTheAlpha) {
  TdtpAlphaToColorEffect e;
  TBitmap32 b(3, 1);
  b.Pixel(0, 0) = TColor32(0xFF123456u);
  b.Pixel(1, 0) = TColor32(0x00ABCDEFu);
  b.Pixel(2, 0) = TColor32(0x80FFFFFFu);
  TDeviceContext dc = ScreenContext(10);
  e.Apply(b, dc);
  EXPECT_EQ(b.Pixel(0, 0), clBlack32);
  EXPECT_EQ(b.Pixel(1, 0), clWhite32);
  EXPECT_EQ(b.Pixel(2, 0), TColor32::FromChannels(127, 127, 127));
  auto doc = SaveEffect(e);
  // Three child nodes, against the nine a default gradient writes.
  EXPECT_EQ(ChildNames(*doc->Root()).size(), 3);
}

} // namespace
