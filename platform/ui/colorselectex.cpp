#include "platform/ui/colorselectex.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionToolButton>

namespace {

QColor ToQColor(TColor Color) {
  return QColor(int(Color.Value & 0xFF), int((Color.Value >> 8) & 0xFF), int((Color.Value >> 16) & 0xFF));
}

} // namespace

TsColorSelectEx::TsColorSelectEx(QWidget *Parent) : QToolButton(Parent) {
  setMinimumSize(24, 20);
  connect(this, &QToolButton::clicked, this, [this] { ChooseColor(); });
}

void TsColorSelectEx::SetColorValue(TColor Value) {
  if (Value == FColorValue)
    return;
  FColorValue = Value;
  update();
  if (OnChange)
    OnChange(this);
}

void TsColorSelectEx::paintEvent(QPaintEvent *Event) {
  QToolButton::paintEvent(Event);
  QPainter Painter(this);
  const QRect Swatch = rect().adjusted(4, 4, -4, -4);
  Painter.fillRect(Swatch, ToQColor(FColorValue));
  Painter.setPen(palette().color(QPalette::Mid));
  Painter.drawRect(Swatch.adjusted(0, 0, -1, -1));
}

void TsColorSelectEx::ChooseColor() {
  const QColor Chosen = QColorDialog::getColor(ToQColor(FColorValue), this);
  if (Chosen.isValid())
    SetColorValue(TColor::FromRGB(uint8_t(Chosen.red()), uint8_t(Chosen.green()), uint8_t(Chosen.blue())));
}
