// The document's on-screen control and its event-loop parts, on the offscreen platform.

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/pageguides.h"
#include "engine/document/rsruler.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/rasterformats.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/polygonshape.h"
#include "tests/engine/shapetestkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DocumentControlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "documentcontrol_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    RegisterTestShapeClasses();
    RegisterLineShapeClasses();
    RegisterPageClasses();
    RegisterPolygonShapeClasses();
    RegisterBitmapShapeClasses();
    RegisterCropBitmapClass();
    RegisterRasterFormats();
    RegisterBitmapResourceClasses();
  }
};

// What the window shows of the view: its backing store, as the last paints left it.
QImage OnScreen(QWidget &Window, QWidget &View) {
  const QRect r(View.mapTo(&Window, QPoint(0, 0)), View.size());
  return Window.screen()->grabWindow(Window.winId(), r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
      QImage::Format_RGB32);
}

// The view painted from the page alone, as a full repaint without any drag image paints it.
QImage FromThePage(TdtpDocument &Doc, TdtpDocumentControl &Control) {
  const QSize size = Control.viewport()->size();
  TBitmap32 buffer(size.width(), size.height());
  buffer.Clear(TColor32(Control.Color.rgba()));
  Doc.PaintDocument(buffer, QRect(QPoint(0, 0), size));
  QImage image = buffer.AsQImage().copy();
  {
    QPainter canvas(&image);
    Doc.PaintHandles(canvas);
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

// The largest difference of one colour channel between two pictures of one size, and where.
int LargestDifference(const QImage &A, const QImage &B, QPoint &At) {
  int most = A.size() == B.size() ? 0 : 255;
  for (int y = 0; y < std::min(A.height(), B.height()); ++y)
    for (int x = 0; x < std::min(A.width(), B.width()); ++x) {
      const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      if (d > most) most = d, At = QPoint(x, y);
    }
  return most;
}

TEST_F(DocumentControlTest, PaintsThePageAndForwardsInput) {
  TdtpDocument doc;
  EXPECT_EQ(doc.Control(), nullptr);
  QWidget parent;
  int pageChanges = 0;
  doc.OnPageChanged = [&](TdtpDocument *, TdtpPage *) { ++pageChanges; };
  const float dpm = doc.ScreenDpm();
  TdtpDocumentControl *control = doc.CreateControl(&parent);
  EXPECT_EQ(doc.CreateControl(&parent), control);
  doc.SetScreenDpm(dpm); // the checks below measure at the default resolution
  doc.UpdateVirtualSize();
  EXPECT_EQ(pageChanges, 1); // a control with a parent reports the current page
  control->Color = QColor(Qt::gray);
  control->resize(400, 300);
  doc.GetCurrentPage()->SetIsDefaultPage(false);
  doc.GetCurrentPage()->SetOwnSettings(10, 10, 10, 10, 5, TColor(0xFFFFC0), TColor(0x0000FF));
  QImage shot = control->viewport()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixelColor(20, 20), QColor(255, 0, 0)); // the red paper of the page
  EXPECT_EQ(control->VirtualSize(), QSize(1260, 1774));  // 210 x 297 mm at 150 dpi, 10-pixel border

  std::vector<std::string> got;
  doc.OnMouseDown = [&](TdtpDocument *, TdtpMouseButton, TShiftState, int, int) { got.push_back("down"); };
  doc.OnMouseUp = [&](TdtpDocument *, TdtpMouseButton, TShiftState, int, int) { got.push_back("up"); };
  doc.OnKeyDown = [&](TdtpDocument *, int &Key, Qt::KeyboardModifiers) {
    got.push_back("key" + std::to_string(Key));
  };
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(control->viewport(), &press);
  QApplication::sendEvent(control->viewport(), &release);
  QApplication::sendEvent(control, &key);
  EXPECT_EQ(got, (std::vector<std::string>{"down", "up", "key37"}));
}

TEST_F(DocumentControlTest, AGuidePulledFromARulerFollowsEveryMoveAcrossRepaints) {
  TdtpDocument doc;
  QWidget parent;
  TdtpDocumentControl *control = doc.CreateControl(&parent);
  control->resize(400, 300);
  TdtpRsRuler top(&parent), left(&parent);
  top.resize(400, 20);
  left.resize(20, 300);
  doc.SetRulerTop(&top);
  doc.SetRulerLeft(&left);
  TdtpPage *page = doc.GetCurrentPage();
  ASSERT_TRUE(bool(top.OnRulerMouse));
  auto send = [&](QEvent::Type T, QPointF Pos, Qt::MouseButtons B) {
    QMouseEvent e(T, Pos, top.mapToGlobal(Pos), T == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, B,
                  Qt::NoModifier);
    top.OnRulerMouse(&top, &e);
  };
  send(QEvent::MouseButtonPress, QPointF(50, 10), Qt::LeftButton);
  for (int y : {60, 90, 120}) {
    send(QEvent::MouseMove, QPointF(50, y), Qt::LeftButton);
    const QImage shot = control->viewport()->grab().toImage(); // a repaint between the moves
    ASSERT_FALSE(shot.isNull());
    const float mm = page->ScreenToShape(TFloatPoint{50, float(y - 20)}).Y;
    EXPECT_FLOAT_EQ(page->Guides().GetGuide(0)->StartPoint.Y, mm) << y;
    EXPECT_EQ(page->DraggedGuide(), 0);
  }
  send(QEvent::MouseButtonRelease, QPointF(50, 120), Qt::NoButton);
  EXPECT_EQ(page->DraggedGuide(), -1);
  EXPECT_FLOAT_EQ(page->Guides().GetGuide(0)->StartPoint.Y, page->ScreenToShape(TFloatPoint{50, 100}).Y);
}

TEST_F(DocumentControlTest, AShapeThatFailsToRenderIsLeftOutOnTheScreen) {
  struct TFailing : TTestPictureShape {
    void Paint(TBitmap32 &, TDeviceContext &) override { throw EConvertError(QStringLiteral("bad value")); }
  };
  TdtpDocument doc;
  QStringList reports;
  doc.OnRenderError = [&](TdtpDocument *, TdtpShape *Shape, const QString &Message) {
    reports.append((Shape ? QStringLiteral("shape: ") : QStringLiteral("page: ")) + Message);
  };
  QWidget parent;
  TdtpDocumentControl *control = doc.CreateControl(&parent);
  control->resize(400, 300);
  doc.GetCurrentPage()->SetIsDefaultPage(false);
  doc.GetCurrentPage()->SetOwnSettings(10, 10, 10, 10, 5, TColor(0xFFFFC0), TColor(0x0000FF));
  auto bad = std::make_unique<TFailing>();
  bad->SetBounds(0, 0, 50, 50);
  TdtpShape *failing = bad.get();
  doc.AddShape(std::move(bad));
  const QImage shot = control->viewport()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixelColor(20, 20), QColor(255, 0, 0)); // the page is painted all the same
  // Reported once, not at every repaint; a change of the shape makes a new failure news.
  for (int i = 0; i < 3; ++i) {
    doc.Invalidate();
    control->viewport()->grab();
  }
  EXPECT_EQ(reports, QStringList{QStringLiteral("shape: bad value")});
  failing->SetBounds(5, 5, 50, 50);
  control->viewport()->grab();
  EXPECT_EQ(reports.size(), 2);
  // Output to paper still raises.
  TBitmap32 paper(100, 100);
  TDeviceContext printer;
  printer.DeviceType = TDeviceType::dtPrinter;
  printer.Dpm = printer.TargetDpm = 1;
  EXPECT_THROW(doc.GetCurrentPage()->Render(paper, TFloatRect{0, 0, 100, 100}, printer), Exception);
}

TEST_F(DocumentControlTest, AFreehandShapeInsertedInItsDrawingStateDrawsWithThePlacingDrag) {
  TdtpDocument doc;
  doc.SetUndoEnabled(true);
  QWidget parent;
  TdtpDocumentControl *control = doc.CreateControl(&parent);
  control->resize(400, 300);
  auto made = std::make_unique<TdtpFreehandShape>();
  made->SetDrawing(true);
  TdtpFreehandShape *f = made.get();
  doc.BeginInsertShape(std::move(made));
  auto send = [&](QEvent::Type T, QPointF Pos, Qt::MouseButtons Buttons) {
    QMouseEvent e(T, Pos, control->viewport()->mapToGlobal(Pos), T == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  Buttons, Qt::NoModifier);
    QApplication::sendEvent(control->viewport(), &e);
  };
  const QPointF path[] = {{60, 60}, {80, 70}, {100, 90}, {120, 100}};
  send(QEvent::MouseButtonPress, path[0], Qt::LeftButton);
  ASSERT_EQ(doc.GetShapeCount(), 1);
  EXPECT_TRUE(f->IsEditing());
  for (const QPointF &p : path) send(QEvent::MouseMove, p, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, path[3], Qt::NoButton);
  EXPECT_FALSE(f->Drawing());
  EXPECT_TRUE(f->IsEditing()); // the next stroke may follow
  ASSERT_GE(f->Polylines().size(), 1u);
  const auto &stroke = f->Polylines()[0];
  ASSERT_EQ(stroke.size(), 4u);
  // The stroke runs from the press to the release.
  for (size_t i : {size_t(0), size_t(3)}) {
    const TFloatPoint at = f->ShapeToScreen(stroke[i]);
    EXPECT_NEAR(at.X, path[i].x(), 2) << i;
    EXPECT_NEAR(at.Y, path[i].y(), 2) << i;
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(control, &enter);
  EXPECT_EQ(doc.GetShapeCount(), 1); // kept: it holds a line
  EXPECT_FALSE(f->IsEditing());
  EXPECT_EQ(f->Polylines().size(), 1u);
  EXPECT_EQ(doc.UndoStack().GroupCount(), 0);
  // The insertion and the drawing are one undo step.
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.GetShapeCount(), 0);
  EXPECT_EQ(doc.UndoCount(), 0);
  ASSERT_TRUE(doc.Redo());
  ASSERT_EQ(doc.GetShapeCount(), 1);
  auto *back = dynamic_cast<TdtpFreehandShape *>(doc.Shapes(0));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Polylines().size(), 1u);
  EXPECT_EQ(back->Polylines()[0].size(), 4u);
}

TEST_F(DocumentControlTest, DecodesMouseEventsAndMapsKeys) {
  TdtpDocument doc;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(-5, 70000), QPointF(0, 0), Qt::RightButton,
                    Qt::RightButton | Qt::MiddleButton, Qt::ShiftModifier | Qt::AltModifier);
  const TdtpMouseData m = doc.DecodeMouseMessage(press);
  EXPECT_EQ(m.X, -5);
  EXPECT_EQ(m.Y, int(int16_t(70000))); // client coordinates travel as 16-bit values
  EXPECT_FALSE(m.Left);
  EXPECT_TRUE(m.Right);
  EXPECT_TRUE(m.Middle);
  EXPECT_TRUE(m.Shift);
  EXPECT_TRUE(m.Alt);
  EXPECT_FALSE(m.Ctrl);
  const std::pair<int, int> keys[] = {{Qt::Key_Escape, 27}, {Qt::Key_Left, 37}, {Qt::Key_Down, 40},
                                      {Qt::Key_Delete, 46}, {Qt::Key_F2, 113},  {Qt::Key_F5, 116},
                                      {Qt::Key_A, 65},      {Qt::Key_7, 55},    {Qt::Key_Tab, 9},
                                      {Qt::Key_unknown, 0}};
  for (const auto &[qt, vk] : keys)
    EXPECT_EQ(VirtualKeyOf(qt), vk) << qt;
}

TEST_F(DocumentControlTest, ControlOutlivesOrDiesBeforeTheDocument) {
  auto doc = std::make_unique<TdtpDocument>();
  QWidget parent;
  TdtpDocumentControl *control = doc->CreateControl(&parent);
  doc.reset();
  EXPECT_EQ(control->Document(), nullptr);
  control->resize(100, 100);
  (void)control->viewport()->grab(); // paints without a document

  TdtpDocument doc2;
  delete doc2.CreateControl();
  EXPECT_EQ(doc2.Control(), nullptr);
}

TEST_F(DocumentControlTest, PostedRemovalAndAnimationRunFromTheEventLoop) {
  TdtpDocument doc;
  doc.AddShape(std::make_unique<TTestPictureShape>());
  const int32_t id = doc.Shapes(0)->ShapeID();
  doc.PostRemoveShape(id);
  EXPECT_EQ(doc.GetShapeCount(), 1); // later, not now
  int ticks = 0;
  doc.OnAnimate = [&](TdtpDocument *) { ++ticks; };
  QElapsedTimer t;
  t.start();
  while ((ticks == 0 || doc.GetShapeCount() > 0) && t.elapsed() < 2000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(doc.GetShapeCount(), 0);
  EXPECT_GT(ticks, 0);
}

} // namespace

// Dragging a photo by its body shows on the screen what painting the page shows: while it
// moves (steps of whole pixels) and after the release (also after grid-snapped steps, which
// move it by fractions of a pixel), with a shape above it, and with a guide in front of it.
TEST_F(DocumentControlTest, DraggingAPhotoShowsWhatThePageShows) {
  QTemporaryDir dir;
  // A picture whose neighbouring pixels differ, so that a shift of a pixel shows.
  QImage picture(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
  const QString file = dir.filePath(QStringLiteral("photo.png"));
  ASSERT_TRUE(picture.save(file, "PNG"));
  struct TCase {
    const char *Name;
    bool Snap, ShapeAbove, Guide;
    int Step; // pointer pixels per move
    bool WhileMoving; // the picture during the drag is compared too
    // Shown from its image, a move is painted before the mouse event returns, without a turn
    // of the event loop.
    bool AtOnce;
  } cases[] = {
      {"alone", false, false, false, 3, true, true},
      {"snapped to the grid", true, false, false, 11, false, false},
      {"under another shape", false, true, false, 3, true, false},
      {"with a guide in front", false, false, true, 3, true, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TdtpDocument doc;
    doc.SetUndoEnabled(true);
    QWidget window;
    TdtpDocumentControl *control = doc.CreateControl(&window);
    control->resize(520, 420);
    TdtpPage *page = doc.GetCurrentPage();
    page->SetIsDefaultPage(false);
    page->SetOwnSettings(10, 10, 10, 10, 5, TColor(0xFFFFFF), TColor(0xC0C0C0));
    doc.SetSnapToGrid(c.Snap);
    auto photo = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap *p = photo.get();
    doc.AddShape(std::move(photo));
    p->SetBounds(20.3f, 15.7f, 40, 30);
    ASSERT_TRUE(p->LoadPictureFile(file));
    if (c.ShapeAbove) {
      auto r = std::make_unique<TdtpRectangleShape>();
      r->SetBounds(45, 30, 20, 20);
      r->SetFillColor(TColor(0x2080F0));
      doc.AddShape(std::move(r));
    }
    doc.SetGuidesVisible(true);
    doc.SetGuidesToFront(true);
    if (c.Guide) page->Guides().SetGuide(page->Guides().AddGuide(true), TFloatPoint{0, 40}, TFloatPoint{210, 40});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "the window cannot be activated here";
    control->setFocus();
    doc.ZoomTo100(); // the page's width in the window
    QWidget *view = control->viewport();
    auto send = [&](QEvent::Type T, QPoint Pos, Qt::MouseButtons Buttons, bool Deliver = true) {
      QMouseEvent e(T, QPointF(Pos), QPointF(view->mapToGlobal(Pos)), T == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    Buttons, Qt::NoModifier);
      QApplication::sendEvent(view, &e);
      // The window paints what the event changed, as its next update does.
      if (Deliver) QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    };
    const TFloatPoint grip = p->ShapeToScreen(TFloatPoint{12, 10});
    QPoint at(int(grip.X), int(grip.Y));
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    ASSERT_TRUE(p->Selected());
    const float left = p->DocLeft();
    bool shown = false;
    int atOnceMoves = 0;
    for (int i = 0; i < 8; ++i) {
      at += i < 4 ? QPoint(c.Step, c.Step / 3) : QPoint(c.Step / 3, -c.Step);
      // Once a paint has shown the image (the drag's first paint takes it).
      const bool atOnce = c.AtOnce && doc.DragImageShown();
      atOnceMoves += atOnce;
      send(QEvent::MouseMove, at, Qt::LeftButton, !atOnce);
      shown = shown || doc.DragImageShown();
      if (!c.WhileMoving || i < 1) continue;
      QPoint where;
      EXPECT_LE(LargestDifference(OnScreen(window, *view), FromThePage(doc, *control), where), 2)
          << "step " << i << " at " << where.x() << "," << where.y();
      QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    }
    ASSERT_NE(p->DocLeft(), left) << "the photo did not move";
    // The opaque photo moves as an image, unless a shape lies over it where it goes.
    if (!c.ShapeAbove) {
      EXPECT_TRUE(shown);
    }
    if (c.AtOnce) {
      EXPECT_GE(atOnceMoves, 5);
    }
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_FALSE(doc.DragImageShown());
    const QImage after = OnScreen(window, *view);
    view->repaint();
    QPoint where;
    EXPECT_LE(LargestDifference(after, OnScreen(window, *view), where), 2) << where.x() << "," << where.y();
  }
}
