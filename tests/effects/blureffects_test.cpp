// Blur, motion blur, sharpen, white balance and noise: registration, XML, last-used values,
// undo, margins, and their pixels (the fast blur against a plain reference, scale
// independence, 1 against N workers).

#include "effecttestkit.h"

#include "effects/blureffects.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/core/exception.h"
#include "platform/core/numeric.h"
#include "platform/gfx/blurs.h"
#include "platform/imaging/iefilters.h"

#include <cmath>

namespace {

constexpr float RefDpm = 13.6333332f;

class BlurEffectTest : public PaintEffectTest {};

// One box pass computed plainly: every pixel is the rounded mean of the 2 r + 1 pixels
// around it, indexes clamped into the rectangle; rows first, then columns.
void ReferenceBoxPass(TBitmap32 &B, const TRect &R, int Radius) {
  auto pass = [&](bool Rows) {
    // The pass writes into B while later pixels still need their neighbours' old values, so it
    // reads from a copy. The column pass takes a new copy and so starts from the finished rows.
    const TBitmap32 src(B);
    for (int y = R.Top; y < R.Bottom; ++y)
      for (int x = R.Left; x < R.Right; ++x) {
        uint32_t s[4] = {0, 0, 0, 0};
        for (int k = -Radius; k <= Radius; ++k) {
          // Clamping repeats the edge pixel: with R.Left = 0, x = 0 and a radius of 2 the samples
          // are 0, 0, 0, 1, 2. The divisor therefore stays 2 r + 1 at the edges too.
          const int xx = Rows ? std::clamp(x + k, R.Left, R.Right - 1) : x;
          const int yy = Rows ? y : std::clamp(y + k, R.Top, R.Bottom - 1);
          const uint32_t c = src.Pixel(xx, yy).ARGB;
          for (int j = 0; j < 4; ++j)
            s[j] += (c >> (8 * j)) & 0xFF;
        }
        uint32_t v = 0;
        // Adding w / 2 before dividing rounds to nearest: a sum of 5 over 3 pixels gives (5 + 1) /
        // 3 = 2. As w is odd there are no ties, and a mean cannot exceed 255, so no channel spills
        // into the next one.
        const uint32_t w = uint32_t(2 * Radius + 1);
        for (int j = 0; j < 4; ++j)
          v |= ((s[j] + w / 2) / w) << (8 * j);
        B.Pixel(x, y) = TColor32(v);
      }
  };
  // The order matters for a bit-exact comparison: each pass rounds to whole levels, so columns
  // before rows could give slightly different pixels.
  pass(true);
  pass(false);
}

void ReferenceGaussian(TBitmap32 &B, float Radius) {
  // Written as a negation so that NaN returns here as well as a radius below 1.
  if (!(Radius >= 1)) return;
  const double r = std::min(double(Radius), 256.0);
  // The divisor is about 3.329. A radius of 10 gives b = 3 and three passes of radius 3; a radius
  // of 2.599 gives b = 1, which is under 2, so the loop below makes Round(2.599) = 3 passes of
  // radius 1 instead.
  const int b = Round(r / std::sqrt(-2 * std::log(1.0 / 255)));
  for (int i = 0, n = b >= 2 ? 3 : Round(r); i < n; ++i)
    ReferenceBoxPass(B, B.ClipRect(), b >= 2 ? b : 1);
}

// Sums one 8-bit channel over the whole bitmap, ignoring the clip rectangle; a Shift of 24 picks
// alpha.
uint64_t ChannelTotal(const TBitmap32 &B, int Shift) {
  uint64_t t = 0;
  for (size_t i = 0; i < B.CellCount(); ++i)
    t += (B.Bits()[i].ARGB >> Shift) & 0xFF;
  return t;
}

TEST_F(BlurEffectTest, RegistrationAndInstanceCategories) {
  struct Row {
    const TEffectClassInfo &Class;
    int Order;
    const char *Category;
    // The value of the instance's Order(), which is separate from the registry's Order above: the
    // blur is registered with 9 but answers 13.
    int Number;
  } rows[] = {
      {TdtpBlurEffect::StaticClass(), 9, "Efekt", 13},     {TdtpWhiteBalanceEffect::StaticClass(), 10, "Kolor", 4},
      {TdtpNoiseEffect::StaticClass(), 11, "Efekt", 10},   {TdtpMotionBlurEffect::StaticClass(), 13, "Efekt", 15},
      {TdtpSharpenEffect::StaticClass(), 14, "Efekt", 14},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Class.ClassName);
    const auto &reg = EffectRegistry();
    auto it =
        std::find_if(reg.begin(), reg.end(), [&](const TEffectClassHolder &h) { return h.EffectClass == &r.Class; });
    ASSERT_NE(it, reg.end());
    EXPECT_TRUE(it->Listed);
    // The registry puts all five under this category, even the white balance, whose instance
    // reports Kolor. Row::Category is therefore compared with the instance only.
    EXPECT_EQ(it->Category, QStringLiteral("Efekt"));
    EXPECT_EQ(it->Order, r.Order);
    auto e = r.Class.Create();
    EXPECT_EQ(e->Category(), QLatin1String(r.Category));
    EXPECT_EQ(e->Order(), r.Number);
  }
  EXPECT_EQ(TdtpMotionBlurEffect().GetShortName(), QStringLiteral("MotionBlur"));
}

TEST_F(BlurEffectTest, XmlOrderRoundTripAndMissingValues) {
  TdtpBlurEffect blur;
  blur.SetBlur(-7);
  TdtpMotionBlurEffect motion;
  motion.SetBlur(9);
  motion.SetAzimuth(-60);
  motion.SetAzimuthK(30);
  TdtpSharpenEffect sharpen;
  sharpen.SetSharpen(11);
  TdtpWhiteBalanceEffect wb;
  wb.SetBlur(1);
  wb.SetColor(TColor(0x00326496u));
  TdtpNoiseEffect noise;
  noise.SetTypeNoise(1);
  noise.SetAmount(40);
  // These three elements come first for every class, which is why the loop over missing values
  // further down starts at index 3.
  const QStringList base{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("Source")};
  struct Row {
    TdtpEffect &E;
    QStringList Names;
  } rows[] = {
      {blur, base + QStringList{QStringLiteral("Blur")}},
      {motion, base + QStringList{QStringLiteral("Blur"), QStringLiteral("Azimuth"), QStringLiteral("AzimuthK")}},
      {sharpen, base + QStringList{QStringLiteral("Sharpen")}},
      {wb, base + QStringList{QStringLiteral("Blur"), QStringLiteral("Color")}},
      {noise, base + QStringList{QStringLiteral("TypeNoise"), QStringLiteral("Amount")}},
  };
  auto empty = CreateXmlDocument(QStringLiteral("Effect"));
  for (Row &r : rows) {
    SCOPED_TRACE(r.E.ClassName().toStdString());
    EXPECT_EQ(EffectXmlNames(r.E), r.Names);
    auto copy = RoundTrip(r.E);
    // Comparing the written text covers all stored values at once, without a getter call for each
    // class.
    EXPECT_EQ(EffectXml(*copy), EffectXml(r.E));
    // Every missing value reads as 0.
    auto blank = r.E.GetClass().Create();
    blank->LoadFromXml(empty->Root());
    const QString text = QString::fromUtf8(EffectXml(*blank));
    // Numbers are written as 0 but a colour as $ and eight hex digits, so either form counts as
    // zero.
    for (int i = 3; i < r.Names.size(); ++i)
      EXPECT_TRUE(text.contains(QStringLiteral("<%1>0</%1>").arg(r.Names[i])) ||
                  text.contains(QStringLiteral("<%1>$00000000</%1>").arg(r.Names[i])))
          << text.toStdString();
  }
  EXPECT_TRUE(EffectXml(noise).contains("<TypeNoise>1</TypeNoise>"));
  EXPECT_TRUE(EffectXml(wb).contains("<Color>$00326496</Color>"));
  EXPECT_EQ(static_cast<TdtpNoiseEffect &>(*RoundTrip(noise)).TypeNoise(), 1);
}

// A sharpen amount read from a file keeps to the editor's range: a negative one would blur.
TEST_F(BlurEffectTest, SharpenFromAFileKeepsToItsRange) {
  const struct {
    int Stored, Read;
  } cases[] = {{-40, 0}, {-1, 0}, {0, 0}, {7, 7}, {20, 20}, {21, 20}, {1000000, 20}};
  for (const auto &c : cases) {
    auto doc = CreateXmlDocument(QStringLiteral("Effect"));
    doc->Root()->WriteString(QStringLiteral("ClassName"), QStringLiteral("TdtpSharpenEffect"));
    // The amount goes straight into the XML, so the limit has to come from loading and not from
    // the setter.
    doc->Root()->WriteInteger(QStringLiteral("Sharpen"), c.Stored);
    EXPECT_EQ(static_cast<TdtpSharpenEffect &>(*LoadEffectXml(doc->WriteToString())).Sharpen(), c.Read) << c.Stored;
  }
}

TEST_F(BlurEffectTest, NewEffectsStartWithTheLastValuesSet) {
  // The start values have to be read before this test calls a setter, because a setter replaces
  // the value that the next new effect of its class begins with.
  EXPECT_EQ(TdtpBlurEffect().Blur(), 3);
  EXPECT_EQ(TdtpMotionBlurEffect().Blur(), 5);
  EXPECT_EQ(TdtpMotionBlurEffect().AzimuthK(), 90);
  EXPECT_EQ(TdtpSharpenEffect().Sharpen(), 3);
  EXPECT_EQ(TdtpWhiteBalanceEffect().Color(), TColor(0x00FFFFFFu));
  EXPECT_EQ(TdtpNoiseEffect().Amount(), 100);
  auto *m = Add<TdtpMotionBlurEffect>();
  m->SetBlur(12);
  EXPECT_EQ(TdtpMotionBlurEffect().Blur(), 12);
  // Loading does not touch the cells.
  TdtpMotionBlurEffect loaded;
  // The element is empty, so the loaded effect's own blur becomes 0, yet the next new effect must
  // still start with 12.
  auto doc = CreateXmlDocument(QStringLiteral("Effect"));
  loaded.LoadFromXml(doc->Root());
  EXPECT_EQ(TdtpMotionBlurEffect().Blur(), 12);
  ResetEffectDefaults();
  EXPECT_EQ(TdtpMotionBlurEffect().Blur(), 5);
}

TEST_F(BlurEffectTest, SettersRecordUndoByPropertyName) {
  auto *s = Add<TdtpSharpenEffect>();
  s->SetSharpen(8);
  // Setting the value it already has must add no second undo record, hence the count of 1 below.
  s->SetSharpen(8);
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Kind, ckEffectProperty);
  EXPECT_TRUE(Doc.Undos[0]->Name.endsWith(QStringLiteral("Sharpen")));
  // The record holds the value from before the change, as text.
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("3"));
  Doc.Undo(Root);
  EXPECT_EQ(s->Sharpen(), 3);
  Doc.Redo(Root);
  EXPECT_EQ(s->Sharpen(), 8);
  EXPECT_THROW(s->SetPropertyByName(QStringLiteral("Sharpen"), QStringLiteral("eight")), EConvertError);
  EXPECT_EQ(s->Sharpen(), 8);

  auto *wb = Add<TdtpWhiteBalanceEffect>();
  wb->SetColor(TColor(0x80000005u));
  // This count of 1, and the 2 at the end of the test, need Add to leave the undo list empty: the
  // sharpen change was recorded before this effect was added.
  ASSERT_EQ(Doc.Undos.size(), 1u);
  // The undo text of a colour is decimal: 16777215 is 0x00FFFFFF, the start colour.
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("16777215"));
  wb->SetColor(TColor(0x00010203u));
  Doc.Undo(Root);
  // A colour with its top bit set has to survive the trip through the undo text unchanged.
  EXPECT_EQ(wb->Color(), TColor(0x80000005u));
  Doc.Undo(Root);
  EXPECT_EQ(wb->Color(), TColor(0x00FFFFFFu));

  // Each class accepts its own names and passes the framework's on.
  auto *m = Add<TdtpMotionBlurEffect>();
  m->SetPropertyByName(QStringLiteral("Azimuth"), QStringLiteral("45"));
  m->SetPropertyByName(QStringLiteral("AzimuthK"), QStringLiteral("-45"));
  m->SetPropertyByName(QStringLiteral("Blur"), QStringLiteral("2"));
  m->SetPropertyByName(QStringLiteral("Source"), QStringLiteral("-1"));
  EXPECT_EQ(m->Azimuth(), 45);
  EXPECT_EQ(m->AzimuthK(), -45);
  EXPECT_EQ(m->Blur(), 2);
  EXPECT_EQ(m->Source(), -1);
  auto *n = Add<TdtpNoiseEffect>();
  n->SetPropertyByName(QStringLiteral("TypeNoise"), QStringLiteral("1"));
  n->SetPropertyByName(QStringLiteral("Amount"), QStringLiteral("7"));
  EXPECT_EQ(n->TypeNoise(), 1);
  EXPECT_EQ(n->Amount(), 7);
  EXPECT_EQ(Doc.Undos.size(), 2u);
}

TEST_F(BlurEffectTest, OnlyTheBlurWidensTheMargins) {
  float l = 1, t = 2, r = 3, b = 4;
  TdtpBlurEffect blur;
  // A blur of 4 adds 6 to a side: left goes from 1 to 7 and bottom from 4 to 10. Top and right are
  // compared at the end, as 8 and 9, after the calls that must add nothing.
  blur.SetBlur(4);
  blur.AdjustMargins(l, t, r, b);
  EXPECT_EQ(l, 7);
  EXPECT_EQ(b, 10);
  // A negative blur leaves the margins alone; it must not shrink them.
  blur.SetBlur(-2);
  blur.AdjustMargins(l, t, r, b);
  EXPECT_EQ(l, 7);
  TdtpSharpenEffect().AdjustMargins(l, t, r, b);
  TdtpMotionBlurEffect().AdjustMargins(l, t, r, b);
  EXPECT_EQ(t, 8);
  EXPECT_EQ(r, 9);
}

TEST_F(BlurEffectTest, FastBlurMatchesThePlainReference) {
  std::mt19937 gen(5);
  for (int round = 0; round < 24; ++round) {
    const int w = 1 + int(gen() % 40), h = 1 + int(gen() % 30);
    TBitmap32 fast = RandomBitmap(w, h, uint32_t(round));
    // Every third round blurs inside a random clip rectangle that is at least one pixel wide and
    // high. Worker counts repeat every four rounds, so the 24 rounds pair each count with clipped
    // and unclipped bitmaps.
    if (round % 3 == 1) {
      const int x0 = int(gen() % uint32_t(w)), y0 = int(gen() % uint32_t(h));
      fast.SetClipRect(TRect{x0, y0, x0 + 1 + int(gen() % uint32_t(w - x0)), y0 + 1 + int(gen() % uint32_t(h - y0))});
    }
    // Radii run from 0 to 39.9, so they cover the unchanged case below 1, the repeated radius-1
    // passes and boxes wider than the bitmap.
    const float radius = float(gen() % 400) / 10.0f;
    TBitmap32 ref = fast;
    // ReferenceGaussian works on the bitmap's clip rectangle, so both bitmaps need the same one.
    ref.SetClipRect(fast.ClipRect());
    TRowPool::Instance().SetWorkerCount(1 + round % 4);
    GaussianBlurFast(fast, radius);
    ReferenceGaussian(ref, radius);
    ASSERT_TRUE(SameBits(fast, ref)) << "round " << round << " radius " << radius;
  }
}

TEST_F(BlurEffectTest, BlurScalesWithTheRenderAndKeepsTheTotal) {
  TBitmap32 dot(41, 41);
  // The square lies 18 pixels from each edge, farther than the blur spreads, so clamping at the
  // border cannot add to the total compared below.
  dot.FillRect(TRect{18, 18, 23, 23}, TColor32(0xFFFFFFFFu));
  TBitmap32 b = dot;
  TdtpBlurEffect blur;      // 3 reference pixels
  ApplyAt(blur, b, 3.7795276f); // 96 dpi: radius 0.83, below 1
  EXPECT_TRUE(SameBits(b, dot));
  ApplyAt(blur, b, 11.811024f); // 300 dpi: radius 2.599
  EXPECT_FALSE(SameBits(b, dot));
  TBitmap32 ref = dot;
  ReferenceGaussian(ref, 3 * 11.811024f / RefDpm);
  EXPECT_TRUE(SameBits(b, ref));
  // Rounding in each pass shifts the sum a little. The square's alpha total is 25 x 255 = 6375, so
  // 2 % allows about 127.
  EXPECT_NEAR(double(ChannelTotal(b, 24)), double(ChannelTotal(dot, 24)), 0.02 * double(ChannelTotal(dot, 24)));
  // The square ends at row 22. Three passes of radius 1 reach three pixels farther, so row 24 must
  // have gained some alpha.
  EXPECT_GT(b.Pixel(20, 24).A(), 0) << "the edge fades into the transparency";
}

TEST_F(BlurEffectTest, LengthsAreReferencePixels) {
  // The same length in pixels at two resolutions gives the same pixels.
  TdtpBlurEffect b2, b1;
  b2.SetBlur(2);
  b1.SetBlur(1);
  TdtpMotionBlurEffect m2, m1;
  m2.SetBlur(2);
  m2.SetAzimuth(30);
  m1.SetBlur(1);
  m1.SetAzimuth(30);
  TdtpSharpenEffect s2, s1;
  s2.SetSharpen(2);
  s1.SetSharpen(1);
  // The first of each pair has twice the length and is drawn at half the resolution of the second,
  // so both work with the same length in pixels.
  std::pair<TdtpEffect *, TdtpEffect *> pairs[] = {{&b2, &b1}, {&m2, &m1}, {&s2, &s1}};
  for (auto &[at1, at2] : pairs) {
    SCOPED_TRACE(at1->ClassName().toStdString());
    const TBitmap32 src = RandomBitmap(23, 17, 9);
    TBitmap32 x = src, y = src;
    ApplyAt(*at1, x, RefDpm);
    ApplyAt(*at2, y, 2 * RefDpm);
    // Without this check, two effects that did nothing would also compare equal.
    EXPECT_FALSE(SameBits(x, src));
    EXPECT_TRUE(SameBits(x, y));
  }
}

TEST_F(BlurEffectTest, MotionBlurStreaksAlongTheAzimuth) {
  TBitmap32 line(21, 7);
  line.FillRect(TRect{10, 0, 11, 7}, TColor32(0xFFFFFFFFu)); // a vertical line
  TdtpMotionBlurEffect m;
  m.SetBlur(2); // 4 pixels each way at the reference scale
  m.SetAzimuth(0);
  TBitmap32 b = line;
  ApplyAt(m, b, RefDpm);
  for (int x = 0; x < 21; ++x) {
    // Nine samples, from 4 before to 4 after, include the white column once: 255 / 9 rounds to
    // (255 + 4) / 9 = 28. Alpha is averaged like the colours, so all four channels are equal.
    const uint8_t expect = std::abs(x - 10) <= 4 ? uint8_t((255 + 4) / 9) : 0;
    EXPECT_EQ(b.Pixel(x, 3), TColor32::FromChannels(expect, expect, expect, expect)) << x;
  }
  m.SetAzimuth(90); // along the line: nothing changes
  b = line;
  ApplyAt(m, b, RefDpm);
  EXPECT_TRUE(SameBits(b, line));

  // Only the rectangle is touched, and pool sizes agree.
  const TBitmap32 src = RandomBitmap(30, 20, 4);
  TBitmap32 one = src, many = src;
  // The rectangle lies inside the bitmap on all sides, so a write past any edge shows up in the
  // comparison with src.
  const TRect r{5, 3, 22, 15};
  TRowPool::Instance().SetWorkerCount(1);
  MotionBlur(one, r, 6.4f, 37, true);
  TRowPool::Instance().SetWorkerCount(3);
  MotionBlur(many, r, 6.4f, 37, true);
  EXPECT_TRUE(SameBits(one, many));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom) {
        ASSERT_EQ(one.Pixel(x, y), src.Pixel(x, y));
      }
  // These two calls only have to return, whatever they draw. They come last because they may
  // change the bitmap compared above.
  MotionBlur(one, r, NAN, 0, true);
  MotionBlur(one, r, 1e30f, 0, true);
}

TEST_F(BlurEffectTest, MotionBlurKeepsToTheShapesDeviceRect) {
  Shape->Fill = TColor32(0xFF00FF00u);
  auto *m = Add<TdtpMotionBlurEffect>();
  m->SetBlur(3);
  TBitmap32 page(40, 40);
  TDeviceContext dc = ScreenContext(2);
  Root.Render(page, TFloatRect{0, 0, 40, 40}, dc);
  // A flat colour stays flat: clamped samples never reach outside the shape's rectangle,
  // and nothing is smeared past it.
  for (TPoint p : {TPoint{0, 0}, TPoint{5, 5}, TPoint{9, 9}})
    EXPECT_EQ(page.Pixel(p.X, p.Y), TColor32(0xFF00FF00u)) << p.X;
  EXPECT_EQ(page.Pixel(12, 5).A(), 0);
}

TEST_F(BlurEffectTest, SharpenPushesEdgesApart) {
  TBitmap32 step(8, 3);
  step.FillRect(TRect{0, 0, 4, 3}, TColor32(0xFF404040u));
  step.FillRect(TRect{4, 0, 8, 3}, TColor32(0x80C0C0C0u));
  TdtpSharpenEffect s; // intensity 15 at the reference scale
  TBitmap32 b = step;
  ApplyAt(s, b, RefDpm);
  // Dark side of the edge: 64 + 1.5 x (64 - (5 x 64 + 3 x 192) / 8) = 64 - 72 = -8 -> 0.
  EXPECT_EQ(b.Pixel(3, 1), TColor32(0xFF000000u));
  // The light side has three neighbours at 64 and five at 192, a mean of 144: 192 + 1.5 x (192 -
  // 144) = 264, limited to 255. Alpha takes no part and stays 0x80.
  EXPECT_EQ(b.Pixel(4, 1), TColor32(0x80FFFFFFu));
  EXPECT_EQ(b.Pixel(0, 1), step.Pixel(0, 1)) << "flat areas keep their level";
  EXPECT_EQ(b.Pixel(7, 0), step.Pixel(7, 0));
  s.SetSharpen(0);
  b = step;
  ApplyAt(s, b, RefDpm);
  EXPECT_TRUE(SameBits(b, step));
  // A four-neighbourhood weighs only the sides.
  TIEBitmap pack;
  TBitmap32 dot(3, 3);
  dot.Clear(TColor32(0xFF646464u));
  dot.Pixel(1, 1) = TColor32(0xFF6E6E6Eu);
  Bitmap32ToIEBitmap(dot, pack);
  IESharpen(pack, TRect{0, 0, 3, 3}, 10, 4);
  // A pixel has three bytes in this bitmap, so byte 3 is the first channel of the middle pixel.
  EXPECT_EQ(pack.ScanLine(1)[3], 120); // 110 + (110 - 100)
  // With eight neighbours the corner would also see the 110 on its diagonal and fall below 100.
  EXPECT_EQ(pack.ScanLine(0)[0], 100); // corner: its side neighbours are level with it
}

TEST_F(BlurEffectTest, WhiteBalance) {
  TBitmap32 b(3, 1);
  // The first two pixels share the reference colour's proportions. Each channel is scaled by 255 /
  // reference, so 100 becomes 100 x 255 / 200 = 127.5 in the second pixel.
  b.Pixel(0, 0) = TColor32::FromChannels(200, 100, 50);
  b.Pixel(1, 0) = TColor32::FromChannels(100, 50, 25, 0x80);
  b.Pixel(2, 0) = TColor32::FromChannels(0, 0, 0, 0);
  TdtpWhiteBalanceEffect wb;
  // For this effect Blur selects the mode: 1 balances against the given colour.
  wb.SetBlur(1);
  wb.SetColor(TColor::FromRGB(200, 100, 50));
  TBitmap32 x = b;
  ApplyAt(wb, x, 1);
  EXPECT_EQ(x.Pixel(0, 0), TColor32(0xFFFFFFFFu));
  EXPECT_EQ(x.Pixel(1, 0), TColor32(0x80808080u)) << "127.5 rounds to even";
  EXPECT_EQ(x.Pixel(2, 0), TColor32(0));

  // Any other mode balances automatically: the visible pixels' means meet; transparent
  // pixels count for nothing.
  for (int mode : {0, 2}) {
    wb.SetBlur(mode);
    TBitmap32 c(4, 4);
    c.Clear(TColor32::FromChannels(180, 120, 60));
    c.Pixel(0, 0) = TColor32::FromChannels(90, 60, 30);
    // Fully transparent but strongly red: if it counted, it would raise the red mean. It is the
    // last cell, so the sums below stop at 15.
    c.Pixel(3, 3) = TColor32(0x00FF0000u);
    ApplyAt(wb, c, 1);
    double s[3] = {0, 0, 0};
    for (int i = 0; i < 15; ++i) {
      s[0] += c.Bits()[i].R(), s[1] += c.Bits()[i].G(), s[2] += c.Bits()[i].B();
    }
    EXPECT_NEAR(s[0] / 15, s[1] / 15, 1.0);
    EXPECT_NEAR(s[1] / 15, s[2] / 15, 1.0);
    EXPECT_EQ(c.Pixel(3, 3).A(), 0);
  }
  // With every pixel transparent there are no means to balance; the call only has to return.
  TIEBitmap empty;
  empty.Allocate(2, 2);
  empty.AlphaChannel().Clear(0);
  IEAutoWhiteBalance(empty);
}

TEST_F(BlurEffectTest, Noise) {
  TBitmap32 grey(32, 32);
  grey.Clear(TColor32(0xC0808080u));
  // The one transparent pixel, which noise must leave as it is; the loop over the others starts at
  // 1.
  grey.Pixel(0, 0) = TColor32(0x00808080u);
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    TdtpNoiseEffect n;
    n.SetTypeNoise(type);
    n.SetAmount(40);
    TBitmap32 a = grey, b = grey;
    ApplyAt(n, a, 1);
    ApplyAt(n, b, 1);
    EXPECT_FALSE(SameBits(a, b)) << "a new pattern every rendering";
    EXPECT_EQ(a.Pixel(0, 0), grey.Pixel(0, 0));
    bool channelsDiffer = false;
    for (size_t i = 1; i < a.CellCount(); ++i) {
      const TColor32 c = a.Bits()[i];
      ASSERT_EQ(c.A(), 0xC0);
      // An amount of 40 moves a level by -20 up to but not including +20, so 128 becomes 108 to
      // 147.
      for (int v : {c.R(), c.G(), c.B()})
        ASSERT_TRUE(v >= 128 - 20 && v < 128 + 20) << v;
      channelsDiffer |= c.R() != c.G() || c.G() != c.B();
    }
    EXPECT_EQ(channelsDiffer, type == 1) << "mono noise moves all three channels together";
    n.SetAmount(0);
    TBitmap32 c = grey;
    ApplyAt(n, c, 1);
    EXPECT_TRUE(SameBits(c, grey));
    // Continues with the same bitmap, which the amount of 0 left equal to grey; a negative amount
    // must do nothing either.
    n.SetAmount(-5);
    ApplyAt(n, c, 1);
    EXPECT_TRUE(SameBits(c, grey));
  }
}

} // namespace
