// Colour-key transparency: registration, XML, undo of its setters, the key windows and the
// worker pool.

#include "effecttestkit.h"

#include "effects/transparenteffect.h"
#include "platform/core/exception.h"

namespace {

// Checks an effect that makes pixels near a key colour fully transparent. The pixel tests set a
// key and a tolerance on a loose effect and apply it straight to bitmaps, while the undo test adds
// the effect to the fixture's shape, so that setters reach the document's undo list and repaint
// counter. Registry entry and XML are compared with fixed expected values.
class TransparentEffectTest : public PaintEffectTest {};

TEST_F(TransparentEffectTest, RegistrationDefaultsAndXml) {
  const auto &reg = EffectRegistry();
  auto it = std::find_if(reg.begin(), reg.end(), [](const TEffectClassHolder &h) {
    return h.EffectClass == &TdtpTransparentEffect::StaticClass();
  });
  ASSERT_NE(it, reg.end());
  EXPECT_FALSE(it->Listed);
  EXPECT_EQ(it->Category, QStringLiteral("none"));
  EXPECT_EQ(it->Order, 100);

  // The registry entry above says "none", the instance says "Hidden": two separate values, so
  // changing one does not change the other.
  TdtpTransparentEffect e;
  EXPECT_EQ(e.Category(), QStringLiteral("Hidden"));
  EXPECT_EQ(e.Order(), 100);
  EXPECT_EQ(e.Tolerance(), 50);
  EXPECT_EQ(e.TransColor(), TColor(0));
  EXPECT_EQ(e.GetShortName(), QStringLiteral("Transparent"));
  e.SetTolerance(12);
  e.SetTransColor(TColor(0x0000FF00u));
  EXPECT_EQ(TdtpTransparentEffect().Tolerance(), 50) << "no last-used values";

  EXPECT_EQ(EffectXmlNames(e),
            (QStringList{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("Source"),
                         QStringLiteral("Tolerance"), QStringLiteral("TransColor")}));
  EXPECT_TRUE(EffectXml(e).contains("<TransColor>$0000FF00</TransColor>"));
  auto copy = RoundTrip(e);
  EXPECT_EQ(EffectXml(*copy), EffectXml(e));
  // The root has no child elements. Loading sets both values to 0 instead of keeping 12 or
  // returning to the constructor's 50.
  auto doc = CreateXmlDocument(QStringLiteral("Effect"));
  e.LoadFromXml(doc->Root());
  EXPECT_EQ(e.Tolerance(), 0);
  EXPECT_EQ(e.TransColor(), TColor(0));
}

TEST_F(TransparentEffectTest, SettersRecordUndoAndReplay) {
  auto *e = Add<TdtpTransparentEffect>();
  const int repaints = Doc.Repaints;
  e->SetTolerance(80);
  // Setting the same value again must record nothing, which is why one undo entry is expected
  // after two calls.
  e->SetTolerance(80);
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Kind, ckEffectProperty);
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("50"));
  EXPECT_GT(Doc.Repaints, repaints);
  e->SetTransColor(TColor(0x80000005u)); // a system colour
  e->SetTransColor(TColor(0x00123456u));
  ASSERT_EQ(Doc.Undos.size(), 3u);
  EXPECT_EQ(Doc.Undos[1]->Value, QStringLiteral("0"));
  // Entries hold the value before the change, and colours are written as signed decimals:
  // 0x80000005 becomes -2147483643.
  EXPECT_EQ(Doc.Undos[2]->Value, QString::number(int32_t(0x80000005u)));
  Doc.Undo(Root);
  EXPECT_EQ(e->TransColor(), TColor(0x80000005u));
  Doc.Undo(Root);
  EXPECT_EQ(e->TransColor(), TColor(0));
  Doc.Undo(Root);
  EXPECT_EQ(e->Tolerance(), 50);
  Doc.Redo(Root);
  EXPECT_EQ(e->Tolerance(), 80);

  // The text must convert as a whole. A failed conversion throws before the stored 80 is touched.
  EXPECT_THROW(e->SetPropertyByName(QStringLiteral("Tolerance"), QStringLiteral("12a")), EConvertError);
  EXPECT_EQ(e->Tolerance(), 80);
  e->SetPropertyByName(QStringLiteral("Enabled"), QStringLiteral("False"));
  EXPECT_FALSE(e->Enabled());
}

// A pixel is cleared when its alpha is above 0 and each colour channel lies within Tolerance of
// the key, limits included. For key 0, 255, 0 and tolerance 50, the pixel 40, 210, 50 differs by
// 40, 45 and 50 and goes; red 51 keeps the next one. The INT32 rows need limits that do not wrap
// around when key and tolerance are combined.
TEST_F(TransparentEffectTest, KeyWindows) {
  struct Row {
    TColor Key;
    int32_t Tolerance;
    TColor32 Pixel;
    bool Cleared;
  } rows[] = {
      {TColor::FromRGB(0, 255, 0), 50, TColor32(0xFF28D232u), true},  // 40, 210, 50
      {TColor::FromRGB(0, 255, 0), 50, TColor32(0xFF33D232u), false}, // red 51
      {TColor::FromRGB(0, 255, 0), 50, TColor32(0x0128D232u), true},  // alpha 1 counts
      {TColor::FromRGB(10, 20, 30), 0, TColor32(0xFF0A141Eu), true},
      {TColor::FromRGB(10, 20, 30), 0, TColor32(0xFF0A141Fu), false},
      {TColor::FromRGB(10, 20, 30), 255, TColor32(0xFFFFFFFFu), true},
      {TColor::FromRGB(10, 20, 30), 255, TColor32(0x80000000u), true},
      {TColor::FromRGB(10, 20, 30), -1, TColor32(0xFF0A141Eu), false}, // empty windows
      {TColor::FromRGB(10, 20, 30), INT32_MAX, TColor32(0xFF998877u), true},
      {TColor::FromRGB(10, 20, 30), INT32_MIN, TColor32(0xFF0A141Eu), false},
      {TColor::FromRGB(10, 20, 30), 255, TColor32(0x00998877u), false}, // already transparent
  };
  TdtpTransparentEffect e;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Pixel.ARGB);
    e.SetTransColor(r.Key);
    e.SetTolerance(r.Tolerance);
    // Cleared pixels become white with alpha 0. A pixel that already had alpha 0 keeps its old
    // colour bits.
    EXPECT_EQ(AppliedToPixel(e, r.Pixel), r.Cleared ? TColor32(0x00FFFFFFu) : r.Pixel);
  }
}

TEST_F(TransparentEffectTest, WorkersShareTheRows) {
  TdtpTransparentEffect e;
  e.SetTransColor(TColor::FromRGB(128, 128, 128));
  e.SetTolerance(90);
  for (uint32_t start = 1; start <= 3; ++start) {
    const TBitmap32 src = RandomBitmap(31, 3, start);
    TBitmap32 one = src, many = src;
    TDeviceContext dc = ScreenContext(3);
    TRowPool::Instance().SetWorkerCount(1);
    e.Apply(one, dc);
    TRowPool::Instance().SetWorkerCount(4); // more workers than rows
    e.Apply(many, dc);
    ASSERT_TRUE(SameBits(one, many));
    for (size_t i = 0; i < src.CellCount(); ++i) {
      const TColor32 s = src.Bits()[i];
      // The expected result is worked out here independently: 128 with tolerance 90 accepts
      // channels from 38 to 218.
      const bool in =
          s.A() > 0 && std::abs(s.R() - 128) <= 90 && std::abs(s.G() - 128) <= 90 && std::abs(s.B() - 128) <= 90;
      ASSERT_EQ(one.Bits()[i], in ? TColor32(0x00FFFFFFu) : s);
    }
  }
  // A bitmap without rows gives the workers nothing to share, and Apply still has to return.
  TBitmap32 empty(5, 0);
  TDeviceContext dc = ScreenContext(3);
  e.Apply(empty, dc);
}

} // namespace
