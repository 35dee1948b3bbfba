/*
 * Drives the TRDWorkshop retouch dialog without a user: clicks its buttons, posts mouse events to
 * its picture view, and checks pixels, undo counts and the messages that reach a fake host. Tests
 * get a fresh host and the same noise picture from the fixture, build a window on them and act on
 * it through Mouse and Drag. Pixel coordinates hold only at zoom 100, so tests that draw set the
 * zoom before the first event. The last test goes through RetouchPicture, where the dialog runs
 * modally and is operated from a timer.
 */
#include "dialogtestkit.h"

#include "effects/retouchwindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <random>

namespace {

// Noise makes a copy from the wrong place show up, since neighbouring pixels are practically never
// alike. The fixed seed gives the same picture on each run, and the OR with 0xFF000000 makes it
// fully opaque.
TBitmap32 Noise(int W, int H) {
  std::mt19937 gen(5);
  TBitmap32 b(W, H);
  for (size_t i = 0; i < b.CellCount(); ++i) b.Bits()[i] = TColor32(gen() | 0xFF000000u);
  return b;
}

// The sizes are compared first: std::equal takes its length from A alone and would read past the
// end of a smaller B.
bool Same(const TBitmap32 &A, const TBitmap32 &B) {
  return A.Width() == B.Width() && A.Height() == B.Height() && std::equal(A.Bits(), A.Bits() + A.CellCount(), B.Bits());
}

// The helpers are static and take the window as a parameter, so they also work inside a lambda
// that does not capture the fixture, as in the modal test.
class RetouchWindowTest : public ::testing::Test {
protected:
  // Widgets need an application object, so this has to come before a test builds its window.
  void SetUp() override { DialogApp(); }
  // A mouse event on the view at picture point (X, Y) (zoom 100 %).
  static void Mouse(TRDWorkshop &W, QEvent::Type Type, int X, int Y, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    // Half a pixel is added to hit the centre of the picture point; a position on the pixel's edge
    // could round to its neighbour.
    const QPointF p(X + 0.5, Y + 0.5);
    // Qt reports no causing button for a move, but lists the left one as held. A release is the
    // reverse: the left button caused it and is no longer held.
    const Qt::MouseButton button = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(Type, p, W.ImageEnView2->mapToGlobal(p), button, held, Mods);
    // sendEvent delivers at once, not through the event queue, so a test can check the result on
    // the next line.
    QApplication::sendEvent(W.ImageEnView2, &e);
  }
  // A full stroke with one stop halfway. The midpoint uses integer division, so from (60, 40) to
  // (70, 40) the pointer passes (65, 40).
  static void Drag(TRDWorkshop &W, TPoint From, TPoint To) {
    Mouse(W, QEvent::MouseButtonPress, From.X, From.Y);
    Mouse(W, QEvent::MouseMove, (From.X + To.X) / 2, (From.Y + To.Y) / 2);
    Mouse(W, QEvent::MouseMove, To.X, To.Y);
    Mouse(W, QEvent::MouseButtonRelease, To.X, To.Y);
  }
  TFakeDialogHost Host;
  // Stays const as the reference that pictures are compared with after edits and undo.
  const TBitmap32 Original = Noise(120, 80);
};

// Clicks through the tools and compares the visibility of the listed controls with the expected
// set, so a control that is wrongly shown fails just as one that is missing.
TEST_F(RetouchWindowTest, EveryToolShowsItsControls) {
  TRDWorkshop w(Original, &Host);
  EXPECT_EQ(Host.Sections, QStringList{QStringLiteral("redeye")});
  const QStringList names = {QStringLiteral("ToolRedEye"),          QStringLiteral("BoxRedEye"),
                             QStringLiteral("ToolClone"),           QStringLiteral("ToolErase"),
                             QStringLiteral("ToolRetouch"),         QStringLiteral("ToolRestore"),
                             QStringLiteral("ToolPaint"),           QStringLiteral("BoxBrush"),
                             QStringLiteral("BoxWand"),             QStringLiteral("RowRadius"),
                             QStringLiteral("RowFeather"),          QStringLiteral("RowOpacity"),
                             QStringLiteral("RadioBrush1"),         QStringLiteral("CheckBox_LargeSteps"),
                             QStringLiteral("CheckBox_PaintOnlyOnce"), QStringLiteral("CheckBox_EnableAlpha"),
                             QStringLiteral("CheckBox_RotateBrush"), QStringLiteral("ComboBox_BlendMode2"),
                             QStringLiteral("RowColorPaint"),       QStringLiteral("RowTolerance"),
                             QStringLiteral("IEMagicWandMode1"),    QStringLiteral("RowWandSettings")};
  // Begins with a space because it is appended to the name of a tool box and the joined text is
  // later split at spaces.
  const QString brush = QStringLiteral(" BoxBrush RowRadius RowFeather RowOpacity RadioBrush1");
  // Shown holds object names separated by single spaces. A Tool of -1 means that the tool number
  // is not checked for this button.
  struct Row {
    QAbstractButton *Button;
    QString Shown;
    int Tool;
  };
  const Row rows[] = {
      {w.tbtn_1, QStringLiteral("ToolRedEye BoxRedEye"), -1},
      {w.tbtn_2, QStringLiteral("ToolClone") + brush, 2},
      {w.tbtn_5, QStringLiteral("ToolRestore") + brush, 1},
      {w.tbtn_4, QStringLiteral("ToolRetouch") + brush, 6},
      {w.tbtn_8, QStringLiteral("ToolPaint") + brush + QStringLiteral(" CheckBox_LargeSteps CheckBox_RotateBrush ComboBox_BlendMode2 RowColorPaint"), 0},
      {w.tbtn_9, QStringLiteral("ToolPaint BoxWand RowTolerance RowColorPaint"), -1},
      {w.tbtn_3, QStringLiteral("ToolErase BoxBrush RowRadius RowFeather RadioBrush1"), 4},
      {w.tbtn_er1, QStringLiteral("ToolErase BoxWand RowTolerance IEMagicWandMode1 RowWandSettings"), 4},
      {w.tbtn_er2, QStringLiteral("ToolErase BoxWand RowWandSettings"), 4},
      {w.tbtn_er4, QStringLiteral("ToolErase BoxWand RowWandSettings"), 4},
      {w.tbtn_er5, QStringLiteral("ToolErase BoxWand RowWandSettings"), 4},
      {w.tbtn_er3, QStringLiteral("ToolErase BoxBrush RowRadius RowFeather RadioBrush1"), 4},
  };
  // The rows run in one window, so each also proves that the controls of the tool before it are
  // hidden again.
  for (const Row &r : rows) {
    r.Button->click();
    const QStringList shown = r.Shown.split(QLatin1Char(' '));
    for (const QString &n : names) {
      auto *c = w.findChild<QWidget *>(n);
      // Stops on a name that no widget carries; the next line would otherwise use a null pointer.
      ASSERT_NE(c, nullptr) << n.toStdString();
      // isVisibleTo asks whether the control would appear if the window were shown. The window is
      // not opened here, so isVisible would be false throughout.
      EXPECT_EQ(c->isVisibleTo(&w), shown.contains(n)) << r.Button->text().toStdString() << ": " << n.toStdString();
    }
    if (r.Tool >= 0) {
      EXPECT_EQ(w.ToolNumber(), r.Tool) << r.Button->text().toStdString();
    }
  }
  // One tool pressed at a time.
  EXPECT_TRUE(w.tbtn_3->isChecked());
  // The row for tbtn_9 was clicked earlier, so its button must have been released by the clicks
  // after it.
  EXPECT_FALSE(w.tbtn_9->isChecked());
}

// Checks the state right after construction, then which sub-tool a main button selects and which
// interaction the view is given.
TEST_F(RetouchWindowTest, StartToolsAndInteractions) {
  TRDWorkshop w(Original, &Host);
  // Opening with "Erase Tools": "Brush" pressed, no opacity.
  EXPECT_TRUE(w.tbtn_3->isChecked());
  EXPECT_TRUE(w.tbtn_er3->isChecked());
  EXPECT_FALSE(w.Parts[11]->isVisibleTo(&w));
  EXPECT_EQ(w.Interaction(), 1);
  // Choosing the group must press its first sub-tool too, which sets tool number 6.
  w.tbtn_4->click();
  EXPECT_TRUE(w.tbtn_rt1->isChecked());
  EXPECT_EQ(w.ToolNumber(), 6);
  // Picks another sub-tool first, so that the next click on tbtn_4 has something to reset from 8
  // to 6.
  w.tbtn_rt3->click();
  EXPECT_EQ(w.ToolNumber(), 8);
  w.tbtn_4->click();
  EXPECT_EQ(w.ToolNumber(), 6) << "choosing Retouch Tools presses Blur again";
  // Order matters: tbtn_3 opens the erase group before its tbtn_er buttons are clicked.
  const std::pair<QAbstractButton *, int> states[] = {{w.tbtn_1, 4}, {w.tbtn_3, 1}, {w.tbtn_er1, 3}, {w.tbtn_er2, 2},
                                                      {w.tbtn_er4, 5}, {w.tbtn_er5, 4}, {w.tbtn_9, 0}};
  for (auto [button, state] : states) {
    button->click();
    EXPECT_EQ(w.Interaction(), state) << button->text().toStdString();
  }
}

// Without an anchor a clone stroke has no source, so it must give a message and leave both picture
// and history alone.
TEST_F(RetouchWindowTest, CloneNeedsAnAnchor) {
  TRDWorkshop w(Original, &Host);
  w.ImageEnView2->SetZoom(100);
  w.tbtn_2->click();
  Drag(w, {60, 40}, {70, 40});
  // Comparing the whole list also shows that the drag, with its two moves, warned just once.
  EXPECT_EQ(Host.Messages, QStringList{QStringLiteral("<DialogClone>\n<DialogClon2> @warning")});
  EXPECT_TRUE(Same(w.Picture(), Original));
  EXPECT_EQ(w.History().UndoCount(), 0);
  // Alt+press takes the anchor; the next stroke copies from it.
  Mouse(w, QEvent::MouseButtonPress, 10, 10, Qt::AltModifier);
  Mouse(w, QEvent::MouseButtonRelease, 10, 10, Qt::AltModifier);
  EXPECT_EQ(w.CloneAnchor(), (TPoint{10, 10}));
  // No feather gives the brush a hard edge, so the copied pixels near its centre must equal their
  // source exactly.
  w.SpinEdit_BrushFeather->setValue(0);
  // This press ties (60, 40) to the anchor (10, 10), a shift of (50, 30). Pixel (62, 43) therefore
  // comes from (12, 13).
  Mouse(w, QEvent::MouseButtonPress, 60, 40);
  Mouse(w, QEvent::MouseButtonRelease, 60, 40);
  // Still the one message from the first drag: with an anchor set the stroke does not warn.
  EXPECT_EQ(Host.Messages.size(), 1);
  EXPECT_EQ(w.Picture().Pixel(60, 40), Original.Pixel(10, 10));
  EXPECT_EQ(w.Picture().Pixel(62, 43), Original.Pixel(12, 13));
}

// Follows one paint stroke through undo and redo, then checks how strokes that end without a
// release are counted.
TEST_F(RetouchWindowTest, StrokeUndoRedo) {
  TRDWorkshop w(Original, &Host);
  w.ImageEnView2->SetZoom(100);
  EXPECT_FALSE(w.btnUndo->isEnabled());
  w.tbtn_8->click();
  Drag(w, {20, 20}, {80, 50});
  EXPECT_FALSE(Same(w.Picture(), Original));
  // (50, 35) is the middle of the line from (20, 20) to (80, 50), so it lies well inside the
  // stroke.
  EXPECT_EQ(w.Picture().Pixel(50, 35), clBlack32);
  EXPECT_TRUE(w.btnUndo->isEnabled());
  EXPECT_FALSE(w.btnRedo->isEnabled());
  // Kept as a copy, because undo changes the window's own picture before the redo is compared with
  // it.
  const TBitmap32 painted = w.Picture();
  w.btnUndo->click();
  EXPECT_TRUE(Same(w.Picture(), Original));
  EXPECT_FALSE(w.btnUndo->isEnabled());
  EXPECT_TRUE(w.btnRedo->isEnabled());
  w.btnRedo->click();
  EXPECT_TRUE(Same(w.Picture(), painted));
  // A press while a stroke runs is ignored, and losing the button ends the stroke.
  Mouse(w, QEvent::MouseButtonPress, 5, 5);
  // A move with no button held stands for a release that the view did not receive.
  QMouseEvent lost(QEvent::MouseMove, QPointF(30, 30), w.ImageEnView2->mapToGlobal(QPointF(30, 30)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.ImageEnView2, &lost);
  // One step from the redone stroke and one from the stroke just ended by the move.
  EXPECT_EQ(w.History().UndoCount(), 2);
  // The next press must start a stroke of its own, which shows that the interrupted one is really
  // over.
  Mouse(w, QEvent::MouseButtonPress, 100, 70);
  Mouse(w, QEvent::MouseButtonRelease, 100, 70);
  EXPECT_EQ(w.History().UndoCount(), 3);
}

// Runs wand, rectangle, fill and red eye on one window; the later undo counts depend on the steps
// before them.
TEST_F(RetouchWindowTest, SelectionsFillAndRedEye) {
  // Two flat halves meet at x = 20: (200, 50, 40) on the left and (32, 80, 160) on the right.
  TBitmap32 two(40, 20);
  two.Clear(TColor32(0xFFC83228u));
  two.FillRect(TRect{20, 0, 40, 20}, TColor32(0xFF2050A0u));
  TRDWorkshop w(two, &Host);
  w.ImageEnView2->SetZoom(100);
  // Magic wand on the left half, then Apply.
  w.tbtn_er1->click();
  w.sEdit1->setValue(0);
  Mouse(w, QEvent::MouseButtonPress, 5, 5);
  Mouse(w, QEvent::MouseButtonRelease, 5, 5);
  // The wand alone must only select; the pixels change with the click on Apply.
  ASSERT_TRUE(w.Selection().has_value());
  EXPECT_TRUE(w.ImageEnView2->HasOutline());
  w.btnWandApply->click();
  EXPECT_EQ(w.Picture().Pixel(3, 3).A(), 0);
  EXPECT_EQ(w.Picture().Pixel(25, 3).A(), 255);
  // Apply leaves the selection in place, so it is removed here before the rectangle test.
  w.btnDeselect->click();
  EXPECT_FALSE(w.Selection().has_value());
  // A rectangle with Auto Apply.
  w.AutoApply->setChecked(true);
  w.tbtn_er4->click();
  Drag(w, {30, 5}, {35, 10});
  // (32, 7) lies inside the dragged rectangle, while (36, 7) is just past its right edge at 35.
  EXPECT_EQ(w.Picture().Pixel(32, 7).A(), 0);
  EXPECT_EQ(w.Picture().Pixel(36, 7).A(), 255);
  // The wand's Apply and the rectangle are one step each; selecting and deselecting add none.
  EXPECT_EQ(w.History().UndoCount(), 2);
  // Fill.
  w.tbtn_9->click();
  Mouse(w, QEvent::MouseButtonPress, 25, 15);
  Mouse(w, QEvent::MouseButtonRelease, 25, 15);
  // The fill starts at (25, 15) and must reach the far corner of the right half.
  EXPECT_EQ(w.Picture().Pixel(39, 19), clBlack32);
  EXPECT_EQ(w.History().UndoCount(), 3) << "choosing the fill tool alone keeps no step";
  // Red eye in an ellipse over the red half.
  w.btnUndo->click();
  w.btnUndo->click();
  w.btnUndo->click();
  w.tbtn_1->click();
  Drag(w, {2, 2}, {18, 18});
  w.btnRedEyeApply->click();
  // Red drops from 200 to 45, the mean of green 50 and blue 40, and those two stay as they were.
  // The corner (0, 0) lies outside the ellipse and keeps its 200.
  EXPECT_EQ(w.Picture().Pixel(10, 10), TColor32(0xFF2D3228u));
  EXPECT_EQ(w.Picture().Pixel(0, 0), TColor32(0xFFC83228u));
}

// First offers a file that is no picture, then a valid one under the same path, to cover both the
// fall back and the recovery.
TEST_F(RetouchWindowTest, BrushFileThatFailsKeepsDefault) {
  QTemporaryDir dir;
  Host.Folder = dir.path() + QStringLiteral("/");
  TRDWorkshop w(Original, &Host);
  Host.PictureToOpen = dir.path() + QStringLiteral("/broken.png");
  QFile f(Host.PictureToOpen);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file exists and can be opened, so the failure comes from decoding and not from a missing
  // path.
  f.write("not a picture");
  f.close();
  w.RadioBrushFile->click();
  // The failed load must press the default brush again, or the window would show a choice it has
  // no image for.
  EXPECT_TRUE(w.RadioBrushDefault->isChecked());
  EXPECT_EQ(Host.OpenFolders, QStringList{Host.Folder + QStringLiteral("brushes/")});
  EXPECT_EQ(Host.Messages.size(), 1);
  QImage brush(16, 16, QImage::Format_ARGB32);
  brush.fill(Qt::black);
  // Overwrites the broken file, so the host can go on returning the same path.
  ASSERT_TRUE(brush.save(Host.PictureToOpen, "PNG"));
  w.LoadFile->click();
  EXPECT_TRUE(w.RadioBrushFile->isChecked());
  // The image is 20 wide for an argument of 10, not the 16 of the file, so the loaded brush is
  // scaled to the requested size.
  EXPECT_EQ(w.SetupBrush(10).Image.Width(), 20);
}

// The unchanged pass runs first, so the picture still equals Original when the second pass starts.
TEST_F(RetouchWindowTest, OkHandsBackOnlyAChangedPicture) {
  TBitmap32 picture = Original;
  for (bool change : {false, true}) {
    // Queued before RetouchPicture is called, since that call does not return until the dialog
    // closes. The timer fires inside the dialog's own event loop, when the window is already the
    // active modal widget.
    QTimer::singleShot(0, [change] {
      auto *w = dynamic_cast<TRDWorkshop *>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(w->tbtn_2->isChecked());
      if (change) {
        w->tbtn_8->click();
        w->ImageEnView2->SetZoom(100);
        Drag(*w, {10, 10}, {30, 10});
      }
      w->btnOK->click();
    });
    // The return value reports whether the picture was changed, and the next line checks that the
    // caller's bitmap agrees with it.
    EXPECT_EQ(RetouchPicture(picture, TRetouchStartTool::rtClone, &Host), change);
    EXPECT_EQ(Same(picture, Original), !change);
  }
}

} // namespace
