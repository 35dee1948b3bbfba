// Makes the pictures and files the program ships for its browser tabs and dialogs, in the
// program folder's "backgrounds/", "masks/", "frames/" (each frame with its ".msk" mask),
// "cliparts/", "textures/<group>/", "styles/<category>/" (".vsl" with ".jpg" previews),
// "textfx/" (".tfx" with ".png" previews) and "objects/" (".qbw" with ".jpg" previews). Run as
//   QT_QPA_PLATFORM=offscreen make_content <program folder>
// and commit what it writes. The pictures are drawn here; the style, text-effect and object
// files are written by the program's own writers from shapes with effects, and their previews
// rendered by it. Every run writes the same files.

#include "app/editing/insertcommands.h"
#include "calendar/calendar.h"
#include "effects/beveleffect.h"
#include "effects/coloreffects.h"
#include "effects/effects.h"
#include "effects/frameeffect.h"
#include "effects/gradienteffect.h"
#include "effects/shadoweffect.h"
#include "effects/stylefiles.h"
#include "effects/textureeffect.h"
#include "effects/vignetteeffect.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Sticky result of the run: Saved can turn it false but nothing sets it back to true, and main
// turns it into the exit code.
bool GOk = true;
// Target folder as an absolute path ending in a slash. main sets it before the first picture is
// made, and the writers append relative names such as "masks/Heart.png" directly to it.
QString GRoot;

// Prints one line for a file and folds its result into GOk. A failure does not stop the run, so
// one run lists all the files that could not be written.
void Saved(const QString &File, bool Ok) {
  std::printf("%s%s\n", qPrintable(File), Ok ? "" : "  FAILED");
  GOk = GOk && Ok;
}

// Writes a picture below GRoot and creates its folder first. The result of mkpath is not looked
// at, because a missing folder makes the save itself fail and that is reported. Quality -1 is Qt's
// own default for the format.
void SavePicture(const QImage &Image, const QString &Relative, int Quality = -1) {
  const QString File = GRoot + Relative;
  QDir().mkpath(QFileInfo(File).absolutePath());
  // The null format lets Qt choose the encoder from the file suffix, so the suffix in Relative
  // decides between PNG and JPEG.
  Saved(File, Image.save(File, nullptr, Quality));
}

constexpr double Pi = 3.14159265358979;

// ---- Drawing helpers -----------------------------------------------------------------------

QPainterPath Star(QPointF Centre, double Outer, double Inner, int Points, double Turn = -Pi / 2) {
  // Walks Points * 2 corners that alternate between the outer and the inner radius, starting with
  // an outer one. With y growing downwards, the default Turn of -Pi / 2 puts that first tip
  // straight up.
  QPainterPath Path;
  for (int I = 0; I < Points * 2; ++I) {
    // Tips and notches share one even step: for 5 points it is Pi / 5, or 36 degrees, so tips lie
    // 72 degrees apart with a notch halfway.
    const double A = Turn + I * Pi / Points;
    const double R = I % 2 ? Inner : Outer;
    const QPointF P = Centre + QPointF(std::cos(A) * R, std::sin(A) * R);
    I == 0 ? Path.moveTo(P) : Path.lineTo(P);
  }
  Path.closeSubpath();
  return Path;
}

// Draws four cubic curves from the bottom tip up the left side, into the notch at a quarter of the
// height, and mirrored down the right. Control points lie up to 5% outside Box to round the lobes,
// yet the curve stays inside: it comes to about 5% of the width from each side and 3.5% of the
// height from the top.
QPainterPath Heart(QRectF Box) {
  const double W = Box.width(), H = Box.height(), X = Box.left(), Y = Box.top();
  QPainterPath Path;
  Path.moveTo(X + W / 2, Y + H);
  Path.cubicTo(X + W * 0.1, Y + H * 0.7, X - W * 0.05, Y + H * 0.35, X + W * 0.12, Y + H * 0.12);
  Path.cubicTo(X + W * 0.28, Y - H * 0.05, X + W * 0.47, Y + H * 0.05, X + W / 2, Y + H * 0.25);
  Path.cubicTo(X + W * 0.53, Y + H * 0.05, X + W * 0.72, Y - H * 0.05, X + W * 0.88, Y + H * 0.12);
  Path.cubicTo(X + W * 1.05, Y + H * 0.35, X + W * 0.9, Y + H * 0.7, X + W / 2, Y + H);
  Path.closeSubpath();
  return Path;
}

// Regular polygon whose Radius reaches to the corners, not to the sides. The default Turn puts a
// corner at the top, so 4 sides give a diamond standing on its tip; Turn 0 puts the first corner
// at the right.
QPainterPath Polygon(QPointF Centre, double Radius, int Sides, double Turn = -Pi / 2) {
  QPainterPath Path;
  for (int I = 0; I < Sides; ++I) {
    const QPointF P = Centre + QPointF(std::cos(Turn + I * 2 * Pi / Sides) * Radius, std::sin(Turn + I * 2 * Pi / Sides) * Radius);
    I == 0 ? Path.moveTo(P) : Path.lineTo(P);
  }
  Path.closeSubpath();
  return Path;
}

// Joins six overlapping circles, placed in fractions of Box, into one outline.
QPainterPath Cloud(QRectF Box) {
  QPainterPath Path;
  // The default odd-even rule would leave holes where an even number of circles overlap. The rule
  // must be set before simplified, which merges the circles by it.
  Path.setFillRule(Qt::WindingFill);
  const double W = Box.width(), H = Box.height();
  const struct {
    double X, Y, R;
  } Puffs[] = {{0.28, 0.6, 0.22}, {0.45, 0.42, 0.26}, {0.66, 0.48, 0.22}, {0.78, 0.64, 0.17}, {0.5, 0.66, 0.24}, {0.2, 0.7, 0.15}};
  // Both radii are taken from the width, so the puffs stay round in a box that is not square.
  for (const auto &P : Puffs)
    Path.addEllipse(QPointF(Box.left() + P.X * W, Box.top() + P.Y * H), P.R * W, P.R * W);
  return Path.simplified();
}

QPainterPath Scalloped(QRectF Box, int Bumps) {
  // A rectangle whose edges are rows of half circles.
  QPainterPath Path;
  // The circles overlap the inner rectangle and each other at the corners, so the winding rule is
  // needed here as well to keep the area solid.
  Path.setFillRule(Qt::WindingFill);
  // Bumps is the number of half circles along the shorter side. For the 590 by 790 box of the
  // scalloped frame and 12 bumps, R is 590 / 24, about 24.6. The circles are centred on a
  // rectangle inset by R, so they just touch Box.
  const double R = std::min(Box.width(), Box.height()) / (2.0 * Bumps);
  const QRectF Inner = Box.adjusted(R, R, -R, -R);
  Path.addRect(Inner);
  // Counts the gaps between circle centres, rounded so that a row ends exactly on a corner. In the
  // 590 by 790 box that is 11 gaps across and 740.8 / 49.2, rounded to 15, down. The shorter side
  // gets Bumps - 1 gaps and the loops divide by the count, so Bumps must be at least 2.
  const int Across = int(std::round(Inner.width() / (2 * R))), Down = int(std::round(Inner.height() / (2 * R)));
  for (int I = 0; I <= Across; ++I) {
    const double X = Inner.left() + I * Inner.width() / Across;
    Path.addEllipse(QPointF(X, Inner.top()), R, R);
    Path.addEllipse(QPointF(X, Inner.bottom()), R, R);
  }
  for (int I = 0; I <= Down; ++I) {
    const double Y = Inner.top() + I * Inner.height() / Down;
    Path.addEllipse(QPointF(Inner.left(), Y), R, R);
    Path.addEllipse(QPointF(Inner.right(), Y), R, R);
  }
  return Path.simplified();
}

// Goes clockwise round Box in 40 steps a side and pushes each point inwards by a random amount.
// The same Salt gives the same tear, since the generator is local and seeded with it.
QPainterPath Torn(QRectF Box, quint32 Salt) {
  QRandomGenerator Random(Salt);
  QPainterPath Path;
  const int Steps = 40;
  // Yields up to 2.5% of the box width either way. The callers take the absolute value, so the
  // edge is bitten into and never leaves Box: for a width of 360 the bites are at most 9 pixels
  // deep.
  auto Jitter = [&] { return (Random.generateDouble() - 0.5) * Box.width() * 0.05; };
  Path.moveTo(Box.topLeft());
  for (int I = 1; I <= Steps; ++I) Path.lineTo(Box.left() + Box.width() * I / Steps, Box.top() + std::abs(Jitter()));
  for (int I = 1; I <= Steps; ++I) Path.lineTo(Box.right() - std::abs(Jitter()), Box.top() + Box.height() * I / Steps);
  for (int I = 1; I <= Steps; ++I) Path.lineTo(Box.right() - Box.width() * I / Steps, Box.bottom() - std::abs(Jitter()));
  // Stops one step short, because step 40 would be the starting corner again, and closeSubpath
  // draws that last piece.
  for (int I = 1; I < Steps; ++I) Path.lineTo(Box.left() + std::abs(Jitter()), Box.bottom() - Box.height() * I / Steps);
  Path.closeSubpath();
  return Path;
}

// Straight sides under a half circle whose radius is half the width, so Box must be at least that
// high. For the mask, 280 wide from y 20, the sides end and the curve begins at y 160.
QPainterPath Arch(QRectF Box) {
  QPainterPath Path;
  const double R = Box.width() / 2;
  Path.moveTo(Box.left(), Box.bottom());
  Path.lineTo(Box.left(), Box.top() + R);
  // Qt counts angles counter-clockwise from three o'clock, so starting at 180 with a sweep of -180
  // leads from the left side over the top to the right side.
  Path.arcTo(QRectF(Box.left(), Box.top(), Box.width(), 2 * R), 180, -180);
  Path.lineTo(Box.right(), Box.bottom());
  Path.closeSubpath();
  return Path;
}

// A grey picture: white where Inside holds, black elsewhere, antialiased.
QImage GreyMask(QSize Size, const QPainterPath &Inside) {
  QImage Image(Size, QImage::Format_Grayscale8);
  // A new QImage has undefined pixels, so the ground has to be filled before the shape is drawn on
  // it.
  Image.fill(Qt::black);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.fillPath(Inside, Qt::white);
  return Image;
}

// A grey picture whose value falls from white to black over Soft pixels outside Inside's
// rectangle (Rounded: an ellipse instead of a rectangle).
QImage SoftMask(QSize Size, double Margin, double Soft, bool Rounded) {
  // Works out for each pixel how far it lies inside the shape inset by Margin and turns that depth
  // into grey. The value is 0 on the inset edge and reaches 255 at a depth of Soft: with Margin 4
  // and Soft 50 the straight-edged mask is black up to 4 pixels from the picture's edge and white
  // from 54. Soft must be above 0, as it divides.
  QImage Image(Size, QImage::Format_Grayscale8);
  const double W = Size.width(), H = Size.height();
  for (int Y = 0; Y < Size.height(); ++Y) {
    uchar *Row = Image.scanLine(Y);
    for (int X = 0; X < Size.width(); ++X) {
      double Inside;
      if (Rounded) {
        // Half a pixel is added to measure from pixel centres, which keeps the mask symmetrical.
        // Dx and Dy are fractions of the half axes, so their length is 1 on the ellipse itself.
        const double Dx = (X + 0.5 - W / 2) / (W / 2 - Margin), Dy = (Y + 0.5 - H / 2) / (H / 2 - Margin);
        // Turns the relative distance into approximate pixels by half the shorter side. For 400 by
        // 400, Margin 10 and Soft 90, full white is reached where 1 minus the length is 0.45,
        // about 85 pixels in from the oval's edge.
        Inside = (1 - std::sqrt(Dx * Dx + Dy * Dy)) * std::min(W, H) / 2;
      } else {
        // The nearest of the four inset edges decides; beyond any of them the depth is negative
        // and the clamp below makes it black.
        Inside = std::min({X + 0.5 - Margin, W - X - 0.5 - Margin, Y + 0.5 - Margin, H - Y - 0.5 - Margin});
      }
      const double T = std::clamp(Inside / Soft, 0.0, 1.0);
      // The curve T * T * (3 - 2 * T) is flat at both ends, so neither the start nor the end of
      // the fade shows as a line. A quarter of the way in it gives 0.156, a grey of 40, and
      // halfway 128.
      Row[X] = uchar(std::round(255 * T * T * (3 - 2 * T)));
    }
  }
  return Image;
}

// Periodic value noise in [0, 1]: Cells lattice cells across the picture, wrapping at its edges.
class TNoise {
public:
  // Fills a square lattice with one random value per point. Cells must be at least 1, since At
  // takes indices modulo it, and the same Salt always gives the same lattice.
  TNoise(int Cells, quint32 Salt) : FCells(Cells), FValues(size_t(Cells * Cells)) {
    QRandomGenerator Random(Salt);
    for (double &V : FValues) V = Random.generateDouble();
  }
  // U and V in [0, 1).
  double At(double U, double V) const {
    // Blends the four lattice values round the point. With 4 cells, U = 0.3 gives X = 1.2: cell 1,
    // a fraction of 0.2, and after smoothing a weight of 0.104 for column 2.
    const double X = U * FCells, Y = V * FCells;
    const int X0 = int(std::floor(X)), Y0 = int(std::floor(Y));
    const double Fx = Smooth(X - X0), Fy = Smooth(Y - Y0);
    // Wraps both indices, so the last cell blends into column or row 0 and the noise joins up with
    // itself at the picture's edges. Adding FCells before the second modulo keeps negative indices
    // valid too.
    auto C = [this](int I, int J) { return FValues[size_t(((J % FCells + FCells) % FCells) * FCells + (I % FCells + FCells) % FCells)]; };
    const double A = C(X0, Y0) + (C(X0 + 1, Y0) - C(X0, Y0)) * Fx;
    const double B = C(X0, Y0 + 1) + (C(X0 + 1, Y0 + 1) - C(X0, Y0 + 1)) * Fx;
    return A + (B - A) * Fy;
  }

private:
  // Eases the weight to a zero slope at both ends; with a plain linear weight the lattice lines
  // would show as creases. T is expected in 0 to 1.
  static double Smooth(double T) { return T * T * (3 - 2 * T); }
  int FCells;
  // Lattice values stored row by row, FCells to a row.
  std::vector<double> FValues;
};

// Octaves of periodic noise, in [0, 1].
double Fractal(const std::vector<TNoise> &Octaves, double U, double V) {
  // Each further octave counts half as much as the one before: three octaves weigh 1, 0.5 and
  // 0.25. Dividing by their total of 1.75 keeps the sum within 0 to 1. The list must not be empty,
  // or the total would be zero.
  double Sum = 0, Weight = 1, Total = 0;
  for (const TNoise &N : Octaves) {
    Sum += N.At(U, V) * Weight;
    Total += Weight;
    Weight *= 0.5;
  }
  return Sum / Total;
}

std::vector<TNoise> Octaves(std::initializer_list<int> Cells, quint32 Salt) {
  std::vector<TNoise> Result;
  // The salt goes up by one for each octave, so {8, 32, 128} from salt 11 uses seeds 11, 12 and
  // 13. With one shared seed the lattices would start with the same values.
  for (int C : Cells) Result.emplace_back(C, Salt++);
  return Result;
}

// Straight blend from A at 0 to B at 1. T is clamped, so callers may overshoot with sums of
// several terms. The alpha of both colours is dropped and the result is opaque.
QColor Mix(QColor A, QColor B, double T) {
  T = std::clamp(T, 0.0, 1.0);
  return QColor::fromRgbF(float(A.redF() + (B.redF() - A.redF()) * T), float(A.greenF() + (B.greenF() - A.greenF()) * T),
                          float(A.blueF() + (B.blueF() - A.blueF()) * T));
}

// A picture whose every pixel is Colour(u, v) with u and v in [0, 1).
QImage Field(QSize Size, const std::function<QColor(double, double)> &Colour) {
  // Calls Colour once per pixel, almost a million times for a full background, so the function
  // given should stay cheap.
  QImage Image(Size, QImage::Format_RGB32);
  for (int Y = 0; Y < Size.height(); ++Y) {
    auto *Row = reinterpret_cast<QRgb *>(Image.scanLine(Y));
    // U and V are taken at the pixel's upper left corner and never reach 1. That suits periodic
    // colours: column 0 of a neighbouring copy continues where the last column ends.
    for (int X = 0; X < Size.width(); ++X) Row[X] = Colour(double(X) / Size.width(), double(Y) / Size.height()).rgb();
  }
  return Image;
}

// Top-to-bottom gradient over Size's height, with stops at fractions of it. It is in the painter's
// coordinates, so it fits as long as the painter has not been moved or turned.
QLinearGradient Vertical(QSize Size, std::initializer_list<std::pair<double, QColor>> Stops) {
  QLinearGradient G(0, 0, 0, Size.height());
  for (const auto &S : Stops) G.setColorAt(S.first, S.second);
  return G;
}

// ---- Backgrounds ---------------------------------------------------------------------------

const QSize BackgroundSize(827, 1169); // A4 at 100 dpi

// Makes the page backgrounds. They draw from one random sequence in the order of the Make calls,
// so adding, removing or moving a Rand call alters the pictures after it that use Rand.
void MakeBackgrounds() {
  const QSize S = BackgroundSize;
  const double W = S.width(), H = S.height();
  auto Make = [&](const char *Name, const std::function<void(QImage &, QPainter &)> &Draw) {
    // This format has no transparency and the pixels start undefined, so each Draw has to cover
    // the whole page before it adds details.
    QImage Image(S, QImage::Format_RGB32);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    Draw(Image, P);
    // Painting is ended before the image is handed on, so that nothing is still drawing on it
    // while it is saved.
    P.end();
    SavePicture(Image, QStringLiteral("backgrounds/%1.jpg").arg(QString::fromLatin1(Name)), 82);
  };
  // The fixed seed keeps the pictures the same from run to run.
  QRandomGenerator Random(37);
  auto Rand = [&](double A, double B) { return A + (B - A) * Random.generateDouble(); };
  // Paints a blurred spot: the colour fades to full transparency at radius R, so the square that
  // is filled leaves no visible edge.
  auto Soft = [&](QPainter &P, QPointF C, double R, QColor Colour) {
    QRadialGradient G(C, R);
    G.setColorAt(0, Colour);
    QColor Clear = Colour;
    Clear.setAlpha(0);
    G.setColorAt(1, Clear);
    P.fillRect(QRectF(C.x() - R, C.y() - R, 2 * R, 2 * R), G);
  };

  Make("Blue sky", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), Vertical(S, {{0, QColor(70, 130, 210)}, {0.7, QColor(160, 200, 240)}, {1, QColor(225, 238, 250)}}));
    for (int I = 0; I < 14; ++I) {
      const QPointF C(Rand(0, W), Rand(0.05 * H, 0.75 * H));
      // Five overlapping half-transparent spots scattered wider than high make one cloud.
      for (int J = 0; J < 5; ++J) Soft(P, C + QPointF(Rand(-90, 90), Rand(-25, 25)), Rand(50, 110), QColor(255, 255, 255, 150));
    }
  });
  Make("Sunset", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), Vertical(S, {{0, QColor(60, 40, 110)}, {0.45, QColor(210, 90, 110)}, {0.75, QColor(250, 170, 80)}, {1, QColor(255, 220, 150)}}));
    Soft(P, QPointF(W * 0.5, H * 0.78), W * 0.45, QColor(255, 240, 180, 200));
    P.setBrush(QColor(255, 245, 200));
    P.setPen(Qt::NoPen);
    P.drawEllipse(QPointF(W * 0.5, H * 0.78), W * 0.1, W * 0.1);
  });
  Make("Meadow", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), Vertical(S, {{0, QColor(150, 200, 245)}, {0.55, QColor(225, 240, 250)}, {1, QColor(225, 240, 250)}}));
    const QColor Greens[] = {QColor(140, 190, 90), QColor(100, 165, 70), QColor(70, 135, 55)};
    // Hills are painted from the farthest to the nearest, with base lines at 0.62, 0.72 and 0.82
    // of the height, so each covers the foot of the one behind it.
    for (int L = 0; L < 3; ++L) {
      QPainterPath Hill;
      const double Base = H * (0.62 + 0.1 * L);
      Hill.moveTo(0, H);
      Hill.lineTo(0, Base);
      // A quadratic curve rises to half the height of its control point, so the humps stand 10 to
      // 45 pixels above the base line. The ninth one ends beyond the right edge and leaves no gap
      // there.
      for (int X = 0; X <= 8; ++X) Hill.quadTo(W * (X + 0.5) / 8, Base - Rand(20, 90), W * (X + 1) / 8, Base);
      Hill.lineTo(W, H);
      Hill.closeSubpath();
      P.fillPath(Hill, Greens[L]);
    }
  });
  Make("Sea", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), Vertical(S, {{0, QColor(190, 225, 245)}, {0.4, QColor(90, 170, 210)}, {1, QColor(20, 80, 140)}}));
    P.setBrush(Qt::NoBrush);
    for (int I = 0; I < 40; ++I) {
      // The spacing widens towards the viewer: wave 0 lies at 0.42 of the height, wave 10 at 0.645
      // and wave 19 at about 0.98. Waves from 20 on fall below the page.
      const double Y = H * 0.42 + I * H * 0.015 * (1 + I * 0.05);
      P.setPen(QPen(QColor(255, 255, 255, 60 + I), 1.5 + I * 0.08));
      QPainterPath Wave;
      Wave.moveTo(-20, Y);
      // Control points alternate 6 pixels above and below the line, which makes the ripple. The
      // path starts 20 pixels left of the page and ends past its right edge, so no line end is
      // seen.
      for (int X = 0; X < 12; ++X) Wave.quadTo(W * (X + 0.5) / 11 - 20, Y + (X % 2 ? 6 : -6), W * (X + 1) / 11 - 20, Y);
      P.drawPath(Wave);
    }
  });
  Make("Snow", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), Vertical(S, {{0, QColor(120, 160, 210)}, {1, QColor(230, 240, 252)}}));
    P.setPen(Qt::NoPen);
    for (int I = 0; I < 500; ++I) {
      const double R = Rand(1.5, 6);
      P.setBrush(QColor(255, 255, 255, int(Rand(120, 240))));
      P.drawEllipse(QPointF(Rand(0, W), Rand(0, H)), R, R);
    }
  });
  Make("Autumn leaves", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), Vertical(S, {{0, QColor(250, 225, 170)}, {1, QColor(235, 170, 100)}}));
    const QColor Leaves[] = {QColor(200, 80, 30), QColor(230, 150, 40), QColor(170, 60, 40), QColor(150, 120, 40)};
    for (int I = 0; I < 90; ++I) {
      // Each leaf shifts and turns the painter, and without the save and restore these moves would
      // add up from leaf to leaf.
      P.save();
      P.translate(Rand(0, W), Rand(0, H));
      P.rotate(Rand(0, 360));
      QColor C = Leaves[I % 4];
      C.setAlpha(int(Rand(140, 220)));
      const double L = Rand(25, 60);
      QPainterPath Leaf;
      Leaf.moveTo(-L, 0);
      // Two mirrored curves between the leaf's tips. As the control points lie 0.55 L off the
      // axis, the leaf is 0.275 L thick to each side.
      Leaf.quadTo(0, -L * 0.55, L, 0);
      Leaf.quadTo(0, L * 0.55, -L, 0);
      P.fillPath(Leaf, C);
      P.setPen(QPen(C.darker(140), 1.5));
      P.drawLine(QPointF(-L, 0), QPointF(L, 0));
      P.restore();
    }
  });
  // Made once and used by both the cream paper and the linen; as it has its own seeds it does not
  // disturb the Rand sequence.
  const auto Paper = Octaves({8, 32, 128}, 11);
  Make("Cream paper", [&](QImage &, QPainter &P) {
    P.drawImage(0, 0, Field(S, [&](double U, double V) {
      const double N = Fractal(Paper, U, V);
      return Mix(QColor(238, 226, 198), QColor(250, 244, 228), N);
    }));
  });
  Make("Linen", [&](QImage &, QPainter &P) {
    P.drawImage(0, 0, Field(S, [&](double U, double V) {
      // U * W is the pixel column, so the threads repeat every 2 * Pi / 1.3, about 4.8 pixels
      // across, and every 5.7 pixels down. The weights 0.35, 0.35 and 0.3 add up to 1.
      const double A = 0.5 + 0.5 * std::sin(U * W * 1.3), B = 0.5 + 0.5 * std::sin(V * H * 1.1);
      return Mix(QColor(214, 206, 188), QColor(236, 231, 218), 0.35 * A + 0.35 * B + 0.3 * Fractal(Paper, U, V));
    }));
  });
  Make("Polka dots", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), QColor(250, 236, 240));
    P.setPen(Qt::NoPen);
    const QColor Dots[] = {QColor(245, 190, 205), QColor(190, 215, 240), QColor(250, 225, 160)};
    int I = 0;
    for (double Y = 30; Y < H; Y += 70)
      for (double X = (int(Y / 70) % 2) ? 65 : 30; X < W; X += 70) {
        P.setBrush(Dots[I++ % 3]);
        P.drawEllipse(QPointF(X, Y), 14, 14);
      }
  });
  Make("Stripes", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), QColor(238, 246, 236));
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(200, 228, 205));
    P.rotate(-30);
    // The turn is about the upper left corner, so the stripes must reach well past the page. In
    // turned coordinates the page spans about -585 to 716 across and 0 to 1426 down, which these
    // ranges cover.
    for (double X = -H; X < W + H; X += 60) P.drawRect(QRectF(X, -H, 24, 3 * H));
  });
  Make("Night stars", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), Vertical(S, {{0, QColor(8, 12, 40)}, {1, QColor(30, 40, 100)}}));
    P.setPen(Qt::NoPen);
    for (int I = 0; I < 400; ++I) {
      const double R = Rand(0.6, 2);
      P.setBrush(QColor(255, 255, 230, int(Rand(100, 255))));
      P.drawEllipse(QPointF(Rand(0, W), Rand(0, H)), R, R);
    }
    for (int I = 0; I < 12; ++I) P.fillPath(Star(QPointF(Rand(0, W), Rand(0, H)), Rand(8, 16), 4, 5), QColor(255, 240, 170));
    P.setBrush(QColor(250, 245, 215));
    P.drawEllipse(QPointF(W * 0.78, H * 0.14), 55, 55);
  });
  Make("Hearts", [&](QImage &, QPainter &P) {
    P.fillRect(QRectF(0, 0, W, H), Vertical(S, {{0, QColor(255, 228, 236)}, {1, QColor(250, 200, 215)}}));
    for (int I = 0; I < 60; ++I) {
      const double Side = Rand(30, 80);
      QColor C(230, int(Rand(80, 140)), int(Rand(120, 160)), int(Rand(90, 180)));
      P.fillPath(Heart(QRectF(Rand(-20, W), Rand(-20, H), Side, Side * 0.9)), C);
    }
  });
}

// ---- Masks ---------------------------------------------------------------------------------

void MakeMasks() {
  // Makes the mask pictures. Each hard-edged shape is a path sized for the 400 by 400 picture, and
  // its table name becomes the file name; a new mask needs just a new row.
  const QSize S(400, 400);
  const QRectF Box(20, 20, 360, 360);
  const struct {
    const char *Name;
    QPainterPath Path;
  } Shapes[] = {
      {"Oval", [&] { QPainterPath P; P.addEllipse(QRectF(40, 20, 320, 360)); return P; }()},
      {"Circle", [&] { QPainterPath P; P.addEllipse(Box); return P; }()},
      {"Rounded rectangle", [&] { QPainterPath P; P.addRoundedRect(Box, 60, 60); return P; }()},
      {"Heart", Heart(QRectF(20, 40, 360, 330))},
      {"Star", Star(QPointF(200, 210), 195, 85, 5)},
      {"Diamond", Polygon(QPointF(200, 200), 190, 4)},
      {"Hexagon", Polygon(QPointF(200, 200), 190, 6, 0)},
      {"Cloud", Cloud(QRectF(0, 20, 400, 360))},
      {"Torn paper", Torn(Box, 5)},
      {"Arch window", Arch(QRectF(60, 20, 280, 360))},
  };
  for (const auto &M : Shapes) SavePicture(GreyMask(S, M.Path), QStringLiteral("masks/%1.png").arg(QString::fromLatin1(M.Name)));
  // The soft masks are worked out pixel by pixel, since a filled path can give no more than a thin
  // antialiased rim.
  SavePicture(SoftMask(S, 10, 90, true), QStringLiteral("masks/Soft oval.png"));
  SavePicture(SoftMask(S, 4, 50, false), QStringLiteral("masks/Soft edges.png"));
}

// ---- Frames --------------------------------------------------------------------------------

// A frame picture: Outline filled by Paint, the Window cut out (transparent); its mask is
// white inside Outline, the area of a photo the frame keeps.
void MakeFrame(const char *Name, QSize Size, const QPainterPath &Outline, const QPainterPath &Window,
               const std::function<void(QPainter &, const QPainterPath &Ring)> &Paint) {
  QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  // The ring is what remains of the frame once the window is taken out of it.
  const QPainterPath Ring = Outline.subtracted(Window);
  {
    // The painter lives in its own block so that it is finished before the image is converted and
    // saved.
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    // Clipping to the ring lets Paint fill or scatter over the whole picture: whatever falls on
    // the window or outside the outline is dropped and stays transparent.
    P.setClipPath(Ring);
    Paint(P, Ring);
  }
  const QString Base = QStringLiteral("frames/%1").arg(QString::fromLatin1(Name));
  // Painting is done in the premultiplied format, which Qt draws on fastest, and the picture is
  // converted to plain alpha for the file.
  SavePicture(Image.convertToFormat(QImage::Format_ARGB32), Base + QStringLiteral(".png"));
  // The mask is a PNG picture named ".msk".
  const QString Mask = GRoot + Base + QStringLiteral(".msk");
  // The format has to be named because Qt knows no image format for this suffix. The folder
  // already exists, as saving the ".png" just before created it. The mask is taken from Outline,
  // not from the ring, so it is white across the window too.
  Saved(Mask, GreyMask(Size, Outline).save(Mask, "PNG"));
}

void MakeFrames() {
  const QSize S(600, 800);
  const QRectF All(0, 0, 600, 800);
  // Rectangle path, with rounded corners when Radius is above 0.
  auto Rect = [](QRectF R, double Radius = 0) {
    QPainterPath P;
    Radius > 0 ? P.addRoundedRect(R, Radius, Radius) : P.addRect(R);
    return P;
  };
  auto Oval = [](QRectF R) {
    QPainterPath P;
    P.addEllipse(R);
    return P;
  };
  // Returns a Paint function for MakeFrame, which can also be called inside another one, as the
  // classic gold frame does. The colours are captured by value because the returned function
  // outlives the parameters.
  auto Metal = [](QColor Light, QColor Dark) {
    return [Light, Dark](QPainter &P, const QPainterPath &Ring) {
      QLinearGradient G(0, 0, 600, 800);
      // Nine stops alternate and both ends are Light, giving four dark bands across the diagonal,
      // like reflections on metal.
      for (int I = 0; I <= 8; ++I) G.setColorAt(I / 8.0, I % 2 ? Dark : Light);
      P.fillPath(Ring, G);
      P.setPen(QPen(Dark.darker(150), 3));
      P.setBrush(Qt::NoBrush);
      // The pen is centred on the ring's edges and the clip cuts off its outer half, so 1.5 of the
      // 3 pixels remain.
      P.drawPath(Ring);
    };
  };
  // Shared by the wood, star and Christmas frames in that order, so a change to the draws of one
  // alters those after it.
  QRandomGenerator Random(41);
  auto Rand = [&](double A, double B) { return A + (B - A) * Random.generateDouble(); };

  MakeFrame("Classic gold", S, Rect(All), Rect(All.adjusted(70, 70, -70, -70)), [&](QPainter &P, const QPainterPath &Ring) {
    Metal(QColor(250, 215, 110), QColor(180, 130, 40))(P, Ring);
    P.setPen(QPen(QColor(120, 80, 20), 4));
    P.drawRect(All.adjusted(50, 50, -50, -50));
    P.drawRect(All.adjusted(14, 14, -14, -14));
  });
  MakeFrame("White mat", S, Rect(All), Rect(All.adjusted(80, 80, -80, -80)), [&](QPainter &P, const QPainterPath &) {
    P.fillRect(All, QColor(250, 250, 246));
    P.setPen(QPen(QColor(180, 180, 175), 2));
    P.drawRect(All.adjusted(72, 72, -72, -72));
    P.setPen(QPen(QColor(120, 120, 115), 6));
    P.drawRect(All.adjusted(3, 3, -3, -3));
  });
  MakeFrame("Wood", S, Rect(All), Rect(All.adjusted(60, 60, -60, -60)), [&](QPainter &P, const QPainterPath &) {
    P.fillRect(All, QColor(140, 90, 50));
    for (int I = 0; I < 160; ++I) {
      P.setPen(QPen(QColor(90, 55, 30, int(Rand(40, 110))), Rand(1, 3)));
      const double Y = Rand(0, 800), X = Rand(0, 600);
      // The grain lines run across the full picture in both directions; the clip keeps the parts
      // on the frame's bars.
      P.drawLine(QPointF(0, Y), QPointF(600, Y + Rand(-8, 8)));
      P.drawLine(QPointF(X, 0), QPointF(X + Rand(-8, 8), 800));
    }
    P.setPen(QPen(QColor(60, 35, 15), 4));
    P.setBrush(Qt::NoBrush);
    P.drawRect(All.adjusted(60, 60, -60, -60));
  });
  MakeFrame("Silver", S, Rect(All), Rect(All.adjusted(55, 55, -55, -55)), Metal(QColor(240, 240, 245), QColor(150, 150, 160)));
  MakeFrame("Oval gold", S, Oval(All), Oval(All.adjusted(60, 60, -60, -60)), Metal(QColor(250, 220, 120), QColor(170, 120, 35)));
  MakeFrame("Rounded blue", S, Rect(All, 90), Rect(All.adjusted(50, 50, -50, -50), 60), [&](QPainter &P, const QPainterPath &Ring) {
    P.fillPath(Ring, Vertical(S, {{0, QColor(110, 170, 230)}, {1, QColor(40, 90, 170)}}));
    P.setPen(QPen(QColor(230, 240, 255), 4, Qt::DotLine));
    P.setBrush(Qt::NoBrush);
    P.drawRoundedRect(All.adjusted(25, 25, -25, -25), 75, 75);
  });
  // The window leaves 45 pixels at the top and both sides but 800 - 605 = 195 at the bottom, the
  // broad lower edge of such prints.
  MakeFrame("Instant photo", S, Rect(All), Rect(QRectF(45, 45, 510, 560)), [&](QPainter &P, const QPainterPath &) {
    P.fillRect(All, QColor(252, 252, 248));
    P.setPen(QPen(QColor(200, 200, 195), 3));
    P.drawRect(All.adjusted(1, 1, -1, -1));
  });
  MakeFrame("Film strip", S, Rect(All), Rect(All.adjusted(90, 40, -90, -40)), [&](QPainter &P, const QPainterPath &) {
    P.fillRect(All, QColor(25, 25, 25));
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(235, 235, 230));
    // The holes sit in the 90-pixel side bars and are painted light, not cut out. They start at 20
    // and repeat every 55, so the last one, at 790, is cut by the lower edge.
    for (double Y = 20; Y < 800; Y += 55) {
      P.drawRoundedRect(QRectF(25, Y, 40, 30), 5, 5);
      P.drawRoundedRect(QRectF(535, Y, 40, 30), 5, 5);
    }
  });
  MakeFrame("Hearts", S, Rect(All), Rect(All.adjusted(75, 75, -75, -75), 20), [&](QPainter &P, const QPainterPath &) {
    P.fillRect(All, QColor(250, 205, 220));
    for (double T = 0; T < 1; T += 1.0 / 28) {
      // Length of the middle line of the 75-pixel border: sides of 525, 725, 525 and 725 make
      // 2500, so the hearts are about 89 pixels apart.
      const double Len = 2 * (600 + 800) - 4 * 75;
      double D = T * Len;
      QPointF C;
      // Walks clockwise along that line. Each condition takes the side just passed off D before
      // testing the next one. For D = 600 the top is passed, 75 is left, and the heart sits at
      // (563, 112) on the right side.
      if (D < 600 - 75) C = QPointF(37 + D, 37);
      else if ((D -= 600 - 75) < 800 - 75) C = QPointF(563, 37 + D);
      else if ((D -= 800 - 75) < 600 - 75) C = QPointF(563 - D, 763);
      else C = QPointF(37, 763 - (D - (600 - 75)));
      P.fillPath(Heart(QRectF(C.x() - 24, C.y() - 22, 48, 44)), QColor(220, 60, 110));
    }
  });
  MakeFrame("Stars", S, Rect(All), Rect(All.adjusted(70, 70, -70, -70)), [&](QPainter &P, const QPainterPath &) {
    P.fillRect(All, QColor(25, 35, 90));
    for (int I = 0; I < 80; ++I) P.fillPath(Star(QPointF(Rand(0, 600), Rand(0, 800)), Rand(8, 20), 4, 5), QColor(255, 225, 110));
  });
  // The one frame whose outline is not a plain rectangle or oval: its bumps also shape the mask,
  // so a photo is trimmed along them.
  MakeFrame("Scalloped", S, Scalloped(All.adjusted(5, 5, -5, -5), 12), Oval(All.adjusted(70, 70, -70, -70)),
            [&](QPainter &P, const QPainterPath &Ring) {
              P.fillPath(Ring, Vertical(S, {{0, QColor(255, 240, 200)}, {1, QColor(245, 205, 160)}}));
              P.setPen(QPen(QColor(200, 150, 100), 3));
              P.setBrush(Qt::NoBrush);
              P.drawEllipse(All.adjusted(60, 60, -60, -60));
            });
  MakeFrame("Christmas", S, Rect(All), Rect(All.adjusted(70, 70, -70, -70)), [&](QPainter &P, const QPainterPath &) {
    P.fillRect(All, QColor(30, 110, 60));
    P.setPen(Qt::NoPen);
    for (int I = 0; I < 70; ++I) {
      P.setBrush(I % 2 ? QColor(210, 40, 40) : QColor(250, 215, 90));
      const double R = Rand(6, 12);
      P.drawEllipse(QPointF(Rand(0, 600), Rand(0, 800)), R, R);
    }
    P.setPen(QPen(QColor(250, 250, 250), 5));
    P.setBrush(Qt::NoBrush);
    P.drawRect(All.adjusted(62, 62, -62, -62));
  });
}

// ---- Clip-art ------------------------------------------------------------------------------

void MakeCliparts() {
  // Gives each drawing a fresh transparent 400 by 400 canvas and a fresh painter, so a drawing may
  // leave the painter moved, turned or with any pen. The inner block ends the painter before the
  // conversion.
  auto Make = [](const char *Name, const std::function<void(QPainter &)> &Draw) {
    QImage Image(400, 400, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    {
      QPainter P(&Image);
      P.setRenderHint(QPainter::Antialiasing);
      Draw(P);
    }
    SavePicture(Image.convertToFormat(QImage::Format_ARGB32), QStringLiteral("cliparts/%1.png").arg(QString::fromLatin1(Name)));
  };
  // Draws a shape with a darker outline of its own colour. It leaves its pen and brush set on the
  // painter, so later direct drawing has to set its own.
  auto Fill = [](QPainter &P, const QPainterPath &Path, QColor Colour, double Outline = 6) {
    P.setPen(QPen(Colour.darker(150), Outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Colour);
    P.drawPath(Path);
  };
  Make("Flower", [&](QPainter &P) {
    for (int I = 0; I < 8; ++I) {
      QPainterPath Petal;
      // The petal lies above the origin, from 15 to 165 pixels away, so turning the painter about
      // the flower's centre places all eight. The middle is drawn last and hides their inner ends.
      Petal.addEllipse(QRectF(-45, -165, 90, 150));
      P.save();
      P.translate(200, 200);
      P.rotate(I * 45);
      Fill(P, Petal, QColor(250, 140, 180));
      P.restore();
    }
    QPainterPath Middle;
    Middle.addEllipse(QPointF(200, 200), 55, 55);
    Fill(P, Middle, QColor(250, 200, 60));
  });
  Make("Heart", [&](QPainter &P) { Fill(P, Heart(QRectF(30, 50, 340, 310)), QColor(225, 45, 70)); });
  Make("Star", [&](QPainter &P) { Fill(P, Star(QPointF(200, 210), 190, 80, 5), QColor(250, 205, 50)); });
  Make("Sun", [&](QPainter &P) {
    // The notches of the rays lie at 130 and the disc ends at 110, so a band of the ray colour
    // stays visible round it.
    Fill(P, Star(QPointF(200, 200), 190, 130, 16), QColor(250, 170, 40));
    QPainterPath Disc;
    Disc.addEllipse(QPointF(200, 200), 110, 110);
    Fill(P, Disc, QColor(255, 220, 70));
  });
  Make("Snowflake", [&](QPainter &P) {
    P.setPen(QPen(QColor(90, 160, 220), 16, Qt::SolidLine, Qt::RoundCap));
    P.translate(200, 200);
    for (int I = 0; I < 6; ++I) {
      P.drawLine(QPointF(0, 0), QPointF(0, -175));
      // Each arm is 175 long and carries two pairs of side branches that start at 70 and 125 and
      // slant outwards by 40. The turn of 60 degrees after each arm builds up to the full circle.
      for (double D : {70.0, 125.0}) {
        P.drawLine(QPointF(0, -D), QPointF(-40, -D - 40));
        P.drawLine(QPointF(0, -D), QPointF(40, -D - 40));
      }
      P.rotate(60);
    }
  });
  Make("Leaf", [&](QPainter &P) {
    QPainterPath Leaf;
    Leaf.moveTo(60, 340);
    Leaf.cubicTo(40, 180, 160, 40, 350, 50);
    Leaf.cubicTo(360, 240, 230, 360, 60, 340);
    Fill(P, Leaf, QColor(110, 180, 70));
    P.setPen(QPen(QColor(60, 120, 40), 6, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(40, 365), QPointF(300, 100));
  });
  Make("Balloons", [&](QPainter &P) {
    const struct {
      double X, Y;
      QColor C;
    } B[] = {{130, 140, QColor(230, 60, 60)}, {270, 120, QColor(60, 130, 230)}, {200, 190, QColor(250, 200, 50)}};
    P.setPen(QPen(QColor(100, 100, 100), 3));
    // The strings are drawn before the balloons so that the bodies cover their upper ends; they
    // all meet at (200, 390).
    for (const auto &Balloon : B) P.drawLine(QPointF(Balloon.X, Balloon.Y + 85), QPointF(200, 390));
    for (const auto &Balloon : B) {
      QPainterPath Body;
      Body.addEllipse(QPointF(Balloon.X, Balloon.Y), 70, 85);
      Fill(P, Body, Balloon.C, 4);
    }
  });
  Make("Gift", [&](QPainter &P) {
    QPainterPath Box;
    Box.addRect(QRectF(60, 160, 280, 210));
    Fill(P, Box, QColor(70, 150, 220));
    QPainterPath Lid;
    Lid.addRect(QRectF(45, 120, 310, 55));
    Fill(P, Lid, QColor(90, 170, 235));
    P.fillRect(QRectF(180, 120, 40, 250), QColor(230, 50, 70));
    QPainterPath Bow;
    Bow.addEllipse(QRectF(120, 60, 80, 65));
    Bow.addEllipse(QRectF(200, 60, 80, 65));
    Fill(P, Bow, QColor(230, 50, 70));
  });
  Make("Candle", [&](QPainter &P) {
    QPainterPath Body;
    Body.addRoundedRect(QRectF(150, 150, 100, 230), 10, 10);
    Fill(P, Body, QColor(245, 235, 200));
    QPainterPath Flame;
    Flame.moveTo(200, 30);
    Flame.cubicTo(250, 90, 240, 140, 200, 140);
    Flame.cubicTo(160, 140, 150, 90, 200, 30);
    Fill(P, Flame, QColor(255, 180, 40), 4);
  });
  Make("Christmas tree", [&](QPainter &P) {
    QPainterPath Tree;
    for (int I = 0; I < 3; ++I) {
      // Tops at 30, 110 and 190 with triangles 150 high give an overlap of 70 between tiers, while
      // the half width grows from 90 to 160. The lowest tier ends at 340, where the trunk begins.
      const double Top = 30 + I * 80, Half = 90 + I * 35;
      Tree.moveTo(200, Top);
      Tree.lineTo(200 + Half, Top + 150);
      Tree.lineTo(200 - Half, Top + 150);
      Tree.closeSubpath();
    }
    // Set before simplified, so that the overlaps count as filled and the tiers merge. The outline
    // then runs round the whole tree and not across it along each triangle.
    Tree.setFillRule(Qt::WindingFill);
    Fill(P, Tree.simplified(), QColor(40, 140, 70));
    P.fillRect(QRectF(175, 340, 50, 50), QColor(120, 70, 30));
    Fill(P, Star(QPointF(200, 35), 34, 14, 5), QColor(250, 210, 50), 3);
  });
  Make("Moon", [&](QPainter &P) {
    QPainterPath Disc, Bite;
    Disc.addEllipse(QPointF(200, 200), 170, 170);
    Bite.addEllipse(QPointF(270, 160), 150, 150);
    // The second circle is smaller and shifted to the upper right, so taking it away leaves a
    // crescent open to that side.
    Fill(P, Disc.subtracted(Bite), QColor(250, 225, 120));
  });
  Make("Butterfly", [&](QPainter &P) {
    P.translate(200, 200);
    for (int Side : {-1, 1}) {
      QPainterPath Upper, Lower;
      // The left boxes mirror the right ones: 10 to 170 becomes -170 to -10. The 20-pixel gap
      // between the wings is covered by the body, which is 28 wide and drawn last.
      Upper.addEllipse(QRectF(Side > 0 ? 10 : -170, -160, 160, 170));
      Lower.addEllipse(QRectF(Side > 0 ? 10 : -130, 0, 120, 140));
      Fill(P, Upper, QColor(250, 150, 40));
      Fill(P, Lower, QColor(240, 110, 60));
    }
    QPainterPath Body;
    Body.addRoundedRect(QRectF(-14, -150, 28, 290), 14, 14);
    Fill(P, Body, QColor(80, 60, 50), 3);
  });
}

// ---- Textures ------------------------------------------------------------------------------

void MakeTextures() {
  // Textures are made to be laid side by side. The noise wraps at the edges and the waves and
  // grids fit a whole number of times into the picture, so u = 1 continues at u = 0. A new texture
  // should keep to whole cycles, or a seam will show.
  const QSize S(256, 256);
  auto Save = [&](const char *Group, const char *Name, const std::function<QColor(double, double)> &Colour) {
    SavePicture(Field(S, Colour), QStringLiteral("textures/%1/%2.jpg").arg(QString::fromLatin1(Group), QString::fromLatin1(Name)), 85);
  };
  // The seeds run 3 to 5, 7 to 8 and 9 to 10, so no two lattices share one. Grain is the finest,
  // with cells of 4 and 2 pixels.
  const auto Fine = Octaves({8, 16, 64}, 3), Coarse = Octaves({4, 8}, 7), Grain = Octaves({64, 128}, 9);
  Save("Paper", "Kraft", [&](double U, double V) { return Mix(QColor(165, 125, 85), QColor(200, 160, 115), Fractal(Fine, U, V)); });
  Save("Paper", "Parchment", [&](double U, double V) {
    return Mix(QColor(215, 190, 140), QColor(245, 230, 195), 0.6 * Fractal(Coarse, U, V) + 0.4 * Fractal(Fine, U, V));
  });
  Save("Paper", "Recycled", [&](double U, double V) {
    // Where the grain passes 0.72 the blend drops to 0.55 of its value, which scatters darker
    // flecks over the paper.
    const double Speck = Fractal(Grain, U, V) > 0.72 ? 0.55 : 1.0;
    return Mix(QColor(170, 170, 160), QColor(225, 222, 210), Fractal(Fine, U, V) * Speck);
  });
  Save("Paper", "Squared paper", [&](double U, double V) {
    // U * 256 is the pixel column, so columns and rows 0, 16, 32 and so on carry a line one pixel
    // wide.
    const bool Line = std::fmod(U * 256, 16) < 1 || std::fmod(V * 256, 16) < 1;
    return Line ? QColor(150, 185, 220) : Mix(QColor(244, 246, 248), QColor(252, 252, 252), Fractal(Fine, U, V));
  });
  Save("Fabric", "Linen", [&](double U, double V) {
    // 64 waves over 256 pixels make threads 4 pixels wide, which the pixels sample at 0.5, 1, 0.5
    // and 0.
    const double A = 0.5 + 0.5 * std::sin(U * 2 * Pi * 64), B = 0.5 + 0.5 * std::sin(V * 2 * Pi * 64);
    return Mix(QColor(190, 180, 160), QColor(232, 226, 212), 0.35 * A + 0.35 * B + 0.3 * Fractal(Grain, U, V));
  });
  Save("Fabric", "Denim", [&](double U, double V) {
    // The wave depends on U + V, so its crests run diagonally like the weave of denim.
    const double Twill = 0.5 + 0.5 * std::sin((U + V) * 2 * Pi * 48);
    return Mix(QColor(35, 55, 95), QColor(90, 120, 170), 0.6 * Twill + 0.4 * Fractal(Grain, U, V));
  });
  Save("Fabric", "Canvas", [&](double U, double V) {
    // A chessboard of 4-pixel cells. The grain shifts each cell's 0.7 or 0.3 by at most 0.15, so
    // light and dark cells stay distinct.
    const bool Over = (int(U * 64) + int(V * 64)) % 2 == 0;
    return Mix(QColor(200, 190, 165), QColor(230, 222, 200), (Over ? 0.7 : 0.3) + 0.3 * (Fractal(Grain, U, V) - 0.5));
  });
  Save("Fabric", "Knit", [&](double U, double V) {
    // Position within a stitch 8 pixels wide and 16 high, each from 0 to 1.
    const double X = std::fmod(U * 32, 1.0), Y = std::fmod(V * 16, 1.0);
    // The stitch is brightest along a line near its middle. That line leans by 0.3 of the height,
    // in opposite directions in the left and right halves. Far from it the value can fall below 0,
    // hence the clamp.
    const double Loop = 1 - std::abs(X - 0.5 - 0.3 * (Y - 0.5) * (X < 0.5 ? 1 : -1)) * 2;
    return Mix(QColor(150, 30, 40), QColor(220, 70, 80), std::clamp(Loop, 0.0, 1.0));
  });
  Save("Nature", "Wood", [&](double U, double V) {
    // Twelve rings across the picture, pushed sideways by the coarse noise by up to 0.15 of the
    // width, or 1.8 rings, so that the grain wanders.
    const double Ring = 0.5 + 0.5 * std::sin((U + 0.15 * Fractal(Coarse, U, V)) * 2 * Pi * 12);
    return Mix(QColor(130, 80, 40), QColor(200, 145, 90), 0.7 * Ring + 0.3 * Fractal(Grain, U, V));
  });
  Save("Nature", "Marble", [&](double U, double V) {
    const double Vein = std::abs(std::sin((U + V + 0.8 * Fractal(Fine, U, V)) * 2 * Pi * 3));
    // The fourth root lifts all but the smallest values: 0.5 becomes 0.84 and 0.0625 becomes 0.5.
    // Dark colour therefore stays in thin veins where the sine crosses zero.
    return Mix(QColor(120, 120, 130), QColor(245, 244, 240), std::pow(Vein, 0.25));
  });
  Save("Nature", "Sand", [&](double U, double V) {
    return Mix(QColor(200, 170, 120), QColor(240, 215, 165), 0.5 * Fractal(Grain, U, V) + 0.5 * Fractal(Coarse, U, V));
  });
  Save("Nature", "Grass", [&](double U, double V) {
    // The coarse noise shifts the phase by up to 6 radians, nearly a full wave, which bends the
    // upright blades.
    const double Blade = 0.5 + 0.5 * std::sin(U * 2 * Pi * 96 + 6 * Fractal(Coarse, U, V));
    return Mix(QColor(40, 110, 35), QColor(120, 190, 70), 0.5 * Blade + 0.5 * Fractal(Fine, U, V));
  });
}

// ---- Styles, text effects and objects --------------------------------------------------------

TColor Win(int R, int G, int B) { return TColor::FromRGB(uint8_t(R), uint8_t(G), uint8_t(B)); }
TColor32 Argb(uint32_t Value) { return TColor32(Value); }

// Adds an effect of class T to the shape and returns it for setting up. The cast is unchecked: it
// relies on GetEffects giving back the very effect that AddEffectByClass has just added.
template <class T> T &AddEffect(TdtpEffectShape &Shape) {
  return *static_cast<T *>(Shape.GetEffects(Shape.AddEffectByClass(&T::StaticClass(), true)));
}

// Adds a shadow effect. Callers also use it with distance 0, a wide blur and a bright colour to
// get a glow on all sides, as in "Fire" and "Neon".
void Shadow(TdtpEffectShape &Shape, float Distance, int Angle, float Blur, float Intensity, TColor Colour = Win(0, 0, 0)) {
  auto &S = AddEffect<TdtpShadowEffect>(Shape);
  S.SetDeltaS(Distance);
  S.SetDeltaA(Angle);
  // Comes after both the distance and the angle are set, so that it finds the final pair.
  S.UpdateDirection();
  S.SetBlur(Blur);
  S.SetIntensity(Intensity);
  S.SetColor(Colour);
}

// Adds a gradient between two colours, for shapes that need no stops between; GradientStops serves
// the rest.
void Gradient(TdtpEffectShape &Shape, TColor32 From, TColor32 To, int Direction = 1) {
  auto &G = AddEffect<TdtpGradientEffect>(Shape);
  G.SetReplace(3);
  G.SetPaletteMethod(0);
  G.SetColor1(From);
  G.SetColor2(To);
  G.SetDirection(Direction);
  G.SetFillMethod(0);
}

// Adds a gradient of any number of colours. Stops are pairs of a position from 0 to 1 and a
// colour, listed in rising order by the callers here.
void GradientStops(TdtpEffectShape &Shape, std::initializer_list<std::pair<double, uint32_t>> Stops, int Direction = 1) {
  auto &G = AddEffect<TdtpGradientEffect>(Shape);
  G.SetReplace(3);
  // Both lists are emptied first, so the gradient holds the given stops and none that a new effect
  // may bring along.
  G.ColorStops().Clear();
  G.AlphaStops().Clear();
  // The pair holds the position first while AddStop takes the colour first, so the two are swapped
  // here.
  for (const auto &S : Stops) G.ColorStops().AddStop(Argb(S.second), S.first);
  // Alpha has its own list of stops; equal opaque ones at both ends keep the gradient solid
  // throughout.
  G.AlphaStops().AddStop(Argb(0xFF000000), 0);
  G.AlphaStops().AddStop(Argb(0xFF000000), 1);
  G.SetDirection(Direction);
  G.SetFillMethod(0);
  G.SetPaletteMethod(3);
  G.SetPaletteMethod(2);
}

void Bevel(TdtpEffectShape &Shape, int Depth, int Blur) {
  auto &B = AddEffect<TdtpBevelEffect>(Shape);
  B.SetDepth(Depth);
  B.SetBlur(Blur);
}

void Styles(const QString &SampleFolder) {
  auto Save = [&](const char *Category, const char *Name, const std::function<void(TdtpEffectShape &)> &Effects) {
    // Called before the shape and its effects are made, here and in TextEffects and Objects, so
    // that each file starts from the same defaults whatever was made before it.
    ResetEffectDefaults();
    // The photo shape is a mere carrier for the effects: it is built, saved as a style and dropped
    // again within this call.
    TdtpCropBitmap Photo;
    Photo.SetBounds(15, 15, 100, 100);
    Effects(Photo);
    const QString File = GRoot + QStringLiteral("styles/%1/%2.vsl").arg(QString::fromLatin1(Category), QString::fromLatin1(Name));
    QDir().mkpath(QFileInfo(File).absolutePath());
    SaveStyleFile(Photo, File, TStyleKind::skStyle, SampleFolder, nullptr);
    // Success is judged by the file on disk, which must exist and hold something; the size of a
    // missing file reads as 0.
    Saved(File, QFileInfo(File).size() > 0);
  };
  Save("Shadows", "Soft shadow", [](TdtpEffectShape &S) { Shadow(S, 2, 135, 3, 0.8f); });
  Save("Shadows", "Hard shadow", [](TdtpEffectShape &S) { Shadow(S, 2.5f, 135, 0.3f, 1); });
  Save("Shadows", "Soft halo", [](TdtpEffectShape &S) { Shadow(S, 0, 0, 4, 0.8f, Win(60, 60, 60)); });
  auto Card = [](TColor Fill, float Width, float Spacing, float Radius, TColor Line) {
    // Everything is captured by value, since the returned function runs after Card has returned
    // and its parameters are gone.
    return [=](TdtpEffectShape &S) {
      auto &F = AddEffect<TdtpFrameEffect>(S);
      F.SetFillMethod(0);
      F.SetFillColor(Fill);
      F.SetFillAlpha(255);
      F.SetFrameWidth(Width);
      F.SetFrameSpacing(Spacing);
      F.SetFrameRadius(Radius);
      F.SetFrameColor(Line);
      // All four cards get the same light shadow, added after the frame effect.
      Shadow(S, 1.5f, 135, 2, 0.6f);
    };
  };
  Save("Frames", "White card", Card(Win(255, 255, 255), 0.3f, 4, 0, Win(200, 200, 200)));
  Save("Frames", "Instant photo", Card(Win(252, 252, 248), 12, 4, 0, Win(210, 210, 205)));
  Save("Frames", "Black card", Card(Win(20, 20, 20), 0.3f, 3, 0, Win(0, 0, 0)));
  Save("Frames", "Rounded card", Card(Win(245, 240, 230), 0.5f, 5, 4, Win(180, 160, 130)));
  Save("Colour", "Sepia", [](TdtpEffectShape &S) { AddEffect<TdtpSepiaEffect>(S).SetDepth(20); });
  Save("Colour", "Black and white", [](TdtpEffectShape &S) { AddEffect<TdtpHSLAdjustEffect>(S).SetSaturation(-100); });
  Save("Colour", "Bright", [](TdtpEffectShape &S) {
    auto &B = AddEffect<TdtpBrightContrEffect>(S);
    B.SetBrightness(12);
    B.SetContrast(1.15f);
  });
  Save("Edges", "Vignette", [](TdtpEffectShape &S) {
    auto &V = AddEffect<TdtpVignetteEffect>(S);
    V.SetBlur(25);
    V.SetIntensity(150);
  });
  Save("Edges", "White vignette", [](TdtpEffectShape &S) {
    auto &V = AddEffect<TdtpVignetteEffect>(S);
    V.SetBlur(25);
    V.SetIntensity(220);
    V.SetBorderColor(Win(255, 255, 255));
  });
  Save("Edges", "Soft border", [](TdtpEffectShape &S) {
    auto &B = AddEffect<TdtpImageBorderEffect>(S);
    B.SetCoverage(12);
    B.SetBorderColor(Win(255, 255, 255));
  });
}

void TextEffects() {
  // Builds a short sample text, sets its colour and then lets Effects add to it or override it
  // before the file is written.
  auto Save = [&](const char *Name, TColor Font, const std::function<void(TdtpPolygonText &)> &Effects) {
    ResetEffectDefaults();
    TdtpPolygonText Text;
    Text.SetText(QStringLiteral("Aa"));
    Text.SetFontColor(Font);
    Effects(Text);
    const QString File = GRoot + QStringLiteral("textfx/%1.tfx").arg(QString::fromLatin1(Name));
    QDir().mkpath(QFileInfo(File).absolutePath());
    SaveStyleFile(Text, File, TStyleKind::skTextEffect, QString(), nullptr);
    Saved(File, QFileInfo(File).size() > 0);
  };
  auto Outline = [](TdtpPolygonText &T, TColor Colour, float Width) {
    T.SetFontOutlineColor(Colour);
    T.SetFontOutlineWidth(Width);
    T.SetFontUseOutline(true);
  };
  Save("Shadow", Win(40, 40, 40), [](TdtpPolygonText &T) { Shadow(T, 1.5f, 135, 1, 0.7f); });
  Save("Gold", Win(230, 180, 40), [](TdtpPolygonText &T) {
    GradientStops(T, {{0, 0xFFFFF2A0}, {0.5, 0xFFE0A020}, {1, 0xFF8A5A10}});
    Shadow(T, 1, 135, 1, 0.6f);
  });
  Save("Fire", Win(240, 90, 20), [](TdtpPolygonText &T) {
    GradientStops(T, {{0, 0xFFFFF200}, {0.6, 0xFFF30301}, {1, 0xFF4F0808}});
    Shadow(T, 0, 0, 3, 1, Win(255, 150, 0));
  });
  Save("Ocean", Win(20, 110, 190), [](TdtpPolygonText &T) {
    GradientStops(T, {{0, 0xFF03D4A8}, {0.3, 0xFF1FD6DC}, {1, 0xFF005CBF}});
  });
  Save("Outline", Win(255, 255, 255), [&](TdtpPolygonText &T) {
    Outline(T, Win(20, 20, 20), 0.8f);
    Shadow(T, 1, 135, 0.5f, 0.5f);
  });
  Save("Neon", Win(255, 80, 200), [&](TdtpPolygonText &T) {
    Outline(T, Win(255, 220, 250), 0.4f);
    Shadow(T, 0, 0, 3, 1, Win(255, 60, 200));
  });
  Save("Embossed", Win(120, 150, 200), [](TdtpPolygonText &T) { Bevel(T, 8, 3); });
  Save("Chrome", Win(180, 180, 190), [](TdtpPolygonText &T) {
    // The stops at 0.45 and 0.55 put a steep drop from light to dark in the middle, which reads as
    // the horizon mirrored in polished metal.
    GradientStops(T, {{0, 0xFFFFFFFF}, {0.45, 0xFF9098A8}, {0.55, 0xFF505868}, {1, 0xFFE0E4EC}});
    Bevel(T, 3, 1);
  });
  Save("Rainbow", Win(200, 60, 60), [](TdtpPolygonText &T) {
    // Passes 0 for the direction, where the other text gradients take the default of 1.
    GradientStops(T, {{0, 0xFFE03030}, {0.2, 0xFFF09020}, {0.4, 0xFFF0E040}, {0.6, 0xFF40B040}, {0.8, 0xFF3070E0}, {1, 0xFF8040C0}}, 0);
  });
  Save("Candy", Win(240, 90, 150), [&](TdtpPolygonText &T) {
    Gradient(T, Argb(0xFFFFB0D8), Argb(0xFFE0307A));
    Outline(T, Win(255, 255, 255), 0.5f);
    Shadow(T, 1.2f, 135, 1, 0.5f);
  });
  Save("Frost", Win(160, 210, 245), [&](TdtpPolygonText &T) {
    Gradient(T, Argb(0xFFFFFFFF), Argb(0xFF70B8F0));
    Outline(T, Win(60, 120, 190), 0.3f);
  });
  Save("Long shadow", Win(60, 60, 80), [](TdtpPolygonText &T) { Shadow(T, 3, 135, 0.4f, 0.5f); });
}

void Objects() {
  // Takes over the shape and hands it on to a document of its own, which lives until the file is
  // written.
  auto Save = [&](const char *Name, std::unique_ptr<TdtpShape> Made) {
    const QString File = GRoot + QStringLiteral("objects/%1.qbw").arg(QString::fromLatin1(Name));
    QDir().mkpath(QFileInfo(File).absolutePath());
    // On a page, whose document lays out texts.
    TdtpDocument Doc;
    Doc.SuspendUndo();
    // The plain pointer is taken before the move, as Made is empty afterwards. It must not be used
    // once Doc is gone.
    TdtpShape *Shape = Made.get();
    Doc.AddShape(std::move(Made));
    WriteObjectFile(*Shape, File);
    // The object counts as saved when both the ".qbw" file and its ".jpg" preview have content. A
    // copy of the path is edited because replace changes the string it is called on.
    Saved(File, QFileInfo(File).size() > 0 && QFileInfo(QString(File).replace(QStringLiteral(".qbw"), QStringLiteral(".jpg"))).size() > 0);
  };
  auto Text = [](const QString &Words, TColor Colour, float Height) {
    auto T = std::make_unique<TdtpPolygonText>();
    T->SetName(QStringLiteral("Text"));
    T->SetFontName(QStringLiteral("DejaVu Serif"));
    T->SetFontHeight(Height);
    T->SetFontBold(true);
    T->SetFontColor(Colour);
    T->SetText(Words);
    T->SetBounds(0, 0, 100, 18);
    return T;
  };
  // Shapes with their fill, outline (width 0: none), corner size of a rounded rectangle and effects.
  const struct {
    const char *Name;
    // A plain function pointer, which a lambda without captures converts to. The lambdas name the
    // base class pointer explicitly because their return type has to match this one.
    std::unique_ptr<TdtpPolygonShape> (*Make)();
    float Width, Height;
    TColor Fill, Line;
    float LineWidth, Corner;
    std::function<void(TdtpPolygonShape &)> Effects;
  } Shapes[] = {
      {"Gold star", [] { return std::unique_ptr<TdtpPolygonShape>(new TdtpStarShape); }, 40, 40, Win(250, 200, 40),
       Win(180, 120, 20), 0.5f, 0,
       [](TdtpPolygonShape &S) {
         GradientStops(S, {{0, 0xFFFFF0A0}, {1, 0xFFE09010}});
         Shadow(S, 1.5f, 135, 1.5f, 0.6f);
       }},
      {"Red badge", [] { return std::unique_ptr<TdtpPolygonShape>(new TdtpEllipseShape); }, 40, 40, Win(220, 40, 60),
       Win(255, 255, 255), 1.5f, 0, [](TdtpPolygonShape &S) { Shadow(S, 1.5f, 135, 1.5f, 0.6f); }},
      {"Blue label", [] { return std::unique_ptr<TdtpPolygonShape>(new TdtpRoundRectShape); }, 80, 25, Win(70, 140, 220),
       Win(30, 80, 160), 0.6f, 5,
       [](TdtpPolygonShape &S) {
         Gradient(S, Argb(0xFF8CC4F4), Argb(0xFF2C6CC0));
         Shadow(S, 1.5f, 135, 1.5f, 0.5f);
       }},
      {"Sticky note", [] { return std::unique_ptr<TdtpPolygonShape>(new TdtpRectangleShape); }, 50, 50, Win(255, 240, 120),
       Win(0, 0, 0), 0, 0, [](TdtpPolygonShape &S) { Shadow(S, 2, 150, 2.5f, 0.5f); }},
      {"Green pennant", [] { return std::unique_ptr<TdtpPolygonShape>(new TdtpTriangleShape); }, 40, 35, Win(110, 190, 80),
       Win(60, 120, 40), 0.6f, 0, [](TdtpPolygonShape &S) { Shadow(S, 1, 135, 1, 0.5f); }},
      {"Speech oval", [] { return std::unique_ptr<TdtpPolygonShape>(new TdtpEllipseShape); }, 60, 30, Win(255, 255, 255),
       Win(90, 90, 90), 0.5f, 0, [](TdtpPolygonShape &S) { Shadow(S, 1.2f, 135, 1.5f, 0.4f); }},
      {"Name plate", [] { return std::unique_ptr<TdtpPolygonShape>(new TdtpRoundRectShape); }, 90, 30, Win(250, 250, 245),
       Win(200, 160, 60), 1.2f, 15, [](TdtpPolygonShape &) {}},
      {"Pink star", [] { return std::unique_ptr<TdtpPolygonShape>(new TdtpStarShape); }, 40, 40, Win(255, 120, 170),
       Win(200, 60, 120), 0.5f, 0, [](TdtpPolygonShape &S) { Bevel(S, 3, 1); }},
  };
  for (const auto &Object : Shapes) {
    ResetEffectDefaults();
    // The shape is made here and not in the table, so that ResetEffectDefaults has already run.
    std::unique_ptr<TdtpPolygonShape> S = Object.Make();
    S->SetBounds(0, 0, Object.Width, Object.Height);
    S->SetFillColor(Object.Fill);
    S->SetUseFill(true);
    S->SetOutlineColor(Object.Line);
    S->SetOutlineWidth(Object.LineWidth);
    // A line width of 0 in the table turns the outline off altogether, as for the sticky note.
    S->SetUseOutline(Object.LineWidth > 0);
    // Corner applies to rounded rectangles alone; for other shapes the cast gives null and the
    // column is ignored.
    if (auto *Round = dynamic_cast<TdtpRoundRectShape *>(S.get())) {
      Round->SetCornerWidth(Object.Corner);
      Round->SetCornerHeight(Object.Corner);
    }
    Object.Effects(*S);
    Save(Object.Name, std::move(S));
  }
  const struct {
    // Name becomes the file name and Words the text shown. They are alike today but may differ.
    const char *Name, *Words;
    uint32_t From, To;
    TColor Colour;
  } Greetings[] = {{"Happy Birthday", "Happy Birthday", 0xFFFF9AC8, 0xFFC8206A, Win(200, 30, 100)},
                   {"Merry Christmas", "Merry Christmas", 0xFFF06060, 0xFF901010, Win(160, 20, 20)},
                   {"Happy New Year", "Happy New Year", 0xFFFFF0A0, 0xFFD08A10, Win(210, 150, 20)},
                   {"Best wishes", "Best wishes", 0xFF90D0FF, 0xFF2060B0, Win(30, 90, 170)}};
  for (const auto &G : Greetings) {
    ResetEffectDefaults();
    // The text is made as a plain object first and given its gradient and shadow, before Save
    // places it in a document.
    auto T = Text(QString::fromLatin1(G.Words), G.Colour, 12);
    Gradient(*T, Argb(G.From), Argb(G.To));
    Shadow(*T, 1, 135, 1, 0.6f);
    Save(G.Name, std::move(T));
  }
}

// A sample photo for the style previews: a landscape at dusk with a face-like sun.
QString MakeSample(const QString &Folder) {
  // Paints the picture and stores it as "face.jpg" in Folder, returning the folder with a trailing
  // slash as Styles passes it on.
  QImage Image(400, 400, QImage::Format_RGB32);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.fillRect(Image.rect(), Vertical(Image.size(), {{0, QColor(90, 150, 220)}, {0.6, QColor(250, 200, 150)}, {1, QColor(250, 200, 150)}}));
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(255, 230, 120));
  P.drawEllipse(QPointF(260, 150), 60, 60);
  P.setBrush(QColor(70, 130, 60));
  // Both hills are ellipses centred below the picture, so just their tops show, from y 280 and y
  // 310 down.
  P.drawEllipse(QPointF(100, 430), 260, 150);
  P.setBrush(QColor(50, 110, 50));
  P.drawEllipse(QPointF(340, 450), 220, 140);
  P.end();
  const QString File = Folder + QStringLiteral("/face.jpg");
  Image.save(File, "JPEG", 90);
  return Folder + u'/';
}

} // namespace

// Returns 2 for wrong arguments, 1 if at least one file failed and 0 when all were written.
int main(int argc, char *argv[]) {
  // Must exist before any painting of text, as Qt's fonts depend on it. It also takes Qt's own
  // options out of argc and argv, so the count below sees the rest.
  QGuiApplication App(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_content <program folder>\n");
    return 2;
  }
  // The engine is started and the classes are registered before the first shape is made;
  // StopEngine comes after the last one has been destroyed.
  StartEngine();
  RegisterCalendarClasses();
  RegisterEffects();
  GRoot = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
  // Holds the sample photo outside the program folder, so it is not shipped. The folder is deleted
  // when main returns, so it outlives the Styles call that needs it.
  QTemporaryDir Scratch;
  MakeBackgrounds();
  MakeMasks();
  MakeFrames();
  MakeCliparts();
  MakeTextures();
  Styles(MakeSample(Scratch.path()));
  TextEffects();
  Objects();
  StopEngine();
  return GOk ? 0 : 1;
}
