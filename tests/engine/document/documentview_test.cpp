// The document's view: zoom steps and fits, scrolling, the rulers link, painting and the
// engine's cursors, on the offscreen platform.

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/documentcursors.h"
#include "engine/document/rsruler.h"
#include "engine/shapes/polygonshape.h"
#include "platform/core/numeric.h"
#include "platform/ui/screencursors.h"
#include "tests/engine/shapetestkit.h"

#include <QApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks that a document and the scrolling control that shows it agree on scale, scroll position
// and what is painted. A fit turns the client size into a scale in pixels per millimetre; the
// scale and the page size give the control's virtual size, and the scroll position divided by the
// scale gives the window's origin in millimetres, on which the conversions and rulers rest. 100
// percent is not one fixed scale: it is this constant after MakeView, but the full-width scale
// after ZoomTo100. Layout has to settle before a fit or a scroll means anything, so events are
// processed between showing the parent and zooming.
constexpr float DefaultDpm = 5.9055118f;

class DocumentViewTest : public ::testing::Test {
protected:
  // Runs before the first fixture object is built, as Parent is a widget and Qt wants an
  // application object before any widget. argc and argv are static because QApplication keeps
  // referring to them for as long as it lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "documentview_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    RegisterTestShapeClasses();
    RegisterPageClasses();
  }

  // A frameless control of that client size, shown, on a 210 x 297 mm page.
  TdtpDocumentControl &MakeView(int Width, int Height, uint8_t ViewStyle) {
    TdtpDocumentControl *c = Doc.CreateControl(&Parent);
    // Back from the fit to the control's first, unlaid-out client.
    Doc.SetScreenDpm(DefaultDpm);
    c->setFrameShape(QFrame::NoFrame);
    c->Color = QColor(Qt::gray);
    Parent.resize(Width, Height);
    c->setGeometry(0, 0, Width, Height);
    Parent.show();
    // Delivers the pending show and resize events, so that the style and any later zoom work from
    // the real client size.
    QApplication::processEvents();
    Doc.SetViewStyle(ViewStyle);
    return *c;
  }

  // Members are destroyed in reverse order, so here the document goes before the parent widget.
  // Tests that declare a local doc ahead of its parent tear down the other way round, so both
  // orders have to work.
  QWidget Parent;
  TdtpDocument Doc;
};

TEST_F(DocumentViewTest, ZoomToFitAndZoomTo100InBothViewStyles) {
  struct Row {
    uint8_t Style;
    int Width, Height;
    bool Fit;
    float Dpm, Percent;
  };
  // The fit takes the smaller of the height and width ratios, here the height. Style 0 leaves 23
  // pixels of the client unused (800 - 23 = 777, 600 - 23 = 577), style 1 leaves one. The
  // percentage compares the page's width in pixels with the usable width: 210 * 2.616 = 549 of 577
  // is 95.2. ZoomTo100 leaves 22 and 2 pixels of the width instead, hence 780 and 800 from 802.
  const Row rows[] = {
      {0, 600, 800, true, 777.0f / 297, 210 * (777.0f / 297) / 577 * 100}, // 2.616 px/mm, 95.2 %
      {1, 600, 800, true, 799.0f / 297, 210 * (799.0f / 297) / 599 * 100},
      {1, 802, 1200, false, 800.0f / 210, 100}, // 3.8095 px/mm
      {0, 802, 1200, false, 780.0f / 210, 100},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "style " << int(r.Style) << " " << r.Width << "x" << r.Height);
    // A new document for each row, so that no zoom or scroll bar is carried over from the row
    // before.
    TdtpDocument doc;
    QWidget parent;
    TdtpDocumentControl *c = doc.CreateControl(&parent);
    c->setFrameShape(QFrame::NoFrame);
    c->setGeometry(0, 0, r.Width, r.Height);
    parent.resize(r.Width, r.Height);
    parent.show();
    QApplication::processEvents();
    doc.SetViewStyle(r.Style);
    if (r.Fit)
      doc.ZoomToFit();
    else
      doc.ZoomTo100();
    EXPECT_NEAR(doc.ScreenDpm(), r.Dpm, 1e-4);
    EXPECT_NEAR(doc.ZoomPercent(), r.Percent, 1e-2);
    EXPECT_EQ(c->ClientWidth(), r.Width); // the page fits: no scroll bar came
    const int border = r.Style == 0 ? 20 : 0;
    EXPECT_EQ(c->VirtualSize(), QSize(int(std::lround(210 * doc.ScreenDpm() + border)),
                                      int(std::lround(297 * doc.ScreenDpm() + border))));
    // The page's origin: 10 pixels from the top-left in style 0, at (0, 0) in style 1.
    EXPECT_NEAR(doc.GetCurrentPage()->DocLeft() * doc.ScreenDpm(), border / 2, 1e-3);
  }
  EXPECT_NEAR(777.0f / 297, 2.616f, 1e-3);
  EXPECT_NEAR(210 * (777.0f / 297) / 577 * 100, 95.2f, 0.05f);
  EXPECT_NEAR(800.0f / 210, 3.8095f, 1e-4);
}

// At the full 802 pixels the scale would be 800 / 210 = 3.81, making the page 1131 pixels tall in
// a client of 600. The vertical bar this brings narrows the client, so the width has to be fitted
// a second time to what is left.
TEST_F(DocumentViewTest, FitPageWidthRefitsWhenAScrollBarAppears) {
  TdtpDocumentControl &c = MakeView(802, 600, 1);
  Doc.ZoomTo100();
  ASSERT_LT(c.ClientWidth(), 802); // the page is taller than the client
  EXPECT_NEAR(Doc.ScreenDpm(), (c.ClientWidth() - 2) / 210.0f, 1e-4);
  EXPECT_EQ(c.VirtualSize().width(), int(std::lround(210 * Doc.ScreenDpm())));
}

TEST_F(DocumentViewTest, ZoomStepsKeepTheCentreAndStopAtTheLimits) {
  TdtpDocumentControl &c = MakeView(600, 800, 0);
  c.ScrollBy(100, 200);
  ASSERT_EQ(c.ScrollPosition(), QPoint(100, 200));
  const TFloatPoint centre = Doc.ScreenToDoc(TFloatPoint{300, 400});
  Doc.ZoomIn();
  EXPECT_NEAR(Doc.ZoomPercent(), 110, 1e-3);
  EXPECT_NEAR(Doc.ScreenDpm(), DefaultDpm * 1.1f, 1e-4);
  // Scroll positions are whole pixels, so the centre can be kept only to within about a pixel.
  const TFloatPoint at = Doc.DocToScreen(centre);
  EXPECT_NEAR(at.X, 300, 1);
  EXPECT_NEAR(at.Y, 400, 1);
  // The window follows the new scroll position at the new scale.
  EXPECT_NEAR(Doc.WindowLeft(), c.ScrollPosition().x() / Doc.ScreenDpm(), 1e-4);

  // Far more calls than needed: fourteen steps from 100 give 379.7, still under 400, the fifteenth
  // gives 417.7, and the calls after that are refused.
  for (int i = 0; i < 30; ++i)
    Doc.ZoomIn();
  EXPECT_NEAR(Doc.ZoomPercent(), 100 * std::pow(1.1, 15), 0.05); // first step at or above 400
  const float dpm = Doc.ScreenDpm();
  Doc.ZoomIn();
  EXPECT_EQ(Doc.ScreenDpm(), dpm);

  // The limits are tested before the step.
  Doc.SetZoomPercent(399);
  // 399 is under 400, so one full step is still taken: 399 * 1.1 = 438.9.
  Doc.ZoomIn();
  EXPECT_NEAR(Doc.ZoomPercent(), 438.9, 1e-2);
  Doc.SetZoomPercent(26);
  // Zooming out divides by 1.1, so 26 ends below the limit at 23.636, while a view at exactly 25
  // does not move.
  Doc.ZoomOut();
  EXPECT_NEAR(Doc.ZoomPercent(), 23.636, 1e-2);
  Doc.SetZoomPercent(25);
  const float at25 = Doc.ScreenDpm();
  Doc.ZoomOut();
  EXPECT_EQ(Doc.ZoomPercent(), 25);
  EXPECT_EQ(Doc.ScreenDpm(), at25);
}

TEST_F(DocumentViewTest, ZoomPercentSetsTheZoomInsteadOfMultiplying) {
  TdtpDocumentControl &c = MakeView(600, 800, 0);
  (void)c;
  Doc.SetZoomPercent(150);
  Doc.SetZoomPercent(200);
  EXPECT_EQ(Doc.ZoomPercent(), 200);
  EXPECT_NEAR(Doc.ScreenDpm(), DefaultDpm * 2, 1e-4);
  // A view at (0, 0) stays there.
  EXPECT_EQ(Doc.Control()->ScrollPosition(), QPoint(0, 0));
  // With automatic width off, a new percentage is ignored and 200 stays.
  Doc.SetAutoWidth(false);
  Doc.SetZoomPercent(100);
  EXPECT_EQ(Doc.ZoomPercent(), 200);
  Doc.SetAutoWidth(true);
  // Zero and negative percentages are ignored too.
  Doc.SetZoomPercent(0);
  Doc.SetZoomPercent(-5);
  EXPECT_EQ(Doc.ZoomPercent(), 200);
}

TEST_F(DocumentViewTest, ScrollingMovesTheWindowInMillimetres) {
  TdtpDocumentControl &c = MakeView(600, 800, 0);
  int fired = 0;
  // Counts notifications: one scroll has to give exactly one.
  Doc.OnUpdateScrollPosition = [&](TdtpDocument *) { ++fired; };
  // 59 pixels at 5.9055 pixels per millimetre are 9.99 mm.
  c.ScrollBy(59, 0);
  EXPECT_NEAR(Doc.WindowLeft(), 9.99, 5e-3);
  EXPECT_EQ(Doc.WindowTop(), 0);
  EXPECT_EQ(fired, 1);
  // Conversions go both ways through the window.
  const TFloatPoint p = Doc.DocToScreen(Doc.ScreenToDoc(TFloatPoint{37, 81}));
  EXPECT_NEAR(p.X, 37, 1e-3);
  EXPECT_NEAR(p.Y, 81, 1e-3);
  // The second point is a size, not a corner: 10 wide from 10 ends at 20. With the window at 9.99
  // mm the left edge rounds to 0 and the right edge to 59.
  EXPECT_EQ(Doc.DocRectToScreen(TFloatPoint{10, 0}, TFloatPoint{10, 20}),
            (TRect{Round((10 - Doc.WindowLeft()) * DefaultDpm), 0, Round((20 - Doc.WindowLeft()) * DefaultDpm),
                   Round(20 * DefaultDpm)}));
  // Clamped to the virtual area.
  c.ScrollBy(100000, 100000);
  EXPECT_EQ(c.ScrollPosition(),
            QPoint(c.VirtualSize().width() - c.ClientWidth(), c.VirtualSize().height() - c.ClientHeight()));
  EXPECT_NEAR(Doc.WindowTop(), c.ScrollPosition().y() / DefaultDpm, 1e-3);
}

// With a client of one pixel the usable size is 1 - 23 in style 0 and 1 - 1 in style 1, so no
// positive scale exists and both fits must leave the zoom alone.
TEST_F(DocumentViewTest, TooSmallForAPositiveScaleKeepsTheZoom) {
  for (uint8_t style : {0, 1}) {
    TdtpDocument doc;
    QWidget parent;
    TdtpDocumentControl *c = doc.CreateControl(&parent);
    doc.SetScreenDpm(DefaultDpm);
    c->setFrameShape(QFrame::NoFrame);
    c->setGeometry(0, 0, 1, 1);
    parent.show();
    QApplication::processEvents();
    doc.SetViewStyle(style);
    doc.ZoomToFit();
    doc.FitPageWidth();
    EXPECT_EQ(doc.ScreenDpm(), DefaultDpm);
    EXPECT_EQ(doc.ZoomPercent(), 100);
    // The bounds cleared for measuring are back.
    const int border = style == 0 ? 20 : 0;
    EXPECT_EQ(c->VirtualSize(), QSize(Round(210 * DefaultDpm + border), Round(297 * DefaultDpm + border)));
    // And no division by a zero scale elsewhere.
    doc.SetScreenDpm(0);
    doc.SetScreenDpm(-1);
    // NaN compares false with everything, so a plain test for zero or less would let it through.
    doc.SetScreenDpm(NAN);
    doc.ScaleView(0);
    EXPECT_EQ(doc.ScreenDpm(), DefaultDpm);
    EXPECT_TRUE(std::isfinite(doc.ScreenToDoc(TFloatPoint{5, 5}).X));
  }
}

TEST_F(DocumentViewTest, RulersFollowTheScrollTheZoomAndThePage) {
  TdtpDocumentControl &c = MakeView(600, 800, 0);
  TdtpRsRuler top(&Parent), left(&Parent);
  left.SetDirection(rdLeft);
  TdtpRsRulerCorner corner(&Parent);
  Doc.SetRulerTop(&top);
  Doc.SetRulerLeft(&left);
  EXPECT_EQ(top.ScreenDpm(), TdtpRsRuler().ScreenDpm()); // not all three linked yet
  Doc.SetRulerCorner(&corner);
  // Client pixel 16 is 6 pixels right of the page's left edge at 10 pixels.
  EXPECT_NEAR(top.Offset(), 6, 1e-3);
  EXPECT_NEAR(left.Offset(), 6, 1e-3);
  EXPECT_NEAR(top.ScreenDpm(), DefaultDpm, 1e-6);
  EXPECT_EQ(top.Units(), ruMilli);
  EXPECT_EQ(corner.UnitText(), QStringLiteral("mm"));
  EXPECT_TRUE(bool(top.OnRulerMouse)); // the current page pulls guides out of them
  // The offset is the client pixel plus the scroll minus the page's origin: 16 + 100 - 10 = 106
  // across and 16 + 50 - 10 = 56 down.
  c.ScrollBy(100, 50);
  EXPECT_NEAR(top.Offset(), 106, 1e-2);
  EXPECT_NEAR(left.Offset(), 56, 1e-2);
  Doc.ZoomIn();
  EXPECT_NEAR(top.ScreenDpm(), Doc.ScreenDpm(), 1e-6);
  // The page's origin is held in millimetres, so the gap of 10 pixels grows with the zoom to 11.
  EXPECT_NEAR(top.Offset(), (16 + c.ScrollPosition().x()) - 10 * 1.1, 1e-2);
  Doc.SetRulerUnits(ruCenti);
  EXPECT_EQ(corner.UnitText(), QStringLiteral("cm"));
  // They wait while the page changes and then follow the new one: a small page needs no
  // scrolling, so its view starts at the top-left.
  auto small = std::make_unique<TdtpPage>();
  // At 110 percent 80 mm are about 520 pixels, 540 with the border, which fits the 600 x 800
  // client.
  small->SetPageWidth(80);
  small->SetPageHeight(80);
  Doc.AddPage(std::move(small));
  const double before = top.Offset();
  std::vector<double> during;
  Doc.OnPageChanged = [&](TdtpDocument *, TdtpPage *Page) {
    // Lets through only the call made for the new page once it is current; the update asked for at
    // that moment must leave the old offset in place.
    if (Page != Doc.Pages(1) || Doc.GetCurrentPage() != Page) return;
    Doc.UpdateRulers();
    during.push_back(top.Offset());
  };
  Doc.SetCurrentPageIndex(1);
  // The handler refers to locals of this test, which the document outlives.
  Doc.OnPageChanged = nullptr;
  ASSERT_EQ(c.ScrollPosition(), QPoint(0, 0));
  ASSERT_EQ(during.size(), 1u);
  EXPECT_NEAR(during[0], before, 1e-6);
  EXPECT_NEAR(top.Offset(), 6, 1e-2);
  EXPECT_NEAR(left.Offset(), 6, 1e-2);
  EXPECT_TRUE(bool(top.OnRulerMouse));
  // The rulers are locals and go before the document does, so they are unlinked first; unlinking
  // also takes the page's mouse handler off the ruler.
  Doc.SetRulerTop(nullptr);
  EXPECT_FALSE(bool(top.OnRulerMouse));
  Doc.SetRulerLeft(nullptr);
  Doc.SetRulerCorner(nullptr);
}

TEST_F(DocumentViewTest, AControlWithAParentStartsAtFullWidthWithoutAnUndoRecord) {
  TdtpDocument doc;
  std::vector<TdtpPage *> changed;
  doc.OnPageChanged = [&](TdtpDocument *, TdtpPage *Page) { changed.push_back(Page); };
  TdtpDocumentControl *c = doc.CreateControl(&Parent);
  (void)c;
  EXPECT_EQ(doc.ZoomPercent(), 100);
  EXPECT_NE(doc.ScreenDpm(), DefaultDpm);
  const float fitted = doc.ScreenDpm();
  // Fitting again must change nothing, which shows that creation had already fitted the width.
  doc.FitPageWidth();
  EXPECT_FLOAT_EQ(doc.ScreenDpm(), fitted);
  EXPECT_EQ(doc.UndoCount(), 0);
  // Creation reports the current page once, without repeats.
  EXPECT_EQ(changed, std::vector<TdtpPage *>{doc.GetCurrentPage()});

  // Without a parent the view keeps its resolution.
  TdtpDocument alone;
  // Without a parent widget the caller owns the control; it is declared after the document and so
  // is deleted first.
  std::unique_ptr<TdtpDocumentControl> own(alone.CreateControl());
  EXPECT_EQ(alone.ScreenDpm(), DefaultDpm);
}

TEST_F(DocumentViewTest, GrabShowsThePageWhereTheDocumentSaysItIs) {
  TdtpDocumentControl &c = MakeView(400, 300, 0);
  TdtpPage *page = Doc.GetCurrentPage();
  page->SetIsDefaultPage(false);
  // Colours are written with red in the low byte: 0x0000FF is the red expected across the page
  // below.
  page->SetOwnSettings(10, 10, 10, 10, 5, TColor(0xFFFFC0), TColor(0x0000FF));
  // Margin lines and the shadow would put other colours where the check expects flat ones.
  Doc.SetShowMargins(false);
  Doc.SetShowPageShadow(false);
  auto box = std::make_unique<TdtpRectangleShape>();
  box->SetBounds(50, 60, 40, 30);
  box->SetFillColor(TColor(0x00FF00));
  box->SetUseOutline(false);
  Doc.AddShape(std::move(box));
  // Compares every seventh pixel with the rectangles the document computes. A fatal assertion
  // leaves only this lambda, so the later checks still run.
  auto check = [&](const char *Where) {
    SCOPED_TRACE(Where);
    const QImage shot = c.viewport()->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(c.ClientWidth(), c.ClientHeight()));
    const TRect r = Doc.DocRectToScreen(TFloatPoint{page->DocLeft(), page->DocTop()},
                                        TFloatPoint{page->GetPageWidth(), page->GetPageHeight()});
    for (int y = 0; y < shot.height(); y += 7)
      for (int x = 0; x < shot.width(); x += 7) {
        const TRect b =
            Doc.DocRectToScreen(TFloatPoint{page->DocLeft() + 50, page->DocTop() + 60}, TFloatPoint{40, 30});
        // Grown by a pixel here and shrunk by one in the test below, so pixels on the box's edge,
        // where rounding may fall either way, are not judged; the page's edge is treated likewise.
        const bool inBox = x >= b.Left - 1 && x < b.Right + 1 && y >= b.Top - 1 && y < b.Bottom + 1;
        if (x >= b.Left + 1 && x < b.Right - 1 && y >= b.Top + 1 && y < b.Bottom - 1) {
          ASSERT_EQ(shot.pixelColor(x, y), QColor(0, 255, 0)) << x << "," << y;
        }
        if (inBox) continue;
        const bool inside = x >= r.Left + 1 && x < r.Right - 1 && y >= r.Top + 1 && y < r.Bottom - 1;
        const bool outside = x < r.Left - 1 || x >= r.Right + 1 || y < r.Top - 1 || y >= r.Bottom + 1;
        if (inside) {
          ASSERT_EQ(shot.pixelColor(x, y), QColor(255, 0, 0)) << x << "," << y;
        }
        if (outside) {
          ASSERT_EQ(shot.pixelColor(x, y), QColor(Qt::gray)) << x << "," << y;
        }
      }
  };
  Doc.ZoomToFit(); // the whole page with the border around it
  check("fitted");
  Doc.ZoomIn();
  Doc.ZoomIn();
  // Two steps after the fit the page is about 335 pixels tall in a client of 300, so the view does
  // move down.
  c.ScrollBy(40, 25);
  check("zoomed and scrolled");
  Doc.SetPagesVisible(false);
  const QImage hidden = c.viewport()->grab().toImage();
  // This pixel lay on the page in the zoomed view, so the control's own colour here shows that the
  // page is no longer painted.
  EXPECT_EQ(hidden.pixelColor(200, 150), QColor(Qt::gray));
}

TEST_F(DocumentViewTest, EngineCursorsByNumberAndName) {
  RegisterEngineCursors();
  // The order is the contract: entry i belongs to cursor number -30 - i, so the third name is -32.
  // A name inserted in the middle would shift those after it.
  const char *names[] = {"ROTATION",          "SIZECOPY",        "CRDTPCROSS",
                         "CRDTPCROSSLINE",    "CRDTPCROSSARROW", "CRDTPCROSSRECTANGLE",
                         "CRDTPCROSSELLIPSE", "CRDTPCROSSTEXT",  "CRDTPCROSSIMAGE",
                         "CRDTPHORIZGUIDE",   "CRDTPVERTGUIDE"};
  for (int i = 0; i < 11; ++i) {
    const int number = -30 - i;
    EXPECT_EQ(EngineCursorName(number), QString::fromLatin1(names[i]));
    EXPECT_TRUE(IsScreenCursorRegistered(number));
    EXPECT_TRUE(ScreenCursorImageLoads(number)) << number;
    const QCursor cursor = ScreenCursor(number);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
  }
  EXPECT_EQ(ScreenCursor(crDtpCross).hotSpot(), QPoint(10, 10));
  EXPECT_TRUE(EngineCursorName(-41).isEmpty());
  EXPECT_EQ(ScreenCursor(crHourGlass).shape(), Qt::WaitCursor);
  // A number nobody registered falls back to the arrow.
  EXPECT_EQ(ScreenCursor(-1000).shape(), Qt::ArrowCursor);
}

} // namespace
