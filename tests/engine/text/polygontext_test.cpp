/*
 * Tests the text shapes inside a document: automatic size, font counting, line breaking, XML, undo
 * and rendering. A shape gets its fonts from the manager of the document its root is attached to,
 * so a test makes the document, then the root, then adds shapes and sets their text and font. The
 * document is declared before the root and therefore outlives it, which lets the shapes give their
 * fonts back to a living manager. Shapes belong to the root; the tests work with plain pointers to
 * them.
 */
#include "engine/storage/xmlfactory.h"
#include "engine/text/polygontext.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"
#include "tests/engine/shapetestkit.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {
class TFontDocument : public TTestDocument {
public:
  TFontDocument() {
    // Two families are registered so that a shape can be moved from one font to another.
    Fonts.GlyphContext().RegisterFontFile(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
    Fonts.GlyphContext().RegisterFontFile(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"));
  }
  TdtpFontManager *GetFontManager() override { return &Fonts; }
  TdtpFontManager Fonts;
};

const QString Sans = QStringLiteral("Liberation Sans");
const QString Serif = QStringLiteral("Liberation Serif");

class PolygonTextTest : public ::testing::Test {
protected:
  // Runs before each test, so in a full run the classes are registered repeatedly and registration
  // has to tolerate that.
  void SetUp() override {
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterTextShapeClasses();
  }
  // The pointer is taken before ownership moves to the page, and it stays good while the page, or
  // whoever extracts the shape, keeps it.
  template <class T> T *Add(TFontDocument &Doc, TdtpShape &Page) {
    auto shape = std::make_unique<T>();
    T *raw = shape.get();
    Page.AddShape(std::move(shape));
    (void)Doc;
    return raw;
  }
};

// A page-like root attached to the document.
std::unique_ptr<TdtpShape> MakeRoot(TFontDocument &Doc) {
  auto root = std::make_unique<TdtpShape>();
  root->SetDocument(&Doc);
  return root;
}
} // namespace

TEST_F(PolygonTextTest, EmptyTextTakesTheSizeOfW) {
  TFontDocument doc;
  auto root = MakeRoot(doc);
  auto *t = Add<TdtpPolygonText>(doc, *root);
  t->SetFontName(Sans);
  t->SetFontHeight(10);
  ASSERT_NE(t->Font(), nullptr);
  // Measures a "W" independently, with the same font, size and tight ends that the shape is
  // expected to use.
  TdtpFontRenderer r(t->Font());
  r.Size = 10;
  r.TightEnds = true;
  double w, h;
  r.MeasureText(QStringLiteral("W"), w, h);
  EXPECT_NEAR(t->DocWidth(), w, 1e-4);
  EXPECT_NEAR(t->DocHeight(), h, 1e-4);
  // Even empty text has one span.
  EXPECT_EQ(t->SpanCount(), 1);
  // Text grows the shape; right alignment keeps the right edge.
  t->SetAlignment(1);
  // Taken after the alignment is set: from here on wider text moves the left edge and this sum
  // stays constant.
  const float right = t->DocLeft() + t->DocWidth();
  t->SetText(QStringLiteral("Calendar"));
  EXPECT_GT(t->DocWidth(), w);
  EXPECT_NEAR(t->DocLeft() + t->DocWidth(), right, 1e-3);
  // Resizing an auto-sized line to twice its height doubles the font.
  t->SetDocSize(t->DocWidth(), t->DocHeight() * 2);
  EXPECT_NEAR(t->GetFontHeight(), 20, 1e-3);
}

TEST_F(PolygonTextTest, FontsAreCountedAndMoved) {
  TFontDocument doc;
  auto root = MakeRoot(doc);
  auto *t = Add<TdtpPolygonText>(doc, *root);
  t->SetFontName(Sans);
  TdtpFont *sans = t->Font();
  ASSERT_NE(sans, nullptr);
  EXPECT_EQ(sans->RefCount, 1);
  t->SetFontName(Serif);
  // The old font drops to 0 but is not freed by that, so its count can still be read.
  EXPECT_EQ(sans->RefCount, 0);
  TdtpFont *serif = t->Font();
  EXPECT_EQ(serif->RefCount, 1);
  // The extracted shape is kept in a variable, so t stays valid and can be put back below.
  auto extracted = root->ExtractShape(t); // leaving the document gives the font back
  EXPECT_EQ(serif->RefCount, 0);
  // Put back, it counts again.
  root->AddShape(std::move(extracted));
  EXPECT_EQ(serif->RefCount, 1);
}

TEST_F(PolygonTextTest, MemoLinePitchAndWrapping) {
  TFontDocument doc;
  auto root = MakeRoot(doc);
  auto *m = Add<TdtpPolygonMemo>(doc, *root);
  m->SetFontName(Sans);
  m->SetFontHeight(10);
  m->SetLineHeight(2);
  // The font's natural line distance at height 10, against which the factor of 2 is checked.
  const float spacing = float(m->Font()->GetLineSpacing(10));
  m->SetText(QStringLiteral("one"));
  EXPECT_NEAR(m->GetLineHeight(), spacing, 1e-5); // LineHeight not applied to a single line
  m->SetText(QStringLiteral("one\r\ntwo"));
  ASSERT_EQ(m->SpanCount(), 2);
  // The factor applies to the distance between lines: the second top lies 2 * spacing below the
  // first.
  EXPECT_NEAR(m->GetSpans(1)->Top - m->GetSpans(0)->Top, 2 * spacing, 1e-4);
  // Wrapping keeps AutoSize on.
  m->SetWordWrap(true);
  m->SetAutoSize(false);
  // The request to switch it off is ignored while word wrap is on.
  EXPECT_TRUE(m->AutoSize());
  // A narrow box breaks at blanks.
  m->SetText(QStringLiteral("one two three"));
  m->SetDocSize(25, m->DocHeight());
  // Three spans mean a break at both blanks, so no two of the words fit side by side in a width of
  // 25.
  EXPECT_EQ(m->SpanCount(), 3);
}

TEST_F(PolygonTextTest, XmlDefaultsAndRoundTrip) {
  TFontDocument doc;
  auto root = MakeRoot(doc);
  auto *t = Add<TdtpPolygonText>(doc, *root);
  t->SetFontName(Sans);
  t->SetText(QStringLiteral("Juni"));
  t->SetFontStyle(fsBold | fsItalic);
  t->SetCharacterSpacing(0.05f);
  auto xml = CreateXmlDocument(QStringLiteral("Shape"));
  t->SaveToXml(xml->Root());
  const QByteArray first = xml->WriteToString();
  auto *u = Add<TdtpPolygonText>(doc, *root);
  u->LoadFromXml(xml->Root());
  EXPECT_EQ(u->Text(), QStringLiteral("Juni"));
  EXPECT_EQ(u->GetFontStyle(), fsBold | fsItalic);
  EXPECT_FLOAT_EQ(u->CharacterSpacing(), 0.05f);
  auto again = CreateXmlDocument(QStringLiteral("Shape"));
  u->SaveToXml(again->Root());
  // Comparing the whole text covers every value the shape writes, including those without a check
  // of their own above.
  EXPECT_EQ(again->WriteToString(), first);
  // Without "LineHeight" and "Font": 1.0, Arial, black, plain.
  auto bare = CreateXmlDocument(QStringLiteral("Shape"));
  // Text is the only element, so the values checked below come from the defaults used when
  // loading.
  bare->Root()->WriteString(QStringLiteral("Text"), QStringLiteral("x"));
  auto *v = Add<TdtpPolygonText>(doc, *root);
  v->LoadFromXml(bare->Root());
  EXPECT_FLOAT_EQ(v->LineHeight(), 1.0f);
  EXPECT_EQ(v->GetFontName(), QStringLiteral("Arial"));
  EXPECT_EQ(v->GetFontStyle(), 0);
  EXPECT_EQ(v->GetFontColor(), TColor(0));
}

TEST_F(PolygonTextTest, UndoRestoresTextAndFont) {
  TFontDocument doc;
  auto root = MakeRoot(doc);
  auto *t = Add<TdtpPolygonText>(doc, *root);
  t->SetFontName(Sans);
  t->SetText(QStringLiteral("Mai"));
  // Drops the records made while setting up, leaving just the group below to be undone.
  doc.Undos.clear();
  // The two setters between BeginUndo and EndUndo form one step, so a single Undo brings back both
  // text and font.
  doc.BeginUndo();
  t->SetText(QStringLiteral("April"));
  t->SetFontName(Serif);
  doc.EndUndo();
  doc.Undo(*root);
  EXPECT_EQ(t->Text(), QStringLiteral("Mai"));
  EXPECT_EQ(t->GetFontName(), Sans);
}

TEST_F(PolygonTextTest, RendersGlyphsWithOutline) {
  TFontDocument doc;
  auto root = MakeRoot(doc);
  auto *t = Add<TdtpPolygonText>(doc, *root);
  t->SetFontName(Sans);
  t->SetFontHeight(20);
  t->SetText(QStringLiteral("HO"));
  t->SetFontColor(TColor::FromRGB(255, 0, 0));
  // At 6 pixels per millimetre, the bitmap in the shape's proportions.
  const int w = int(std::lround(t->DocWidth() * 6)), h = int(std::lround(t->DocHeight() * 6));
  auto plain = t->RenderToBitmap(w, h, TDeviceType::dtTransparent, 0);
  int red = 0;
  for (int y = 0; y < plain->Height(); ++y)
    for (int x = 0; x < plain->Width(); ++x) {
      TColor32 c = plain->Pixel(x, y);
      // Counts fully opaque, pure red pixels, so the blended edges of the letters are left out.
      if (c.A() == 255 && c.R() == 255 && c.G() == 0) ++red;
    }
  EXPECT_GT(red, 1000);
  t->SetFontUseOutline(true);
  t->SetFontOutlineWidth(1);
  t->SetFontOutlineColor(TColor::FromRGB(0, 0, 255));
  auto outlined = t->RenderToBitmap(w, h, TDeviceType::dtTransparent, 6); // room for the outline
  int blue = 0;
  for (int y = 0; y < outlined->Height(); ++y)
    for (int x = 0; x < outlined->Width(); ++x) {
      TColor32 c = outlined->Pixel(x, y);
      // The limits are looser than for the fill, because much of a narrow outline consists of
      // blended edge pixels.
      if (c.A() > 128 && c.B() > 200 && c.R() < 50) ++blue;
    }
  EXPECT_GT(blue, 200);
  // Against the committed picture (tolerance 1 per channel); ORV_WRITE_GOLDEN rewrites it.
  const QString golden = QStringLiteral(ORV_TEST_DATA "/texts/polygontext_HO.png");
  // With the variable set, the picture is saved before it is read, so the comparison is with the
  // image just drawn. A real check needs a run without it.
  if (qEnvironmentVariableIsSet("ORV_WRITE_GOLDEN")) outlined->AsQImage().save(golden);
  QImage expected = QImage(golden).convertToFormat(QImage::Format_ARGB32);
  // A picture that is missing loads as a null image of size 0 x 0, and the test stops here before
  // any pixel is read.
  ASSERT_EQ(expected.size(), QSize(outlined->Width(), outlined->Height()));
  int worst = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x) {
      const QRgb e = expected.pixel(x, y);
      const TColor32 a = outlined->Pixel(x, y);
      // Keeps the largest difference over all pixels and the four channels, so a mismatch gives
      // one failure instead of thousands.
      worst = std::max({worst, std::abs(qRed(e) - a.R()), std::abs(qGreen(e) - a.G()), std::abs(qBlue(e) - a.B()),
                        std::abs(qAlpha(e) - a.A())});
    }
  EXPECT_LE(worst, 1);
}
