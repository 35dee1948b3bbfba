/*
 * Draws the Effects menu's pictures with plain painter calls on a 20 by 20 field. Each drawing
 * function handles one effect class, and the table at the end pairs class names with functions.
 * EffectMenuPicture hands that table to DrawNamedPicture with the size, the pixel format and a
 * white background. The functions keep no state between calls, and their coordinates are fixed
 * numbers, so a change of EffectPictureSize would not scale them.
 */
#include "app/editing/effectpictures.h"

#include "app/window/codepictures.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdint>

namespace {

const QColor Ink(40, 40, 40);
const QColor Sky(70, 130, 200);

// Fills Box with a linear ramp from From (colour A) to To (colour B).
void FillRamp(QPainter &P, const QRectF &Box, QPointF From, QPointF To, const QColor &A, const QColor &B) {
  // The ramp runs along the line From to To and not along Box; a vertical ramp therefore needs
  // equal x values only, as in Sepia with (0, 2) to (0, 18).
  QLinearGradient ramp(From, To);
  ramp.setColorAt(0, A);
  ramp.setColorAt(1, B);
  P.fillRect(Box, ramp);
}

void Mask(QPainter &P) {
  P.fillRect(2, 2, 16, 16, Ink);
  P.setBrush(Qt::white);
  P.drawEllipse(QRectF(5, 4, 10, 12));
}

void BrightnessContrast(QPainter &P) {
  P.setBrush(Qt::white);
  P.setPen(QPen(Ink, 1));
  P.drawEllipse(QRectF(2.5, 2.5, 15, 15));
  P.setBrush(Ink);
  // Qt counts pie angles in sixteenths of a degree, counter-clockwise from three o'clock: starting
  // at 90 and sweeping 180 darkens the left half.
  P.drawPie(QRectF(2.5, 2.5, 15, 15), 90 * 16, 180 * 16);
}

void HslAdjustment(QPainter &P) {
  QConicalGradient hue(10, 10, 0);
  // Seven stops 60 degrees apart go round the colour circle. The last one, 360, wraps to hue 0, so
  // the ring ends in the red it began with and shows no seam.
  for (int i = 0; i <= 6; ++i) hue.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
  P.setBrush(hue);
  P.drawEllipse(QRectF(2, 2, 16, 16));
}

void Sepia(QPainter &P) {
  FillRamp(P, QRectF(2, 2, 16, 16), QPointF(0, 2), QPointF(0, 18), QColor(240, 220, 180), QColor(112, 66, 20));
}

void Shadow(QPainter &P) {
  // The grey square goes first, because the blue one must cover all but its right and lower edges.
  P.fillRect(6, 6, 12, 12, QColor(150, 150, 150));
  P.fillRect(2, 2, 12, 12, Sky);
}

void Frame(QPainter &P) {
  P.fillRect(1, 1, 18, 18, QColor(150, 100, 50));
  P.fillRect(5, 5, 10, 10, Sky);
}

void Gradient(QPainter &P) {
  FillRamp(P, QRectF(2, 2, 16, 16), QPointF(2, 2), QPointF(18, 18), QColor(255, 220, 0), QColor(200, 0, 80));
}

void Texture(QPainter &P) {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      P.fillRect(2 + 4 * x, 2 + 4 * y, 4, 4, (x + y) % 2 ? QColor(180, 140, 90) : QColor(230, 200, 150));
}

void Reflection(QPainter &P) {
  P.fillRect(4, 1, 12, 9, Sky);
  FillRamp(P, QRectF(4, 11, 12, 8), QPointF(0, 11), QPointF(0, 19), QColor(160, 190, 225), Qt::white);
}

void Blur(QPainter &P) {
  // Past the radius of 9 the gradient keeps its last colour, so the corners of the square, about
  // 12.7 from the centre, come out white.
  QRadialGradient soft(10, 10, 9);
  soft.setColorAt(0, Sky);
  soft.setColorAt(1, Qt::white);
  P.fillRect(1, 1, 18, 18, soft);
}

void WhiteBalance(QPainter &P) {
  P.fillRect(2, 2, 8, 16, QColor(120, 160, 255));
  P.fillRect(10, 2, 8, 16, QColor(255, 170, 80));
  P.setPen(QPen(Ink, 1));
  P.setBrush(Qt::white);
  P.drawEllipse(QRectF(6.5, 6.5, 7, 7));
}

void Noise(QPainter &P) {
  // A fixed pattern from a small linear congruential generator with a fixed start value.
  uint32_t state = 12345;
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 18; ++x) {
      // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The grey comes from
      // bits 16 to 23, as the lowest bits of such a generator repeat after short cycles.
      state = state * 1103515245u + 12345u;
      const int v = int((state >> 16) & 0xFF);
      P.fillRect(x, y, 1, 1, QColor(v, v, v));
    }
}

void Bevel(QPainter &P) {
  P.fillRect(2, 2, 16, 16, QColor(120, 120, 120));
  QPainterPath light;
  light.moveTo(2, 18);
  light.lineTo(2, 2);
  light.lineTo(18, 2);
  light.lineTo(15, 5);
  light.lineTo(5, 5);
  light.lineTo(5, 15);
  light.closeSubpath();
  P.fillPath(light, QColor(235, 235, 235));
  P.fillRect(5, 5, 10, 10, QColor(180, 180, 180));
}

void MotionBlur(QPainter &P) {
  // Each bar lies 2 pixels further right and down and is darker than the last: the fourth starts
  // at (8, 12) in colour (80, 120, 240).
  for (int i = 0; i < 4; ++i) P.fillRect(2 + 2 * i, 6 + 2 * i, 8, 2, QColor(200 - 40 * i, 210 - 30 * i, 240));
  P.setBrush(Sky);
  P.drawEllipse(QRectF(10, 5, 8, 10));
}

void Sharpen(QPainter &P) {
  QPainterPath diamond;
  diamond.moveTo(10, 1);
  diamond.lineTo(18, 10);
  diamond.lineTo(10, 19);
  diamond.lineTo(2, 10);
  diamond.closeSubpath();
  P.fillPath(diamond, Ink);
  P.fillRect(9, 4, 2, 12, Qt::white);
}

const TPicturePainter Pictures[] = {
    {"TdtpMaskEffect", Mask},
    {"TdtpBrightContrEffect", BrightnessContrast},
    {"TdtpHSLAdjustEffect", HslAdjustment},
    {"TdtpSepiaEffect", Sepia},
    {"TdtpShadowEffect", Shadow},
    {"TdtpFrameEffect", Frame},
    {"TdtpGradientEffect", Gradient},
    {"TdtpTextureEffect", Texture},
    {"TdtpReflectionEffect", Reflection},
    {"TdtpBlurEffect", Blur},
    {"TdtpWhiteBalanceEffect", WhiteBalance},
    {"TdtpNoiseEffect", Noise},
    {"TdtpBevelEffect", Bevel},
    {"TdtpMotionBlurEffect", MotionBlur},
    {"TdtpSharpenEffect", Sharpen},
};

} // namespace

QImage EffectMenuPicture(const QString &ClassName) {
  return DrawNamedPicture(Pictures, ClassName, EffectPictureSize, QImage::Format_RGB888, Qt::white);
}
