/*
 * Keeps a small picture of the current colour and paints it centred on a tool button. A setter
 * that changes the colour or a size rebuilds the picture, and painting draws from a copy of it. A
 * click hands the colour to a dialog and, after OK, stores the result through the same setter
 * before telling the handler.
 */
#include "platform/ui/colorselectex.h"

#include "platform/ui/colordialogex.h"

#include <QEvent>
#include <QPainter>

TsColorSelectEx::TsColorSelectEx(QWidget *Parent) : QToolButton(Parent) {
  setMinimumSize(24, 20);
  BuildGlyph();
  connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

void TsColorSelectEx::SetColorValue(TColor Value) {
  if (Value == FColorValue) return;
  FColorValue = Value;
  BuildGlyph();
}

void TsColorSelectEx::SetImgWidth(int Value) {
  if (Value == FImgWidth) return;
  FImgWidth = Value;
  BuildGlyph();
}

void TsColorSelectEx::SetImgHeight(int Value) {
  if (Value == FImgHeight) return;
  FImgHeight = Value;
  BuildGlyph();
}

void TsColorSelectEx::BuildGlyph() {
  if (FImgWidth <= 0 || FImgHeight <= 0) {
    FGlyph = QImage();
    update();
    return;
  }
  FGlyph = QImage(FImgWidth, FImgHeight, QImage::Format_ARGB32);
  // TColor holds red in its low byte while the fill wants it in the third, so red and blue change
  // places and alpha becomes opaque: 0x0000FF gives 0xFFFF0000.
  const TColor32 Fill(0xFF000000u | ((FColorValue.Value & 0xFF) << 16) | (FColorValue.Value & 0xFF00) |
                      ((FColorValue.Value >> 16) & 0xFF));
  FGlyph.fill(QColor::fromRgba(Fill.ARGB));
  // The corners take the glyph's transparent colour, which rounds the swatch.
  const QRgb Magenta = qRgb(255, 0, 255);
  for (QPoint P : {QPoint(0, 0), QPoint(FImgWidth - 1, 0), QPoint(0, FImgHeight - 1), QPoint(FImgWidth - 1, FImgHeight - 1)})
    FGlyph.setPixel(P, Magenta);
  update();
}

void TsColorSelectEx::paintEvent(QPaintEvent *Event) {
  QToolButton::paintEvent(Event);
  if (FGlyph.isNull()) return;
  QPainter Painter(this);
  QImage Shown = FGlyph;
  const QRgb Magenta = qRgb(255, 0, 255);
  // Testing just the corners lets a swatch whose own colour is magenta keep its inside.
  for (int Y : {0, Shown.height() - 1})
    for (int X : {0, Shown.width() - 1})
      if (Shown.pixel(X, Y) == Magenta) Shown.setPixel(X, Y, qRgba(0, 0, 0, 0));
  const QRect Target(QPoint(0, 0), Shown.size().boundedTo(rect().adjusted(3, 3, -3, -3).size()));
  Painter.drawImage(Target.translated(rect().center() - Target.center()), Shown);
}

void TsColorSelectEx::changeEvent(QEvent *Event) {
  QToolButton::changeEvent(Event);
  if (Event->type() == QEvent::StyleChange || Event->type() == QEvent::PaletteChange) BuildGlyph();
}

void TsColorSelectEx::Click() {
  TColor Color = FColorValue;
  TsColorDialogEx Own;
  Own.StandardDlg = StandardDlg;
  TColorChooser *Chooser = Dialog ? Dialog : &Own;
  if (!Chooser->Choose(window(), Color)) return;
  SetColorValue(Color);
  // Fires after OK even when the same colour was picked and SetColorValue returned early.
  if (OnChange) OnChange(this);
}
