/*
 * Draws a colour picker into an image and turns mouse positions back into hue, saturation and
 * value. FHSV is the state behind it: changing a component leads to Recompute, which derives
 * FColor and has Redraw render the whole image, markers included. Painting then just copies that
 * image. A press decides which part is dragged, and later moves go through PickAt with that part
 * until a release.
 */
#include "platform/ui/hsvbox.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
int Nearest(double X) { return int(std::nearbyint(X)); }
QRgb Rgb(TRGBTriple T) { return qRgb(T.Red, T.Green, T.Blue); }
} // namespace

THSVBoxEx::THSVBoxEx(QWidget *Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(105, 105);
  Recompute();
}

void THSVBoxEx::SetHue(int Value) {
  FHSV.Hue = std::clamp(Value, 0, 359);
  Recompute();
}
void THSVBoxEx::SetSat(int Value) {
  FHSV.Sat = std::clamp(Value, 0, 99);
  Recompute();
}
void THSVBoxEx::SetVal(int Value) {
  FHSV.Val = std::clamp(Value, 0, 99);
  Recompute();
}

void THSVBoxEx::SetColor(TColor Value) {
  FHSV = BoxRGBToHSV(ColorToRGBTriple(Value));
  // Keeps the colour as given instead of calling Recompute, since a trip through whole-number HSV
  // can come back slightly different.
  FColor = Value;
  Redraw();
}

void THSVBoxEx::SetBackground(TColor Value) {
  FBackground = Value;
  Redraw();
}
void THSVBoxEx::SetHueBarWidth(int Value) {
  if (Value < 0) return;
  FHueBarWidth = Value;
  Redraw();
}
void THSVBoxEx::SetBarsDistance(int Value) {
  if (Value < 0) return;
  FBarsDistance = Value;
  Redraw();
}

void THSVBoxEx::Recompute() {
  FColor = RGBTripleToColor(BoxHSVToRGB(FHSV.Hue, FHSV.Sat, FHSV.Val));
  Redraw();
}

void THSVBoxEx::Redraw() {
  const int A = SquareWidth(), H = height();
  if (A < 1 || H < 1) {
    FPicture = QImage();
    update();
    return;
  }
  FPicture = QImage(width(), H, QImage::Format_RGB32);
  // Dividing by the full size keeps the results within 0..99: with H = 105 the top row has R =
  // 104, and 104 * 100 / 105 is cut to 99.
  const float VF = 100.0f / float(H), SF = 100.0f / float(A);
  const QRgb Gap = Rgb(ColorToRGBTriple(FBackground));
  for (int Y = 0; Y < H; ++Y) {
    auto *Line = reinterpret_cast<QRgb *>(FPicture.scanLine(Y));
    const int R = H - 1 - Y; // rows count from the bottom
    const int V = int(float(R) * VF);
    for (int X = 0; X < A; ++X)
      Line[X] = Rgb(BoxHSVToRGB(FHSV.Hue, int(float(X) * SF), V));
    for (int X = A; X < std::min(width(), A + FBarsDistance); ++X)
      Line[X] = Gap;
    const QRgb HueColor = Rgb(BoxHSVToRGB(R * 360 / H, 99, 99));
    for (int X = A + FBarsDistance; X < width(); ++X)
      Line[X] = HueColor;
  }
  // Markers in inverted colours.
  auto Invert = [this](QRect Rect) {
    auto Flip = [this](int X, int Y) {
      if (X < 0 || Y < 0 || X >= FPicture.width() || Y >= FPicture.height()) return;
      FPicture.setPixel(X, Y, FPicture.pixel(X, Y) ^ 0x00FFFFFFu);
    };
    for (int X = Rect.left(); X <= Rect.right(); ++X) {
      Flip(X, Rect.top());
      if (Rect.bottom() != Rect.top()) Flip(X, Rect.bottom());
    }
    // Leaves out the top and bottom rows, because a corner flipped twice would get its old colour
    // back.
    for (int Y = Rect.top() + 1; Y < Rect.bottom(); ++Y) {
      Flip(Rect.left(), Y);
      if (Rect.right() != Rect.left()) Flip(Rect.right(), Y);
    }
  };
  const int HueY = Nearest((H - 1) * (359 - FHSV.Hue) / 360.0);
  Invert(QRect(QPoint(A + FBarsDistance, HueY - 2), QPoint(width() - 1, HueY + 2)));
  const int SX = Nearest(FHSV.Sat / 99.0 * (A - 1)), SY = H - Nearest((H - 1) * FHSV.Val / 99.0);
  // The middle of this marker is row SY - 1: with H = 105, Val 99 gives SY = 1 and row 0, Val 0
  // gives SY = 105 and row 104.
  Invert(QRect(QPoint(SX - 3, SY - 4), QPoint(SX + 3, SY + 2)));
  update();
}

void THSVBoxEx::PickAt(QPoint Point, int Mode) {
  const int A = SquareWidth(), H = height();
  if (A < 1 || H < 1) return;
  // Clamping lets a drag that leaves the control hold the nearest edge value.
  const int Y = std::clamp(Point.y(), 0, H - 1);
  if (Mode == 1) {
    const int X = std::clamp(Point.x(), 0, A - 1);
    // A square one pixel wide would divide by zero, so it gives 0. With A = 80, X = 40 gives 50.
    FHSV.Sat = A > 1 ? Nearest(double(X) / (A - 1) * 99) : 0;
    FHSV.Val = H > 1 ? 99 - Nearest(double(Y) / (H - 1) * 99) : 99;
  } else if (Mode == 2) {
    FHSV.Hue = H > 1 ? 359 - Nearest(double(Y) / (H - 1) * 359) : 359;
  } else
    return;
  Recompute();
  if (OnChange) OnChange(this);
}

void THSVBoxEx::paintEvent(QPaintEvent *) {
  QPainter Painter(this);
  if (FPicture.isNull())
    Painter.fillRect(rect(), QColor(Rgb(ColorToRGBTriple(FBackground))));
  else
    Painter.drawImage(0, 0, FPicture);
}

void THSVBoxEx::resizeEvent(QResizeEvent *) { Redraw(); }

void THSVBoxEx::mousePressEvent(QMouseEvent *Event) {
  if (Event->button() != Qt::LeftButton) return;
  const int X = Event->position().toPoint().x(), A = SquareWidth();
  // The part is fixed at the press, so a drag that wanders from the square over the hue bar still
  // sets saturation and value. A press in the gap starts no drag.
  FDragMode = X < A ? 1 : X >= A + FBarsDistance ? 2 : 0;
  PickAt(Event->position().toPoint(), FDragMode);
}

void THSVBoxEx::mouseMoveEvent(QMouseEvent *Event) {
  if (FDragMode) PickAt(Event->position().toPoint(), FDragMode);
}

void THSVBoxEx::mouseReleaseEvent(QMouseEvent *) { FDragMode = 0; }
