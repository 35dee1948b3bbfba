/*
 * Turns a whole-number position into the angle of a mark on a round face, and a mouse point back
 * into a position. The free functions hold the geometry; the widget keeps the position, paints the
 * face and mark, and feeds presses and drags through TakePositionAt into SetPosition. That setter
 * limits the value to the range, repaints and reports the change, so mouse input and calls from
 * code follow the same rules.
 */
#include "platform/ui/knob.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The turn of the mark over the whole range, in radians: 3.5 to either side of upright.
constexpr double KnobSpan = 7.0;

QColor ToQColor(TColor C) {
  return QColor(int(C.Value & 0xFF), int((C.Value >> 8) & 0xFF), int((C.Value >> 16) & 0xFF));
}

// Halves go to the even neighbour (the default rounding mode).
int Nearest(double X) { return int(std::nearbyint(X)); }

} // namespace

double KnobAngle(int Position, int Min, int Max) {
  // An empty range would divide by zero; its mark stands upright. Otherwise the middle of the
  // range is angle 0 and higher positions turn clockwise.
  if (Max == Min) return 0;
  return (Position - (double(Min) + Max) / 2) / (double(Max) - Min) * KnobSpan;
}

int KnobPositionAt(int X, int Y, int Width, int Height, int Min, int Max) {
  const int C = Width / 2, D = Height / 2;
  double R = std::sqrt(double(C - X) * (C - X) + double(D - Y) * (D - Y));
  // Avoids dividing zero by zero at the exact centre, which then counts as a point straight below
  // it.
  if (R == 0) R = 1e-13;
  double Alpha;
  if (Y < D) {
    Alpha = std::asin(std::clamp((X - C) / R, -1.0, 1.0));
  } else {
    // asin covers just the upper half turn, so points level with or below the centre are measured
    // from straight down and shifted by pi. In a 60 x 60 knob with range 0..100, the point (45,
    // 30) gives Beta = -pi/2, Alpha = pi/2 and position 72.
    const double Beta = std::asin(std::clamp((C - X) / R, -1.0, 1.0));
    Alpha = X > C ? Beta + std::numbers::pi : Beta - std::numbers::pi;
  }
  return Nearest((double(Max) - Min) * Alpha / KnobSpan + (double(Min) + Max) / 2);
}

QPoint KnobCentre(int Width, int Height) { return QPoint((Width - 4) / 2, (Height - 4) / 2); }

QPoint KnobMarkEnd(int Position, int Min, int Max, int Width, int Height) {
  const int W = Width - 4, H = Height - 4;
  const int Cx = W / 2, Cy = H / 2;
  const double Theta = KnobAngle(Position, Min, Max);
  // Starts from the same centre as KnobCentre, so the mark is a true radius. At 60 x 60 the centre
  // is (28, 28) and the length 28 - 6 = 22, so the middle position ends at (28, 6).
  return QPoint(Nearest(Cx + std::sin(Theta) * (Cx - W / 9)), Nearest(Cy - std::cos(Theta) * (Cy - H / 9)));
}

TmKnob::TmKnob(QWidget *Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(60, 60);
}

void TmKnob::SetPosition(int Value) {
  if (Value == FPosition) return;
  if (Value > FMax) Value = FMax;
  if (Value < FMin) Value = FMin;
  // Compares again after limiting: at a maximum of 100, asking for 120 while already at 100 must
  // not fire OnChange.
  if (Value == FPosition) return;
  FPosition = Value;
  update();
  if (OnChange) OnChange(this, FPosition);
}

void TmKnob::SetMax(int Value) {
  if (Value == FMax) return;
  FMax = Value;
  update();
}

void TmKnob::SetMarkStyle(TMarkStyle Value) {
  if (Value == FMarkStyle) return;
  FMarkStyle = Value;
  update();
}

void TmKnob::SetTickColor(TColor Value) {
  if (Value == FTickColor) return;
  FTickColor = Value;
  update();
}

void TmKnob::SetAllowUserDrag(bool Value) {
  if (Value == FAllowUserDrag) return;
  FAllowUserDrag = Value;
  update();
}

void TmKnob::SetFaceColor(TColor Value) {
  FFaceColor = Value;
  update();
}

void TmKnob::paintEvent(QPaintEvent *) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  P.fillRect(rect(), palette().window());
  // The face: a shaded disc with a rim.
  const QRectF Face = QRectF(rect()).adjusted(1, 1, -4, -4);
  QRadialGradient Shade(Face.center() - QPointF(Face.width() / 6, Face.height() / 6), Face.width() / 1.5);
  const QColor Base = ToQColor(FFaceColor);
  Shade.setColorAt(0, Base.lighter(130));
  Shade.setColorAt(1, Base.darker(140));
  P.setPen(QPen(Base.darker(200), 1));
  P.setBrush(Shade);
  P.drawEllipse(Face);

  // A position below the range shows the face without a mark.
  if (FPosition < FMin) return;
  P.setPen(QPen(Qt::red, 2, Qt::SolidLine));
  const QPoint Centre = KnobCentre(width(), height());
  if (FMarkStyle == TMarkStyle::msLine) {
    P.drawLine(Centre, KnobMarkEnd(FPosition, FMin, FMax, width(), height()));
  } else {
    P.setBrush(ToQColor(FTickColor));
    P.drawEllipse(QRect(Centre.x() - 3, Centre.y() - 3, 6, 6));
  }
}

void TmKnob::TakePositionAt(QPoint Point) {
  SetPosition(KnobPositionAt(Point.x(), Point.y(), width(), height(), FMin, FMax));
  update();
}

void TmKnob::mousePressEvent(QMouseEvent *Event) {
  QWidget::mousePressEvent(Event);
  if (!FAllowUserDrag) return;
  // Moves take a position just while this is set, and the press itself already takes one.
  FDragging = true;
  TakePositionAt(Event->position().toPoint());
}

void TmKnob::mouseMoveEvent(QMouseEvent *Event) {
  QWidget::mouseMoveEvent(Event);
  if (FDragging) TakePositionAt(Event->position().toPoint());
}

void TmKnob::mouseReleaseEvent(QMouseEvent *Event) {
  QWidget::mouseReleaseEvent(Event);
  FDragging = false;
}

// A hidden or disabled knob loses the mouse without a release.
void TmKnob::hideEvent(QHideEvent *Event) {
  FDragging = false;
  QWidget::hideEvent(Event);
}

void TmKnob::changeEvent(QEvent *Event) {
  // The event also arrives when the knob is enabled, hence the second test.
  if (Event->type() == QEvent::EnabledChange && !isEnabled()) FDragging = false;
  QWidget::changeEvent(Event);
}
