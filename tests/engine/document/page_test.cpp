// The page model: defaults and IsDefaultPage, snapping, names, lazy loading, guides and the
// page XML.

#include "tests/engine/pagetestkit.h"

#include "engine/document/rsruler.h"
#include "engine/storage/xmlfactory.h"
#include "platform/xml/nativexml.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TNativeXml> PageXml(TdtpPage &Page, bool WriteDefaults = true) {
  auto doc = CreateXmlDocument(QStringLiteral("PageK"));
  doc->SetWriteOnDefault(WriteDefaults);
  Page.SaveToXml(doc->Root());
  return doc;
}

class PageTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterShapeBaseClasses();
    RegisterPageClasses();
  }
  TTestPageDocument Doc;
};

TEST_F(PageTest, NewPageStartValuesAndXmlOfADefaultPage) {
  TdtpPage p;
  EXPECT_EQ(p.GetPageWidth(), 210.0f);
  EXPECT_EQ(p.GetPageHeight(), 297.0f);
  EXPECT_TRUE(p.GetIsDefaultPage());
  EXPECT_TRUE(p.IsLoaded());
  EXPECT_EQ(p.GetMarginLeft(), 10.0f);
  EXPECT_EQ(p.GetMarginBottom(), 10.0f);
  EXPECT_EQ(p.GetGridSize(), 5.0f);
  EXPECT_EQ(p.GetGridColor(), TColor(0xFFFFC0));
  EXPECT_EQ(p.GetPageColor(), TColor(0xFFFFFF));
  EXPECT_FALSE(p.GetShowMargins());
  EXPECT_EQ(p.GetHelperMethod(), TdtpHelperMethodType::hmNone);
  EXPECT_EQ(p.GetName(), QStringLiteral("0"));
  EXPECT_EQ(p.Guides().GetCount(), 0);
  EXPECT_EQ(&ShapeRegistryLookup(QStringLiteral("TdtpPage")), &TdtpPage::StaticClass());

  // Every value written: "IsDefaultPage" first, then the shape's own values only.
  auto doc = PageXml(p);
  std::vector<QString> names = ElementNames(*doc->Root());
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], QStringLiteral("IsDefaultPage"));
  EXPECT_EQ(names[1], QStringLiteral("ClassName"));
  for (const char *n : {"MarginLeft", "GridSize", "PageColor", "PageWidth", "PageGuides"})
    EXPECT_EQ(doc->Root()->NodeByName(QString::fromLatin1(n)), nullptr) << n;
  EXPECT_EQ(doc->Root()->ReadString(u"IsDefaultPage"), QStringLiteral("true"));
  // Defaults left out: no page value at all.
  auto sparse = PageXml(p, false);
  EXPECT_EQ(sparse->Root()->NodeByName(u"IsDefaultPage"), nullptr);
}

TEST_F(PageTest, DefaultPageFollowsTheDocumentUntilItsGridChanges) {
  TdtpPage p;
  Doc.Attach(p);
  Doc.MarginLeft = 12, Doc.MarginTop = 13, Doc.MarginRight = 14, Doc.MarginBottom = 15;
  Doc.PageColor = TColor(0x00EEDDCC), Doc.GridColor = TColor(0x123456);
  EXPECT_EQ(p.GetMarginLeft(), 12.0f);
  EXPECT_EQ(p.GetMarginBottom(), 15.0f);
  EXPECT_EQ(p.GetPageColor(), TColor(0x00EEDDCC));
  EXPECT_EQ(p.OwnMarginLeft(), 10.0f);

  // The document's grid is 5 mm already: nothing happens.
  const int changes = Doc.ShapeChanges;
  p.SetGridSize(5);
  EXPECT_TRUE(p.GetIsDefaultPage());
  EXPECT_EQ(Doc.ShapeChanges, changes);

  p.SetGridSize(4);
  EXPECT_FALSE(p.GetIsDefaultPage());
  EXPECT_EQ(p.GetGridSize(), 4.0f);
  EXPECT_GT(Doc.ShapeChanges, changes);
  EXPECT_TRUE(Doc.Undos.empty());
  // The document's current defaults were copied, so later default changes do not reach it.
  Doc.MarginLeft = 30, Doc.PageColor = TColor(0);
  EXPECT_EQ(p.GetMarginLeft(), 12.0f);
  EXPECT_EQ(p.GetMarginTop(), 13.0f);
  EXPECT_EQ(p.GetMarginRight(), 14.0f);
  EXPECT_EQ(p.GetMarginBottom(), 15.0f);
  EXPECT_EQ(p.GetPageColor(), TColor(0x00EEDDCC));
  EXPECT_EQ(p.GetGridColor(), TColor(0x123456));

  // Without a document a page keeps its own values and its flag.
  TdtpPage alone;
  alone.SetIsDefaultPage(false);
  EXPECT_TRUE(alone.GetIsDefaultPage());
  alone.SetGridSize(7);
  EXPECT_EQ(alone.GetGridSize(), 7.0f);
}

TEST_F(PageTest, SnapsToTheEffectiveGridWithHalvesToEven) {
  struct Row {
    float Grid, X, Y, Sx, Sy;
  } rows[] = {
      {5, 12.6f, 7.4f, 15, 5}, {5, 7.5f, 2.5f, 10, 0},      {5, 12.5f, -7.5f, 10, -10},
      {2, 3, 5, 4, 4},         {0, 1.3f, 2.7f, 1.3f, 2.7f}, {-1, 1.3f, 2.7f, 1.3f, 2.7f},
  };
  for (const Row &r : rows) {
    TdtpPage p;
    p.SetOwnSettings(10, 10, 10, 10, r.Grid, TColor(0xFFFFC0), TColor(0xFFFFFF));
    TFloatPoint s = p.SnapPoint(TFloatPoint{r.X, r.Y});
    EXPECT_FLOAT_EQ(s.X, r.Sx) << r.Grid << " " << r.X;
    EXPECT_FLOAT_EQ(s.Y, r.Sy) << r.Grid << " " << r.Y;
  }
  // A default page snaps to the document's grid.
  TdtpPage p;
  Doc.Attach(p);
  Doc.GridSize = 10;
  EXPECT_EQ(p.SnapPoint(TFloatPoint{14, 16}), (TFloatPoint{10, 20}));
}

TEST_F(PageTest, NamesLazyLoadingAndBoxChanges) {
  TdtpPage a, b, c;
  Doc.Attach(a), Doc.Attach(b), Doc.Attach(c);
  EXPECT_EQ(c.GetName(), QStringLiteral("3"));
  c.SetName(QStringLiteral("Cover"));
  EXPECT_EQ(c.GetName(), QStringLiteral("Cover"));

  // An unloaded page is loaded by its document the first time a setting is read.
  b.SetLoaded(false);
  EXPECT_EQ(b.GetMarginLeft(), 10.0f);
  EXPECT_EQ(Doc.PageLoads, 1);
  EXPECT_TRUE(b.IsLoaded());
  b.GetIsDefaultPage();
  EXPECT_EQ(Doc.PageLoads, 1);

  // Changing the current page's box updates the view's scroll area, unless printing.
  Doc.Current = &a;
  a.SetPageWidth(200);
  EXPECT_EQ(Doc.VirtualSizeUpdates, 1);
  b.SetPageWidth(200);
  EXPECT_EQ(Doc.VirtualSizeUpdates, 1);
  Doc.Printing = 1;
  a.SetPageHeight(200);
  EXPECT_EQ(Doc.VirtualSizeUpdates, 1);
  Doc.Printing = 0;

  // SetPageOrigin records nothing.
  Doc.Undos.clear();
  a.SetPageOrigin(5, 6);
  EXPECT_EQ(a.DocLeft(), 5.0f);
  EXPECT_EQ(a.DocTop(), 6.0f);
  EXPECT_TRUE(Doc.Undos.empty());

  // Marking the page modified puts its thumbnail out of date.
  TdtpPage fresh;
  EXPECT_FALSE(fresh.ThumbnailOutOfDate());
  fresh.SetModified(true);
  EXPECT_TRUE(fresh.ThumbnailOutOfDate());
}

// ---------------------------------------------------------------------------------------
// Guides

TEST_F(PageTest, GuideHitTestsAndFitting) {
  TdtpPage p;
  TdtpPageGuides &g = p.Guides();
  int v = g.AddGuide(false);
  g.SetGuide(v, TFloatPoint{100, 0}, TFloatPoint{100, 297});
  int h = g.AddGuide(true);
  g.SetGuide(h, TFloatPoint{0, 50}, TFloatPoint{210, 50});
  EXPECT_EQ(g.GetGuide(h)->EndPoint.X, 210.0f);
  EXPECT_EQ(g.GetGuide(2), nullptr);
  EXPECT_EQ(g.GetGuide(-1), nullptr);

  struct Row {
    float X, Y;
    int Index;
  } rows[] = {
      {100.2f, -0.2f, 0},   {100.2f, 297.2f, 0},   {99.8f, 150, 0},    {100.25f, 150, -1},
      {100.2f, -0.25f, -1}, {100.2f, 297.25f, -1}, {30, 50.2f, 1},     {-0.2f, 49.9f, 1},
      {210.2f, 50, 1},      {210.25f, 50, -1},     {100.1f, 50.1f, 0}, // both hit; the first in list order wins
  };
  for (const Row &r : rows) {
    int index = 99;
    TdtpGuide *hit = g.GuideAt(TFloatPoint{r.X, r.Y}, &index);
    EXPECT_EQ(index, r.Index) << r.X << "," << r.Y;
    EXPECT_EQ(hit, g.GetGuide(r.Index));
  }

  // New zero-length guides mark their orientation with -0.001.
  int nh = g.AddGuide(true), nv = g.AddGuide(false);
  EXPECT_EQ(g.GetGuide(nh)->EndPoint, (TFloatPoint{-0.001f, 0}));
  EXPECT_EQ(g.GetGuide(nv)->EndPoint, (TFloatPoint{0, -0.001f}));

  // The page fits its guides to every new size.
  p.SetPageWidth(297);
  p.SetPageHeight(420);
  EXPECT_EQ(g.GetGuide(h)->EndPoint.X, 297.0f);
  EXPECT_EQ(g.GetGuide(nh)->EndPoint.X, 297.0f);
  EXPECT_EQ(g.GetGuide(v)->EndPoint.Y, 420.0f);
  EXPECT_EQ(g.GetGuide(nv)->EndPoint.Y, 420.0f);

  g.DeleteGuide(7);
  EXPECT_EQ(g.GetCount(), 4);
  g.DeleteGuide(0);
  EXPECT_EQ(g.GetCount(), 3);
  EXPECT_EQ(g.GetGuide(0)->StartPoint.Y, 50.0f);
}

TEST_F(PageTest, XorPenColours) {
  struct Row {
    uint32_t Colour, Pen;
  } rows[] = {{0x0000FF, 0xFFFF00}, {0x808080, 0xFFFFFF}, {0x818181, 0x000000},
              {0xFF0000, 0x00FFFF}, {0x80FF81, 0xFF0000}, {0xFFFFFF, 0x000000}};
  for (const Row &r : rows)
    EXPECT_EQ(GuideXorColor(TColor(r.Colour)).Value, r.Pen) << std::hex << r.Colour;

  TdtpPage p;
  EXPECT_EQ(p.Guides().PenColor(), TColor(0xFFFF00));
  // A colour equal to the current pen still changes the pen.
  p.SetGuideColor(TColor(0xFFFF00));
  EXPECT_EQ(p.Guides().PenColor(), TColor(0x0000FF));

  // XOR over white paper shows the guide colour; a second stroke erases it.
  TBitmap32 bmp(20, 10);
  bmp.Clear(clWhite32);
  p.SetGuideColor(TColor(0x0000FF));
  p.SetTransformMatrix(TFloatMatrix{}); // identity: 1 px per mm
  TRect r = p.Guides().DrawGuideLine(bmp, TFloatPoint{2, 4}, TFloatPoint{30, 4});
  EXPECT_EQ(r, (TRect{2, 4, 20, 5}));
  EXPECT_EQ(bmp.Pixel(2, 4), TColor32(0xFFFF0000));
  EXPECT_EQ(bmp.Pixel(19, 4), TColor32(0xFFFF0000));
  EXPECT_EQ(bmp.Pixel(1, 4), clWhite32);
  p.Guides().DrawGuideLine(bmp, TFloatPoint{2, 4}, TFloatPoint{30, 4});
  EXPECT_EQ(bmp.Pixel(2, 4), clWhite32);
  // Far outside the bitmap nothing is touched, whatever the slant.
  EXPECT_TRUE(XorLine(bmp, TPoint{-2000000000, 5}, TPoint{2000000000, 2000000000}, clWhite32).IsEmpty());
  EXPECT_FALSE(XorLine(bmp, TPoint{-2000000000, -2000000000}, TPoint{2000000000, 2000000000}, clWhite32).IsEmpty());
}

QApplication &App() {
  static int argc = 1;
  static char name[] = "page_test";
  static char *argv[] = {name, nullptr};
  // Never destroyed: the pointing device the mouse events create must outlive it at exit.
  static QApplication *app = new QApplication(argc, argv);
  return *app;
}

TEST_F(PageTest, GuidesPulledOutOfTheRulers) {
  App();
  TdtpRsRuler top, left;
  top.SetDirection(rdTop);
  left.SetDirection(rdLeft);
  top.resize(400, 20);
  left.resize(20, 400);
  struct TRulerDoc : TTestPageDocument {
    TdtpRsRuler *Left = nullptr, *Top = nullptr;
    TdtpRsRuler *RulerLeft() const override { return Left; }
    TdtpRsRuler *RulerTop() const override { return Top; }
  } doc;
  doc.Left = &left, doc.Top = &top;
  doc.Zoom = 1; // one control pixel per mm
  TdtpPage p;
  doc.Attach(p);
  p.AttachRulers(true);
  ASSERT_TRUE(bool(top.OnRulerMouse));

  auto send = [&](TdtpRsRuler &R, QEvent::Type T, QPointF Pos, Qt::MouseButtons B) {
    QMouseEvent e(T, Pos, R.mapToGlobal(Pos), T == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, B,
                  Qt::NoModifier);
    R.OnRulerMouse(&R, &e);
  };
  // Press and release on the top ruler: a zero-length horizontal guide at y = 0 stays.
  send(top, QEvent::MouseButtonPress, QPointF(50, 10), Qt::LeftButton);
  send(top, QEvent::MouseButtonRelease, QPointF(50, 10), Qt::NoButton);
  ASSERT_EQ(p.Guides().GetCount(), 1);
  EXPECT_EQ(p.Guides().GetGuide(0)->StartPoint, (TFloatPoint{0, 0}));
  EXPECT_EQ(p.DraggedGuide(), -1);
  EXPECT_EQ(doc.Cursors.back(), 0);

  // Pulled down to y = 80 (mouse at ruler y 100): a full-width horizontal guide.
  send(top, QEvent::MouseButtonPress, QPointF(50, 10), Qt::LeftButton);
  send(top, QEvent::MouseMove, QPointF(60, 100), Qt::LeftButton);
  EXPECT_EQ(left.HairLinePos(), 80);
  EXPECT_EQ(top.HairLinePos(), 60);
  send(top, QEvent::MouseButtonRelease, QPointF(60, 100), Qt::NoButton);
  ASSERT_EQ(p.Guides().GetCount(), 2);
  EXPECT_EQ(p.Guides().GetGuide(1)->StartPoint, (TFloatPoint{0, 80}));
  EXPECT_EQ(p.Guides().GetGuide(1)->EndPoint, (TFloatPoint{210, 80}));

  // A vertical guide dragged back onto its ruler is deleted.
  send(left, QEvent::MouseButtonPress, QPointF(10, 50), Qt::LeftButton);
  EXPECT_EQ(doc.Cursors.back(), -40);
  send(left, QEvent::MouseMove, QPointF(130, 50), Qt::LeftButton);
  EXPECT_EQ(p.Guides().GetGuide(2)->StartPoint.X, 110.0f);
  send(left, QEvent::MouseMove, QPointF(5, 50), Qt::LeftButton);
  send(left, QEvent::MouseButtonRelease, QPointF(5, 50), Qt::NoButton);
  EXPECT_EQ(p.Guides().GetCount(), 2);
  EXPECT_TRUE(p.ThumbnailOutOfDate());

  // Dragging an existing guide moves it.
  EXPECT_TRUE(p.BeginGuideDrag(TFloatPoint{100, 80.1f}));
  EXPECT_EQ(doc.Cursors.back(), -39);
  EXPECT_EQ(p.DraggedGuide(), 1);
  p.MoveGuide(TFloatPoint{100, 120});
  p.EndGuideDrag();
  EXPECT_FALSE(p.GuideDragging());
  EXPECT_EQ(p.Guides().GetGuide(1)->StartPoint.Y, 120.0f);

  p.AttachRulers(false);
  EXPECT_FALSE(bool(top.OnRulerMouse));
}

// ---------------------------------------------------------------------------------------
// Page XML

class PageXmlTest : public PageTest {
protected:
  // A page of its own with two guides and a child shape.
  void Fill(TdtpPage &P) {
    P.SetIsDefaultPage(false);
    P.SetOwnSettings(11.5f, 12, 13.25f, 14, 4, TColor(0x00C0FFEE), TColor(0x00F0F0F0));
    P.SetPageWidth(297);
    P.SetPageHeight(210);
    int a = P.Guides().AddGuide(false);
    P.Guides().SetGuide(a, TFloatPoint{33.3f, 0}, TFloatPoint{33.3f, 210});
    int b = P.Guides().AddGuide(true);
    P.Guides().SetGuide(b, TFloatPoint{0, 44.4f}, TFloatPoint{297, 44.4f});
    auto child = std::make_unique<TdtpShape>();
    child->SetBounds(10, 20, 30, 40);
    P.AddShape(std::move(child));
  }
};

TEST_F(PageXmlTest, OwnPageElementOrderAndRoundTrips) {
  TdtpPage p;
  Doc.Attach(p);
  Doc.MarginLeft = 11.5f, Doc.MarginTop = 12, Doc.MarginRight = 13.25f, Doc.MarginBottom = 14, Doc.GridSize = 8;
  Fill(p);
  auto doc = PageXml(p);
  std::vector<QString> names = ElementNames(*doc->Root());
  const char *expected[] = {"IsDefaultPage", "MarginLeft", "MarginTop", "MarginRight", "MarginBottom", "GridSize",
                            "GridColor",     "PageColor",  "PageWidth", "PageHeight",  "PageGuides",   "ClassName"};
  ASSERT_GE(names.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(names[i], QString::fromLatin1(expected[i])) << i;
  const TXmlNode *root = doc->Root();
  EXPECT_EQ(root->ReadString(u"IsDefaultPage"), QStringLiteral("false"));
  EXPECT_EQ(root->ReadString(u"GridColor"), QStringLiteral("$00C0FFEE"));
  EXPECT_EQ(root->ReadString(u"MarginRight"), QStringLiteral("13.25"));
  const TXmlNode *guides = root->NodeByName(u"PageGuides");
  EXPECT_EQ(ElementNames(*guides),
            (std::vector<QString>{QStringLiteral("Cnt"), QStringLiteral("0"), QStringLiteral("1")}));
  EXPECT_EQ(ElementNames(*guides->NodeByName(u"1")),
            (std::vector<QString>{QStringLiteral("SPX"), QStringLiteral("SPY"), QStringLiteral("EPX"),
                                  QStringLiteral("EPY")}));

  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    QByteArray first = binary ? doc->WriteToBinaryString() : doc->WriteToString();
    auto in = CreateXmlDocument(QString());
    in->ReadFromString(first);
    TTestPageDocument other;
    other.Guide = TColor(0x00FF00);
    TdtpPage q;
    other.Attach(q);
    q.SetModified(true);
    q.LoadFromXml(in->Root());
    EXPECT_FALSE(q.GetIsDefaultPage());
    EXPECT_EQ(q.GetMarginLeft(), 11.5f);
    EXPECT_EQ(q.GetMarginRight(), 13.25f);
    EXPECT_EQ(q.GetGridSize(), 4.0f);
    EXPECT_EQ(q.GetPageColor(), TColor(0x00F0F0F0));
    EXPECT_EQ(q.GetPageWidth(), 297.0f);
    EXPECT_EQ(q.GetShapeCount(), 1);
    ASSERT_EQ(q.Guides().GetCount(), 2);
    EXPECT_EQ(q.Guides().GetGuide(1)->StartPoint, (TFloatPoint{0, 44.4f}));
    // The guides take the reading document's colour; the thumbnail counts as up to date.
    EXPECT_EQ(q.Guides().Color(), TColor(0x00FF00));
    EXPECT_FALSE(q.ThumbnailOutOfDate());
    auto again = PageXml(q);
    QByteArray second = binary ? again->WriteToBinaryString() : again->WriteToString();
    EXPECT_EQ(second, first);
  }
}

TEST_F(PageXmlTest, ReadingAddsGuidesAndDefaultPagesReadNoSettings) {
  TdtpPage source;
  Fill(source); // no document: stays a default page, but has guides
  auto doc = PageXml(source);
  EXPECT_EQ(doc->Root()->NodeByName(u"MarginLeft"), nullptr);
  TdtpPage q;
  int kept = q.Guides().AddGuide(true);
  q.Guides().SetGuide(kept, TFloatPoint{0, 1}, TFloatPoint{210, 1});
  q.LoadFromXml(doc->Root());
  EXPECT_EQ(q.Guides().GetCount(), 3);
  EXPECT_EQ(q.Guides().GetGuide(0)->StartPoint.Y, 1.0f);
  // A default page takes its size from the shape's box.
  EXPECT_EQ(q.GetPageWidth(), 297.0f);
  EXPECT_EQ(q.OwnMarginLeft(), 10.0f);

  // Not a default page, but no margin elements: margins of 0 mm.
  auto bare = CreateXmlDocument(QStringLiteral("PageK"));
  bare->Root()->WriteBool(QStringLiteral("IsDefaultPage"), false);
  TdtpPage r;
  r.LoadFromXml(bare->Root());
  EXPECT_EQ(r.GetMarginLeft(), 0.0f);
  EXPECT_EQ(r.GetMarginBottom(), 0.0f);
  EXPECT_EQ(r.GetGridSize(), 0.0f);
  EXPECT_EQ(r.GetGridColor(), TColor(0xFFFFC0));
}

TEST_F(PageXmlTest, HostileGuideCountsAreRefusedAndLeaveThePageAsItWas) {
  const char *const cases[] = {
      "<Cnt>-1</Cnt>",        "<Cnt>3</Cnt><0/><1/>",     "<Cnt>2147483647</Cnt><0/>",
      "<Cnt>2</Cnt><0/><2/>", "<Cnt>2</Cnt><0/><x>1</x>",
  };
  for (const char *c : cases) {
    SCOPED_TRACE(c);
    QByteArray xml = QByteArray("<?xml version=\"1.0\"?><PageK><IsDefaultPage>false</IsDefaultPage>"
                                "<MarginLeft>3</MarginLeft><PageGuides>") +
                     c + "</PageGuides><Name>x</Name></PageK>";
    auto in = CreateXmlDocument(QString());
    in->ReadFromString(xml);
    TdtpPage p;
    p.AddShape(std::make_unique<TdtpShape>());
    EXPECT_THROW(p.LoadFromXml(in->Root()), EInvalidFile);
    EXPECT_EQ(p.Guides().GetCount(), 0);
    EXPECT_EQ(p.GetShapeCount(), 1);
    EXPECT_EQ(p.Name(), QString());
    EXPECT_EQ(p.OwnMarginLeft(), 10.0f);
  }
  // Extra elements beyond the count are ignored; a count of 0 reads nothing.
  auto in = CreateXmlDocument(QString());
  in->ReadFromString(
      "<PageK><PageGuides><Cnt>1</Cnt><0><SPX>5</SPX><EPX>5</EPX><EPY>9</EPY></0><1/></PageGuides></PageK>");
  TdtpPage p;
  p.LoadFromXml(in->Root());
  ASSERT_EQ(p.Guides().GetCount(), 1);
  EXPECT_EQ(p.Guides().GetGuide(0)->EndPoint, (TFloatPoint{5, 9}));
}

} // namespace
