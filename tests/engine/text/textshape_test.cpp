// The system-font text shapes: measuring on the shared canvas, the fitting of a line's font,
// painting, the memo's lines, XML round trips and the memo label of a placeholder group.

#include "engine/photos/bitmapshape.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/polygontext.h"
#include "engine/text/textshape.h"
#include "platform/core/numeric.h"
#include "platform/xml/nativexml.h"
#include "tests/engine/shapetestkit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString Sans = QStringLiteral("Liberation Sans");

class TextShapeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterTextShapeClasses();
    RegisterBitmapShapeClasses();
    TextShapeFonts().GlyphContext().RegisterFontFile(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  }
  template <class T> T *Add(const QString &Text, float FontHeight = 12) {
    auto shape = std::make_unique<T>();
    T *raw = shape.get();
    Root->AddShape(std::move(shape));
    raw->SetFontName(Sans);
    raw->SetFontHeight(FontHeight);
    raw->SetText(Text);
    return raw;
  }
  // The pixel extent of Text on the measuring canvas at the em height Pixels.
  static std::pair<int, int> Extent(const QString &Text, int Pixels) {
    TdtpSystemFontCanvas c(TextShapeFonts());
    c.SetFont(Sans, 0, -Pixels);
    int w, h;
    c.TextExtent(Text, w, h);
    return {w, h};
  }

  TTestDocument Doc;
  std::unique_ptr<TdtpShape> Root = [this] {
    auto r = std::make_unique<TdtpShape>();
    r->SetDocument(&Doc);
    return r;
  }();
};

QByteArray SavedXml(TdtpShape &Shape) {
  auto xml = CreateXmlDocument(QStringLiteral("Shape"));
  Shape.SaveToXml(xml->Root());
  return xml->WriteToString();
}

} // namespace

// Measurements of a single-line text at 300 dots per inch, in mm of the canvas pixels.
TEST_F(TextShapeTest, MeasuresOnTheCanvasAtThreeHundredDpi) {
  EXPECT_EQ(-Round(12 * TextMeasureDpm), -142); // 12 x 11.811 = 141.7
  const auto [ww, wh] = Extent(QStringLiteral("W"), 142);
  struct Row {
    const char *Case;
    QString Text;
    std::pair<int, int> Pixels;
  } rows[] = {
      {"empty text measures as W", QString(), {ww, wh}},
      {"a letter narrower than W measures as W", QStringLiteral("i"), {ww, wh}},
      {"a word measures itself", QStringLiteral("Kalender"), Extent(QStringLiteral("Kalender"), 142)},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Case);
    auto *t = Add<TdtpTextShape>(r.Text);
    ASSERT_EQ(t->SpanCount(), 1);
    EXPECT_NEAR(t->GetSpans(0)->Width, r.Pixels.first / TextMeasureDpm, 1e-4);
    EXPECT_NEAR(t->GetSpans(0)->Height, r.Pixels.second / TextMeasureDpm, 1e-4);
    // Auto size: the line's width and one line pitch of FontHeight.
    EXPECT_NEAR(t->DocWidth(), r.Pixels.first / TextMeasureDpm, 1e-4);
    EXPECT_NEAR(t->DocHeight(), 12, 1e-4);
  }
  EXPECT_GT(Extent(QStringLiteral("Kalender"), 142).first, ww);
}

// FitTextToSpan steps the pixel height until the text fits the line's box at the scale, and
// is the largest height that does; an empty text ends too.
TEST_F(TextShapeTest, FitsTheFontToTheLineBox) {
  auto *t = Add<TdtpTextShape>(QStringLiteral("Kalender"), 12);
  TdtpTextSpan line = *t->GetSpans(0);
  line.Width = 50; // measured 50 mm wide; 200 pixels at 4 pixels per mm
  for (int start : {10, 40, 120}) {
    SCOPED_TRACE(start);
    TdtpSystemFontCanvas c(TextShapeFonts());
    c.SetFont(Sans, 0, start);
    t->FitTextToSpan(c, t->Text(), line, 4);
    int w, h;
    c.TextExtent(t->Text(), w, h);
    EXPECT_LE(w, 200);
    EXPECT_LE(h, line.Height * 4);
    TdtpSystemFontCanvas bigger(TextShapeFonts());
    bigger.SetFont(Sans, 0, c.FontHeight() - 1);
    bigger.TextExtent(t->Text(), w, h);
    EXPECT_TRUE(w >= 200 || h >= line.Height * 4) << c.FontHeight();
  }
  // Right alignment gives the whole free width as offset, centred half of it.
  TdtpSystemFontCanvas c(TextShapeFonts());
  c.SetFont(Sans, 0, 40);
  t->SetAlignment(1);
  const double right = t->FitTextToSpan(c, t->Text(), line, 4);
  t->SetAlignment(2);
  c.SetFont(Sans, 0, 40);
  EXPECT_NEAR(t->FitTextToSpan(c, t->Text(), line, 4), right / 2, 1e-9);
  // Nothing to measure: the grow loop stops.
  TdtpSystemFontCanvas empty(TextShapeFonts());
  empty.SetFont(Sans, 0, 10);
  t->FitTextToSpan(empty, QString(), line, 4);
  EXPECT_LT(std::abs(empty.FontHeight()), 100000);
}

// The paint draws the glyphs in FontColor with coverage as alpha; untouched pixels stay clear.
TEST_F(TextShapeTest, PaintsTheGlyphsInTheFontColour) {
  auto *t = Add<TdtpTextShape>(QStringLiteral("Hg"), 10);
  t->SetFontColor(TColor(0x0000FF)); // red
  std::unique_ptr<TBitmap32> b = t->RenderToBitmap(200, 100, TDeviceType::dtTransparent, 0);
  ASSERT_TRUE(b);
  int opaque = 0, clear = 0;
  bool otherColour = false;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const TColor32 p = b->ScanLine(y)[x];
      if (p.A() == 0) ++clear;
      if (p.A() > 200) {
        ++opaque;
        otherColour |= p.R() < 200 || p.G() > 60 || p.B() > 60;
      }
    }
  EXPECT_GT(opaque, 100);
  EXPECT_GT(clear, opaque);
  EXPECT_FALSE(otherColour);
}

TEST_F(TextShapeTest, MemoKeepsItsLines) {
  auto *m = Add<TdtpMemoShape>(QString());
  EXPECT_TRUE(m->MultiLine());
  EXPECT_FALSE(m->WordWrap());
  EXPECT_FALSE(m->ScaleFontOnResize());
  m->SetLines(QStringList{QStringLiteral("abc")});
  EXPECT_EQ(m->Text(), QStringLiteral("abc\r\n"));
  ASSERT_EQ(m->SpanCount(), 2); // the closing line break gives an empty second line
  EXPECT_EQ(m->GetSpans(1)->CharCount, 0);
  m->SetText(QStringLiteral("one\r\n\r\ntwo\nthree"));
  EXPECT_EQ(m->Lines(), (QStringList{QStringLiteral("one"), QString(), QStringLiteral("two"), QStringLiteral("three")}));
  // A pitch of 0.8 on three lines: 3 x 0.8 x FontHeight plus 0.2 mm.
  m->SetText(QStringLiteral("a\r\nb\r\nc"));
  m->SetLineHeight(0.8f);
  EXPECT_NEAR(m->DocHeight(), 3 * 0.8 * 12 + 0.2, 1e-4);
}

// Every value of both classes survives the shape XML: a shape read back writes the same
// XML again; the memo's lines follow its text.
TEST_F(TextShapeTest, XmlRoundTrips) {
  auto *t = Add<TdtpTextShape>(QStringLiteral("Kalender 2016"), 9);
  t->SetFontStyle(fsBold | fsItalic);
  t->SetFontColor(TColor(0x123456));
  t->SetAlignment(2);
  t->SetVertAlign(1);
  t->SetCharacterSpacing(0.25f);
  t->SetBounds(12, 34, t->DocWidth(), t->DocHeight());
  auto *m = Add<TdtpMemoShape>(QStringLiteral("Erste\r\nZweite"), 7);
  m->SetLineHeight(1.5f);
  m->SetFontUseOutline(true);
  m->SetAutoSize(false);
  m->SetBounds(5, 6, 70, 40);
  for (TdtpTextBaseShape *s : {static_cast<TdtpTextBaseShape *>(t), static_cast<TdtpTextBaseShape *>(m)}) {
    SCOPED_TRACE(s->ClassName().toStdString());
    const QByteArray first = SavedXml(*s);
    auto xml = CreateXmlDocument(QStringLiteral("Shape"));
    s->SaveToXml(xml->Root());
    std::unique_ptr<TdtpShape> made = ShapeRegistryLookup(s->ClassName()).Create();
    TdtpShape *back = made.get();
    Root->AddShape(std::move(made));
    back->LoadFromXml(xml->Root());
    EXPECT_EQ(back->ClassName(), s->ClassName());
    EXPECT_EQ(SavedXml(*back), first);
    EXPECT_TRUE(back->ForceCached());
  }
  auto xml = CreateXmlDocument(QStringLiteral("Shape"));
  m->SaveToXml(xml->Root());
  TdtpMemoShape copy;
  copy.LoadFromXml(xml->Root());
  EXPECT_EQ(copy.Lines(), (QStringList{QStringLiteral("Erste"), QStringLiteral("Zweite")}));
}

// The placeholder group's label is a system-font memo that cannot be edited.
TEST_F(TextShapeTest, PlaceholderGroupHasAMemoLabel) {
  TdtpPlaceHolder holder;
  ASSERT_EQ(holder.GetShapeCount(), 2);
  auto *label = dynamic_cast<TdtpMemoShape *>(holder.GetShapes(1));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Lines(), QStringList{QStringLiteral("Place image here")});
  EXPECT_EQ(label->Text(), QStringLiteral("Place image here\r\n"));
  EXPECT_NEAR(label->FontSize(), 12, 1e-4);
  EXPECT_EQ(label->Alignment(), 2);
  EXPECT_EQ(label->VertAlign(), 1);
  EXPECT_FALSE(label->AutoSize());
  EXPECT_FALSE(label->AllowEdit());
  EXPECT_TRUE(label->Locked());
  EXPECT_NEAR(label->DocLeft(), 2, 1e-4);
  EXPECT_NEAR(label->DocWidth(), 36, 1e-4);
  EXPECT_NEAR(label->DocHeight(), 26, 1e-4);
  EXPECT_NEAR(holder.DocWidth(), 40, 1e-4);
  EXPECT_NEAR(holder.DocHeight(), 30, 1e-4);
}
