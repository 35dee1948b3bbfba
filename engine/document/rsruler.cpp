/*
 * Works out the layout of a ruler scale from unit, resolution and zoom, and paints it in Qt
 * widgets. ComputeRulerScale chooses the labelled step and the tick density, RulerLabels and
 * RulerTicks turn these into pixel positions, and DrawScale draws them over the band that Paint
 * has filled. Property changes end in the virtual Invalidate, which in the ruler also clears the
 * hair-line position, so the position has to be set after the other properties. The corner has no
 * scale; it continues the bands of the two rulers that meet there and prints the unit between
 * them.
 */
#include "engine/document/rsruler.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <cmath>

QString RulerUnitText(TRulerUnit Unit) {
  switch (Unit) {
  case ruCenti: return QStringLiteral("cm");
  case ruMilli: return QStringLiteral("mm");
  case ruInch: return QStringLiteral("in");
  case ruPixel: return QStringLiteral("px");
  case ruNone: break;
  }
  return QString();
}

QString RulerUnitHint(TRulerUnit Unit) {
  switch (Unit) {
  case ruCenti: return QStringLiteral("centimeter");
  case ruMilli: return QStringLiteral("millimeter");
  case ruInch: return QStringLiteral("inch");
  case ruPixel: return QStringLiteral("pixel");
  case ruNone: break;
  }
  return QString();
}

int RoundHalfUp(double V) {
  // The limit keeps the cast to int below from overflowing. NaN is caught here too and, as it
  // compares false with 0, gives the positive limit.
  if (!std::isfinite(V) || std::fabs(V) > 1e9) return V < 0 ? -1000000000 : 1000000000;
  double t = std::trunc(V);
  // For 2.5 the fraction is 0.5 and the result 3; for -2.5 it is -0.5 and the result stays -2.
  return int(t) + (V - t >= 0.5 ? 1 : 0);
}

TRulerScale ComputeRulerScale(TRulerUnit Units, double ScreenDpm, double Scale) {
  TRulerScale s;
  double u;
  switch (Units) {
  case ruCenti: u = ScreenDpm * 10; break;
  case ruMilli: u = ScreenDpm; break;
  case ruInch: u = ScreenDpm * 25.4; break;
  default: u = 1; break;
  }
  u *= Scale;
  // Stored before the validity check, so PixelsPerUnit holds the computed value even when Valid
  // stays false.
  s.PixelsPerUnit = u;
  // A zero, negative or non-finite scale gives no scale at all (and no endless loop below).
  if (!(u > 0) || !std::isfinite(u) || u < 1e-12) return s;
  // c is the number of units that 40 pixels cover, brought down to at most 10, with k holding the
  // power of ten taken out. Millimetres at 3.5433 pixels each give 11.29, so c becomes 1.129 and k
  // 10: the step is 10 mm, about 35 pixels.
  double c = 40 / u, k = 1;
  while (c > 10) {
    c /= 10;
    k *= 10;
  }
  // Inches are labelled one by one and divided by powers of two, so k plays no part. At 90 pixels
  // per inch c is 0.44, which gives 16 ticks per inch with every fourth one long, at the quarters.
  if (Units == ruInch) {
    s.Step = 1;
    if (c < 0.12) { s.TicksPerStep = 64; s.LongPeriod = 4; }
    else if (c < 0.21) { s.TicksPerStep = 32; s.LongPeriod = 4; }
    else if (c < 0.49) { s.TicksPerStep = 16; s.LongPeriod = 4; }
    else if (c < 0.7) { s.TicksPerStep = 8; s.LongPeriod = 2; }
    else if (c < 1) { s.TicksPerStep = 4; s.LongPeriod = 2; }
    else { s.TicksPerStep = 2; s.LongPeriod = 1; }
  } else {
    // Decimal steps are 1, 2, 5 or 10 times k. The limits on c keep neighbouring labels at least
    // about 32 pixels apart: just under 2.5 the step of 2 still covers 2 / 2.5 of the 40 pixels.
    s.TicksPerStep = 10;
    if (c < 1.2) { s.Step = k; s.LongPeriod = 5; }
    else if (c < 2.5) { s.Step = 2 * k; s.LongPeriod = 5; }
    else if (c < 6) { s.Step = 5 * k; s.LongPeriod = 2; }
    else { s.Step = 10 * k; s.LongPeriod = 5; }
  }
  s.Valid = true;
  return s;
}

namespace {
// Marks every Spacing pixels from floor(Offset / Spacing) to ceil((Length + Offset) / Spacing).
template <typename F> void ForEachMark(double Spacing, int Length, double Offset, F &&Fn) {
  if (!(Spacing > 0) || !std::isfinite(Offset)) return;
  const double first = std::floor(Offset / Spacing), last = std::ceil((Length + Offset) / Spacing);
  // A spacing that is tiny against the length would ask for a huge number of marks; beyond a
  // million steps none are produced.
  if (!std::isfinite(first) || !std::isfinite(last) || last - first > 1e6) return;
  // Each position comes from the index itself, not from adding Spacing repeatedly, so rounding
  // errors do not pile up along the ruler. With Spacing 20 and Offset 50 the first index is 2,
  // which lands on -10 + 16 = 6.
  for (double i = first; i <= last; i += 1) Fn(i, RoundHalfUp(i * Spacing - Offset) + 16);
}
} // namespace

std::vector<TRulerMark> RulerLabels(const TRulerScale &S, int Length, double Offset) {
  std::vector<TRulerMark> marks;
  if (!S.Valid) return marks;
  ForEachMark(S.Step * S.PixelsPerUnit, Length, Offset,
              [&](double i, int p) { marks.push_back(TRulerMark{p, S.Step * i, false}); });
  return marks;
}

std::vector<TRulerMark> RulerTicks(const TRulerScale &S, int Length, double Offset) {
  std::vector<TRulerMark> marks;
  if (!S.Valid) return marks;
  // Ticks count from the same origin as the labels, so every TicksPerStep-th tick falls on a
  // label. The long-tick test also holds left of zero: fmod(-10, 5) is -0, which equals 0.
  ForEachMark(S.Step * S.PixelsPerUnit / S.TicksPerStep, Length, Offset, [&](double i, int p) {
    marks.push_back(TRulerMark{p, i, std::fmod(i, double(S.LongPeriod)) == 0});
  });
  return marks;
}

// ---------------------------------------------------------------------------------------------

TdtpRsBaseRuler::TdtpRsBaseRuler(QWidget *Parent) : QWidget(Parent) {
  // Both colours are copied from the palette once, here; the background, in contrast, is looked up
  // again at every paint.
  FScaleColor = palette().color(QPalette::Base);
  FTickColor = palette().color(QPalette::Text);
}

void TdtpRsBaseRuler::SetFlat(bool V) {
  if (V == FFlat) return;
  FFlat = V;
  Invalidate();
}

void TdtpRsBaseRuler::SetScaleColor(const QColor &V) {
  if (V == FScaleColor) return;
  FScaleColor = V;
  Invalidate();
}

void TdtpRsBaseRuler::SetTickColor(const QColor &V) {
  if (V == FTickColor) return;
  FTickColor = V;
  Invalidate();
}

// The base ignores the unit; the ruler and the corner store it in their overrides, each with its
// own follow-up work.
void TdtpRsBaseRuler::SetUnits(TRulerUnit V) { (void)V; }

void TdtpRsBaseRuler::paintEvent(QPaintEvent *) {
  QPainter p(this);
  Paint(p);
}

void TdtpRsBaseRuler::changeEvent(QEvent *E) {
  QWidget::changeEvent(E);
  // The height of the digits decides where the bands and numbers lie, so a new font changes the
  // whole layout.
  if (E->type() == QEvent::FontChange) Invalidate();
}

void TdtpRsBaseRuler::Paint(QPainter &P) { P.fillRect(rect(), palette().color(QPalette::Window)); }

QFont TdtpRsBaseRuler::UprightFont() const { return font(); }

int TdtpRsBaseRuler::TextHeight() const { return QFontMetrics(font()).boundingRect(QStringLiteral("0")).height(); }

namespace {
// Fills (L, T, R, B) with right and bottom exclusive.
void FillLTRB(QPainter &P, int L, int T, int R, int B, const QColor &C) {
  if (R > L && B > T) P.fillRect(QRect(L, T, R - L, B - T), C);
}

// Drawn on the inclusive edges of R, so the lines stay inside it. The dark pair comes last and
// takes the corners it shares with the light one.
void RaisedEdge(QPainter &P, const QRect &R, const QPalette &Pal) {
  P.setPen(Pal.color(QPalette::Light));
  P.drawLine(R.left(), R.top(), R.right(), R.top());
  P.drawLine(R.left(), R.top(), R.left(), R.bottom());
  P.setPen(Pal.color(QPalette::Dark));
  P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
  P.drawLine(R.right(), R.top(), R.right(), R.bottom());
}

// A line from (X0, Y0) toward (X1, Y1), the end point not drawn (axis-parallel only).
void LineTo(QPainter &P, int X0, int Y0, int X1, int Y1) {
  // Equal points must draw nothing; with no direction to step back in, drawLine would still set
  // one pixel.
  if (X0 == X1 && Y0 == Y1) return;
  const int sx = X1 > X0 ? 1 : X1 < X0 ? -1 : 0, sy = Y1 > Y0 ? 1 : Y1 < Y0 ? -1 : 0;
  P.drawLine(X0, Y0, X1 - sx, Y1 - sy);
}
} // namespace

// ---------------------------------------------------------------------------------------------

TdtpRsRuler::TdtpRsRuler(QWidget *Parent) : TdtpRsBaseRuler(Parent) { resize(200, 33); }

void TdtpRsRuler::SetDirection(TRulerDir V) {
  if (V == FDirection) return;
  // Read before FDirection changes, since IsHorizontal depends on it. Turning between horizontal
  // and vertical swaps the sides, so a 200 x 33 ruler becomes 33 x 200.
  const bool wasHorizontal = IsHorizontal();
  FDirection = V;
  if (wasHorizontal != IsHorizontal()) resize(height(), width());
  Invalidate();
}

void TdtpRsRuler::SetHairLine(bool V) {
  if (V == FHairLine) return;
  FHairLine = V;
  Invalidate();
}

void TdtpRsRuler::SetHairLinePos(int V) {
  if (V == FHairLinePos) return;
  // The old place and the new one are both repainted, the first to erase the marker and the second
  // to show it. Invalidate would not do here, as it resets the position to -1, the value for no
  // marker.
  if (FHairLine && FHairLinePos != -1) update(HairLineRect(FHairLinePos));
  FHairLinePos = V;
  if (FHairLine && FHairLinePos != -1) update(HairLineRect(FHairLinePos));
}

void TdtpRsRuler::SetHairLineStyle(THairLineStyle V) {
  if (V == FHairLineStyle) return;
  FHairLineStyle = V;
  Invalidate();
}

void TdtpRsRuler::SetOffset(double V) {
  if (V == FOffset) return;
  FOffset = V;
  Invalidate();
}

void TdtpRsRuler::SetShowMinus(bool V) {
  if (V == FShowMinus) return;
  FShowMinus = V;
  Invalidate();
}

void TdtpRsRuler::SetScreenDpm(double V) {
  if (V == FScreenDpm) return;
  FScreenDpm = V;
  Invalidate();
}

void TdtpRsRuler::SetScale(double V) {
  if (V == FScale) return;
  FScale = V;
  Invalidate();
}

void TdtpRsRuler::SetUnits(TRulerUnit V) {
  if (V == FUnits) return;
  FUnits = V;
  Invalidate();
}

void TdtpRsRuler::Invalidate() {
  // A repaint of the scale removes the marker until its position is set again.
  FHairLinePos = -1;
  update();
}

double TdtpRsRuler::PixelsPerUnit() const { return ComputeRulerScale(FUnits, FScreenDpm, FScale).PixelsPerUnit; }

QRect TdtpRsRuler::HairLineRect(int Pos) const {
  // The marker stays within the band that Paint fills. For Pos 50 on a horizontal ruler hlsLine
  // covers just pixel 49, while hlsRect covers everything from 1 to 49. A position at or before
  // the start gives an empty rectangle through the limits at the end.
  const int th = TextHeight(), w = width(), h = height();
  int l = 0, t = 0, r = 0, b = 0;
  const bool line = FHairLineStyle == hlsLine;
  switch (FDirection) {
  case rdTop: l = line ? Pos - 1 : 1; t = h - th - 7; r = Pos; b = h - 8; break;
  case rdBottom: l = line ? Pos - 1 : 1; t = 8; r = Pos; b = line ? th + 6 : th + 7; break;
  case rdLeft: l = w - th - 6; t = line ? Pos - 1 : 1; r = w - 8; b = Pos; break;
  case rdRight: l = 8; t = line ? Pos - 1 : 1; r = th + 6; b = Pos; break;
  }
  return QRect(l, t, std::max(0, r - l), std::max(0, b - t));
}

void TdtpRsRuler::Paint(QPainter &P) {
  TdtpRsBaseRuler::Paint(P);
  if (!FFlat) RaisedEdge(P, rect(), palette());
  // b keeps the band clear of the border: one pixel when flat, two beside the raised edge.
  const int b = FFlat ? 1 : 2, th = TextHeight(), w = width(), h = height();
  switch (FDirection) {
  case rdTop: FillLTRB(P, b, h - th - 7, w - b, h - 8, FScaleColor); break;
  case rdBottom: FillLTRB(P, b, 8, w - b, th + 7, FScaleColor); break;
  case rdLeft: FillLTRB(P, w - th - 6, b, w - 8, h - b, FScaleColor); break;
  case rdRight: FillLTRB(P, 8, b, th + 6, h - b, FScaleColor); break;
  }
  DrawScale(P);
  if (FHairLine && FHairLinePos != -1) {
    P.save();
    // Difference with white inverts what lies beneath, so the marker shows on any colours. It must
    // therefore come after the scale, and the saved state keeps the mode from affecting later
    // drawing.
    P.setCompositionMode(QPainter::CompositionMode_Difference);
    P.fillRect(HairLineRect(FHairLinePos), Qt::white);
    P.restore();
  }
}

void TdtpRsRuler::DrawScale(QPainter &P) {
  const TRulerScale s = ComputeRulerScale(FUnits, FScreenDpm, FScale);
  if (!s.Valid) return;
  const int w = width(), h = height();
  const int length = IsHorizontal() ? w : h;
  const QFontMetrics fm(font());
  P.setFont(font());
  P.setPen(palette().color(QPalette::WindowText));
  for (const TRulerMark &m : RulerLabels(s, length, FOffset)) {
    const double v = FShowMinus ? m.Value : std::fabs(m.Value);
    const QString text = QString::number(qint64(std::llround(v)));
    // tw is half the text width, which centres the number on its mark.
    const int tw = fm.horizontalAdvance(text) / 2, th = fm.height(), p = m.Pixel;
    // Saved for each label, because translate and rotate add up and would carry over to the next
    // number.
    P.save();
    switch (FDirection) {
    case rdTop: P.translate(p - tw, h - th - 8); break;
    case rdBottom: P.translate(p - tw, 8); break;
    // Turned by -90 degrees the text runs upward, so it starts half its width below the mark; on
    // the right-hand ruler it runs downward and starts above.
    case rdLeft: P.translate(w - th - 7, p + tw); P.rotate(-90); break;
    case rdRight: P.translate(th + 7, p - tw); P.rotate(90); break;
    }
    P.drawText(0, fm.ascent(), text);
    P.restore();
  }
  P.setPen(FTickColor);
  for (const TRulerMark &m : RulerTicks(s, length, FOffset)) {
    const int p = m.Pixel;
    switch (FDirection) {
    // The end point is left out, so a long tick is 7 pixels and a short one 5, growing inward from
    // the ruler's edge.
    case rdTop: LineTo(P, p, h - 1, p, m.Long ? h - 8 : h - 6); break;
    case rdBottom: LineTo(P, p, 0, p, m.Long ? 7 : 5); break;
    case rdLeft: LineTo(P, w - 1, p, m.Long ? w - 8 : w - 6, p); break;
    case rdRight: LineTo(P, 0, p, m.Long ? 7 : 5, p); break;
    }
  }
}

void TdtpRsRuler::mousePressEvent(QMouseEvent *E) {
  QWidget::mousePressEvent(E);
  if (OnRulerMouse && E->button() == Qt::LeftButton) OnRulerMouse(this, E);
}

void TdtpRsRuler::mouseMoveEvent(QMouseEvent *E) {
  QWidget::mouseMoveEvent(E);
  // In a move event button() names no button; the held ones are in buttons().
  if (OnRulerMouse && (E->buttons() & Qt::LeftButton)) OnRulerMouse(this, E);
}

void TdtpRsRuler::mouseReleaseEvent(QMouseEvent *E) {
  QWidget::mouseReleaseEvent(E);
  if (OnRulerMouse && E->button() == Qt::LeftButton) OnRulerMouse(this, E);
}

// ---------------------------------------------------------------------------------------------

TdtpRsRulerCorner::TdtpRsRulerCorner(QWidget *Parent) : TdtpRsBaseRuler(Parent) { resize(24, 24); }

void TdtpRsRulerCorner::mouseReleaseEvent(QMouseEvent *E) {
  // A release outside the rectangle is ignored, so dragging off the corner cancels the click.
  if (E->button() == Qt::LeftButton && rect().contains(E->position().toPoint()) && OnClick) OnClick(this);
}

void TdtpRsRulerCorner::SetPosition(TCornerPos V) {
  if (V == FPosition) return;
  FPosition = V;
  Invalidate();
}

void TdtpRsRulerCorner::SetUnits(TRulerUnit V) {
  // There is no early return for an equal unit: the corner starts with the text "cm" but without a
  // tool tip, and setting ruCenti must still supply it.
  FUnits = V;
  FUnitText = RulerUnitText(V);
  setToolTip(RulerUnitHint(V));
  Invalidate();
}

void TdtpRsRulerCorner::Paint(QPainter &P) {
  TdtpRsBaseRuler::Paint(P);
  if (!FFlat) RaisedEdge(P, rect(), palette());
  const QFontMetrics fm(font());
  // T is the distance from the inner side to the far edge of the band. With a text height of 12 it
  // is 18.
  const int T = TextHeight() + 6, tw = fm.horizontalAdvance(FUnitText), b = FFlat ? 1 : 2;
  const int w = width(), h = height();
  int tx = 0, ty = 0;
  switch (FPosition) {
  case cpLeftTop:
    // Two overlapping rectangles form an L whose arms run out to the sides where the rulers join.
    // For a 24 x 24 corner with T 18 and b 2 they cover x 6-21, y 5-15 and x 6-15, y 6-21. The
    // other cases mirror this.
    FillLTRB(P, w - T, h - T - 1, w - b, h - 8, FScaleColor);
    FillLTRB(P, w - T, h - T, w - 8, h - b, FScaleColor);
    tx = w + (T - tw - 2) / 2 - T + 1;
    ty = h - T - 1;
    break;
  case cpRightTop:
    FillLTRB(P, b, h - T - 1, T, h - 8, FScaleColor);
    FillLTRB(P, 8, h - T, T, h - b, FScaleColor);
    tx = (T - tw) / 2 + 2;
    ty = h - T;
    break;
  case cpLeftBottom:
    FillLTRB(P, w - T, 8, w - b, T + 1, FScaleColor);
    FillLTRB(P, w - T, b, w - 8, T, FScaleColor);
    tx = w + (T - tw - 2) / 2 - T + 1;
    ty = 8;
    break;
  case cpRightBottom:
    FillLTRB(P, b, 8, T, T + 1, FScaleColor);
    FillLTRB(P, 8, b, T, T, FScaleColor);
    tx = (T - tw) / 2 + 2;
    ty = 8;
    break;
  }
  P.setFont(font());
  P.setPen(palette().color(QPalette::WindowText));
  // drawText expects the baseline, so the ascent is added to the top of the text.
  P.drawText(tx, ty + fm.ascent(), FUnitText);
}
