// The honest side of the page bounds, beside the hostile streams of pagebomb_test.cpp: the
// largest pages the editor makes, 50,000 shapes of one kind each, save and open whole, in the
// project's binary XML and as text XML (the form of a page's undo record); a page past the
// shape bound is told before anything is written, and a paste past it is refused whole.

#include "effects/effects.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/engine.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/effect.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/textshape.h"
#include "engine/text/transformtext.h"
#include "platform/gfx/bitmap32.h"
#include "platform/xml/nativexml.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class LargestPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    RegisterEffects();
  }
};

std::unique_ptr<TdtpShape> Photo() {
  auto photo = std::make_unique<TdtpCropBitmap>();
  TBitmap32 picture(8, 6);
  picture.Clear(TColor32(0xFF336699u));
  photo->Image()->AssignBitmap(&picture, QStringLiteral(".hck"));
  for (const char *effect : {"TdtpShadowEffect", "TdtpImageBorderEffect", "TdtpBrightContrEffect"})
    photo->AddEffectByClass(&FindEffectClass(QString::fromLatin1(effect)), true);
  return photo;
}

void Fill(TdtpDocument &Doc, int Count, const std::function<std::unique_ptr<TdtpShape>()> &Make) {
  for (int i = 0; i < Count; ++i) {
    std::unique_ptr<TdtpShape> s = Make();
    s->SetBounds(float(i % 200), float(i / 200 % 280), 8, 6);
    Doc.AddShape(std::move(s));
  }
}

struct TShapeKind {
  const char *Kind;
  std::function<std::unique_ptr<TdtpShape>()> Make;
};

const TShapeKind ShapeKinds[] = {
    {"TdtpTextShape",
     [] {
       auto t = std::make_unique<TdtpTextShape>();
       t->SetText(QStringLiteral("Text tekst Testo"));
       return t;
     }},
    {"TdtpCurvedText",
     [] {
       auto t = std::make_unique<TdtpCurvedText>();
       t->SetText(QStringLiteral("Text tekst Testo"));
       return t;
     }},
    {"TdtpRectangleShape", [] { return std::make_unique<TdtpRectangleShape>(); }},
    {"TdtpStarShape", [] { return std::make_unique<TdtpStarShape>(); }},
    {"TdtpCropBitmap", Photo},
};

void PrintTo(const TShapeKind &Kind, std::ostream *Out) { *Out << Kind.Kind; }

// One kind a test, so that the five pages (each a few seconds and up to 2 GB) run side by side.
class LargestPageOfOneKind : public LargestPagesTest, public ::testing::WithParamInterface<TShapeKind> {};

TEST_P(LargestPageOfOneKind, FiftyThousandShapesSaveAndOpenWhole) {
  const TShapeKind &k = GetParam();
  QBuffer file;
  file.open(QIODevice::ReadWrite);
  QByteArray text;
  {
    TdtpDocument doc;
    doc.SetUndoEnabled(false);
    Fill(doc, MaxPageShapes, k.Make);
    ASSERT_NO_THROW(doc.SaveToStream(file));
    auto xml = CreateXmlDocument(QStringLiteral("PageK"));
    doc.GetCurrentPage()->SaveToXml(xml->Root());
    ASSERT_NO_THROW(text = xml->WriteToString());
  }
  {
    TdtpDocument back;
    file.seek(0);
    ASSERT_NO_THROW(back.LoadFromStream(file));
    EXPECT_FALSE(back.Pages(0)->LoadFailed());
    ASSERT_EQ(back.GetShapeCount(), MaxPageShapes);
    EXPECT_EQ(back.Shapes(MaxPageShapes - 1)->ClassName(), QString::fromLatin1(k.Kind));
  }
  TNativeXml xml;
  ASSERT_NO_THROW(xml.ReadFromString(text));
  TdtpPage page;
  ASSERT_NO_THROW(page.LoadFromXml(xml.Root()));
  EXPECT_EQ(page.GetShapeCount(), MaxPageShapes);
}

INSTANTIATE_TEST_SUITE_P(EachKind, LargestPageOfOneKind, ::testing::ValuesIn(ShapeKinds),
                         [](const ::testing::TestParamInfo<TShapeKind> &Info) { return std::string(Info.param.Kind); });

// One shape past the bound: the save says which page and why and writes nothing; a paste that
// would take a full page past it adds nothing.
TEST_F(LargestPagesTest, APagePastTheShapeBoundIsToldBeforeItIsWritten) {
  TdtpDocument doc;
  doc.SetUndoEnabled(false);
  doc.SetUseClipboard(false);
  doc.AddPage();
  doc.SetCurrentPageIndex(1);
  Fill(doc, MaxPageShapes, [] { return std::make_unique<TdtpRectangleShape>(); });
  doc.Shapes(0)->SetSelected(true);
  doc.CopyToClipboard();
  try {
    doc.PasteFromClipboard();
    ADD_FAILURE() << "a paste past the bound";
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("The page cannot hold more than 50000 shapes"));
  }
  EXPECT_EQ(doc.GetShapeCount(), MaxPageShapes);

  doc.AddShape(std::make_unique<TdtpRectangleShape>());
  QBuffer file;
  file.open(QIODevice::ReadWrite);
  try {
    doc.SaveToStream(file);
    ADD_FAILURE() << "a page past the bound is saved";
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Page 2 cannot be saved: it holds more than 50000 shapes"));
  }
  EXPECT_EQ(file.size(), 0);
  EXPECT_FALSE(doc.Storage().StreamExists(QStringLiteral("Page0001.xml")));
}

// A pasted group counts with the shapes it holds: the paste that would take the page past the
// bound is refused, the one that reaches it exactly is taken and saves.
TEST_F(LargestPagesTest, APastedGroupCountsWithItsShapes) {
  TdtpDocument doc;
  doc.SetUndoEnabled(false);
  doc.SetUseClipboard(false);
  Fill(doc, 3, [] { return std::make_unique<TdtpRectangleShape>(); });
  doc.SelectAll();
  doc.GroupSelection();
  ASSERT_EQ(CountPageShapes(*doc.GetCurrentPage()), 4);
  doc.CopyToClipboard();
  doc.AddPage();
  doc.SetCurrentPageIndex(1);
  Fill(doc, MaxPageShapes - 3, [] { return std::make_unique<TdtpRectangleShape>(); });
  EXPECT_THROW(doc.PasteFromClipboard(), EDocumentError);
  EXPECT_EQ(CountPageShapes(*doc.GetCurrentPage()), MaxPageShapes - 3);

  doc.Shapes(0)->SetSelected(true);
  doc.DeleteSelection();
  doc.PasteFromClipboard();
  EXPECT_EQ(CountPageShapes(*doc.GetCurrentPage()), MaxPageShapes);
  QBuffer file;
  file.open(QIODevice::ReadWrite);
  EXPECT_NO_THROW(doc.SaveToStream(file));
}

} // namespace
