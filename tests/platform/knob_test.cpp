#include "platform/ui/knob.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <vector>

namespace {

QApplication &App() {
  static int Argc = 1;
  static char Name[] = "test";
  static char *Argv[] = {Name, nullptr};
  // Never destroyed: tearing it down at exit crashes once a mouse event made a pointing device.
  static QApplication *A = new QApplication(Argc, Argv);
  return *A;
}

void Mouse(QWidget &W, QEvent::Type Type, QPoint At) {
  QMouseEvent E(Type, QPointF(At), W.mapToGlobal(QPointF(At)), Qt::LeftButton,
                Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&W, &E);
}

} // namespace

// Points on a 200000 x 200000 dial so that "just right of straight down" is close to the limit.
TEST(KnobMaths, PositionFromPoint) {
  struct Case {
    int X, Y, Min, Max, Expected;
  };
  const std::vector<Case> Cases = {
      {10000, 0, 0, 360, 180},        // up
      {20000, 10000, 0, 360, 261},    // right
      {10001, 20000, 0, 360, 342},    // down, from the right
      {9999, 20000, 0, 360, 18},      // down, from the left
      {10000, 10000, 0, 360, 18},     // the exact centre counts as below left
      {10000, 0, -200, 200, 0},       // up
      {20000, 10000, -200, 200, 90},  // right
      {0, 10000, -200, 200, -90},     // left
      {10001, 20000, -200, 200, 180}, // down, from the right
      {10000, 0, 7, 7, 7},            // an empty range
  };
  for (const Case &C : Cases)
    EXPECT_EQ(KnobPositionAt(C.X, C.Y, 20000, 20000, C.Min, C.Max), C.Expected)
        << C.X << "," << C.Y << " in " << C.Min << ".." << C.Max;
}

TEST(KnobMaths, AngleAndMark) {
  EXPECT_DOUBLE_EQ(KnobAngle(50, 0, 100), 0);
  EXPECT_DOUBLE_EQ(KnobAngle(100, 0, 100), 3.5);
  EXPECT_DOUBLE_EQ(KnobAngle(-200, -200, 200), -3.5);
  EXPECT_DOUBLE_EQ(KnobAngle(5, 5, 5), 0);
  // 60 x 60: W = H = 56, centre (28, 28), arm 28 - 6 = 22.
  EXPECT_EQ(KnobCentre(60, 60), QPoint(28, 28));
  EXPECT_EQ(KnobMarkEnd(50, 0, 100, 60, 60), QPoint(28, 6));
  const double Theta = KnobAngle(90, -200, 200);
  EXPECT_EQ(KnobMarkEnd(90, -200, 200, 60, 60),
            QPoint(int(std::nearbyint(28 + std::sin(Theta) * 22)), int(std::nearbyint(28 - std::cos(Theta) * 22))));
  // The angle and the point agree: a point on the mark gives its position back.
  for (int Pos : {-150, -90, 0, 45, 120}) {
    const double T = KnobAngle(Pos, -200, 200);
    const int X = int(std::lround(1000 + 900 * std::sin(T))), Y = int(std::lround(1000 - 900 * std::cos(T)));
    EXPECT_NEAR(KnobPositionAt(X, Y, 2000, 2000, -200, 200), Pos, 1) << Pos;
  }
}

TEST(Knob, DefaultsAndPositionLimits) {
  App();
  TmKnob Knob;
  EXPECT_EQ(Knob.size(), QSize(60, 60));
  EXPECT_EQ(Knob.Min(), 0);
  EXPECT_EQ(Knob.Max(), 100);
  EXPECT_EQ(Knob.Position(), 0);
  EXPECT_EQ(Knob.FaceColor().Value, 0xB5CCBDu);
  EXPECT_TRUE(Knob.AllowUserDrag());
  EXPECT_EQ(Knob.MarkStyle(), TMarkStyle::msLine);

  std::vector<int> Fired;
  Knob.OnChange = [&](TmKnob *Sender, int Value) {
    EXPECT_EQ(Sender, &Knob);
    EXPECT_EQ(Value, Knob.Position());
    Fired.push_back(Value);
  };
  Knob.SetPosition(150); // above Max
  Knob.SetPosition(150); // already there
  Knob.SetPosition(-5);  // below Min
  Knob.SetPosition(40);
  Knob.SetPosition(40);
  EXPECT_EQ(Fired, (std::vector<int>{100, 0, 40}));

  // Min is a plain store: Position stays out of range until the next SetPosition.
  Knob.SetMin(60);
  EXPECT_EQ(Knob.Position(), 40);
  EXPECT_EQ(Fired.size(), 3u);
  Knob.SetPosition(41);
  EXPECT_EQ(Knob.Position(), 60);
}

TEST(Knob, MouseTurnsOnlyWhileDragging) {
  App();
  TmKnob Knob;
  Knob.SetMin(-200);
  Knob.SetMax(200);
  std::vector<int> Fired;
  Knob.OnChange = [&](TmKnob *, int Value) { Fired.push_back(Value); };

  Mouse(Knob, QEvent::MouseMove, QPoint(59, 30)); // no press: nothing
  EXPECT_TRUE(Fired.empty());
  Mouse(Knob, QEvent::MouseButtonPress, QPoint(59, 30));
  EXPECT_TRUE(Knob.Dragging());
  EXPECT_EQ(Knob.Position(), 90);
  Mouse(Knob, QEvent::MouseMove, QPoint(0, 30));
  EXPECT_EQ(Knob.Position(), -90);
  Mouse(Knob, QEvent::MouseButtonRelease, QPoint(0, 30));
  EXPECT_FALSE(Knob.Dragging());
  Mouse(Knob, QEvent::MouseMove, QPoint(30, 0));
  EXPECT_EQ(Fired, (std::vector<int>{90, -90}));

  // Disabling drops a drag that never saw its release.
  Mouse(Knob, QEvent::MouseButtonPress, QPoint(30, 0));
  EXPECT_EQ(Knob.Position(), 0);
  Knob.setEnabled(false);
  EXPECT_FALSE(Knob.Dragging());
  Knob.setEnabled(true);
  Mouse(Knob, QEvent::MouseMove, QPoint(59, 30));
  EXPECT_EQ(Knob.Position(), 0);

  Knob.SetAllowUserDrag(false);
  Mouse(Knob, QEvent::MouseButtonPress, QPoint(59, 30));
  EXPECT_FALSE(Knob.Dragging());
  EXPECT_EQ(Knob.Position(), 0);
}

TEST(Knob, PaintsTheMarkInRed) {
  App();
  for (TMarkStyle Style : {TMarkStyle::msLine, TMarkStyle::msCircle}) {
    TmKnob Knob;
    Knob.SetMarkStyle(Style);
    Knob.SetTickColor(TColor::FromRGB(0, 0, 255));
    Knob.SetPosition(50);
    const QImage Image = Knob.grab().toImage();
    // The mark leaves the centre upwards (line) or rings it (circle).
    const QPoint Probe = Style == TMarkStyle::msLine ? QPoint(28, 12) : QPoint(28, 25);
    const QColor C = Image.pixelColor(Probe);
    EXPECT_GT(C.red(), 200) << int(Style);
    EXPECT_LT(C.green(), 80) << int(Style);
    if (Style == TMarkStyle::msCircle) {
      EXPECT_GT(Image.pixelColor(28, 28).blue(), 200);
    }
  }
}
