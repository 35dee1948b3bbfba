/*
 * Carries the look of the skin over to widgets and pictures that the main window and browser
 * paint. ImageShadow builds a blurred rectangle in a bitmap and DrawImageShadow places it behind a
 * picture. ApplySkinBackground samples the colour actually rendered behind a view, while
 * ApplySkinColors is given its colours and spreads them over a window's rulers and thumbnail
 * views. Both work by changing widget palettes.
 */
#include "app/window/skinhelpers.h"

#include "engine/document/rsruler.h"
#include "library/thumbnailgrid.h"
#include "platform/gfx/bitmap32.h"
#include "platform/gfx/blurs.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPalette>
#include <algorithm>

QImage ImageShadow(const QColor &Colour, int Width, int Height) {
  if (Width < 1 || Height < 1) return QImage();
  // The 15 extra pixels leave the blur room to fade: 7 before the rectangle and 8 after it. A 10 x
  // 10 shadow gets a 25 x 25 bitmap with columns 7 to 16 filled.
  TBitmap32 shadow(Width + 15, Height + 15);
  shadow.Clear(clTransparent32);
  const TColor32 c = TColor32::FromChannels(uint8_t(Colour.red()), uint8_t(Colour.green()), uint8_t(Colour.blue()));
  for (int y = 7; y < 7 + Height; ++y)
    std::fill_n(shadow.ScanLine(y) + 7, Width, c);
  GaussianBlurFast(shadow, 3);
  // The copy owns its pixels, so the result does not depend on the local bitmap, which ends here.
  return shadow.AsQImage().copy();
}

void DrawImageShadow(QPainter &Canvas, int X, int Y, const QColor &Colour, int Width, int Height) {
  const QImage shadow = ImageShadow(Colour, Width, Height);
  if (!shadow.isNull()) Canvas.drawImage(X - 5, Y - 5, shadow);
}

QColor ApplySkinBackground(QAbstractItemView &View, QWidget *Control) {
  QWidget *behind = Control ? Control : View.parentWidget();
  QColor colour = View.palette().color(QPalette::Window);
  // A view without a size would give an empty picture with no pixel to read; the palette's window
  // colour then stands.
  if (behind && View.width() > 0 && View.height() > 0) {
    // The control's own look under the view, without its children (the view among them).
    const QRect area(behind->mapFromGlobal(View.mapToGlobal(QPoint(0, 0))), View.size());
    QImage picture(area.size(), QImage::Format_ARGB32);
    picture.fill(colour);
    behind->render(&picture, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    // The clamp keeps the sample inside small views: one 60 pixels wide is read at x = 59.
    colour = picture.pixelColor(std::min(100, picture.width() - 1), std::min(100, picture.height() - 1));
  }
  QPalette palette = View.palette();
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window}) palette.setColor(role, colour);
  palette.setColor(QPalette::Highlight, colour.darker(130));
  View.setPalette(palette);
  View.viewport()->setAutoFillBackground(true);
  return colour;
}

void ApplySkinColors(QWidget &Window, const QColor &Background, const QColor &Text) {
  auto paint = [&](QWidget &W, bool TextToo) {
    QPalette palette = W.palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) palette.setColor(role, Background);
    // Grids skip this and keep their own text colours; Text reaches them only as the border
    // colour.
    if (TextToo)
      for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) palette.setColor(role, Text);
    W.setPalette(palette);
    W.setAutoFillBackground(true);
  };
  // The rulers and grids declare no meta object of their own: found by their C++ type.
  for (QWidget *child : Window.findChildren<QWidget *>()) {
    if (auto *ruler = dynamic_cast<TdtpRsBaseRuler *>(child)) {
      paint(*ruler, true);
      ruler->SetScaleColor(Background);
      ruler->SetTickColor(Text);
    } else if (auto *grid = dynamic_cast<TThumbnailGrid *>(child)) {
      paint(*grid, false);
      grid->SetBorderColor(Text);
    }
  }
  // These two are looked up by objectName, and a window that lacks one is simply passed over.
  for (const char *name : {"ImageEnMView2", "Browser1"})
    if (auto *view = Window.findChild<QWidget *>(QString::fromLatin1(name))) paint(*view, false);
}
