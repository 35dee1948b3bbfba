#include "platform/ui/colordialogex.h"

#include <QColorDialog>

bool TsColorDialogEx::Execute(QWidget *Parent) {
  const QColor Chosen = QColorDialog::getColor(
      QColor(int(Color.Value & 0xFF), int((Color.Value >> 8) & 0xFF), int((Color.Value >> 16) & 0xFF)), Parent);
  if (!Chosen.isValid()) return false;
  Color = TColor::FromRGB(uint8_t(Chosen.red()), uint8_t(Chosen.green()), uint8_t(Chosen.blue()));
  return true;
}

bool TsColorDialogEx::Choose(QWidget *Parent, TColor &Value) {
  Color = Value;
  if (!Execute(Parent)) return false;
  Value = Color;
  return true;
}
