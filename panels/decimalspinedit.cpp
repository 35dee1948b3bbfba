#include "panels/decimalspinedit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

TsDecimalSpinEdit::TsDecimalSpinEdit(QWidget *Parent) : QDoubleSpinBox(Parent) {
  setKeyboardTracking(true);
  setAccelerated(false);
  SetDisplayDecimals(2);
}

void TsDecimalSpinEdit::SetDisplayDecimals(int Value) {
  FDisplayDecimals = std::max(0, Value);
  setDecimals(FDisplayDecimals + 4);
  lineEdit()->setText(textFromValue(value()));
}

QString TsDecimalSpinEdit::textFromValue(double Value) const {
  QString Text = locale().toString(Value, 'f', FDisplayDecimals);
  Text.remove(locale().groupSeparator());
  return Text;
}

void TsDecimalSpinEdit::Clear() {
  const QSignalBlocker Block(lineEdit());
  lineEdit()->clear();
}

bool TsDecimalSpinEdit::IsEmpty() const { return lineEdit()->text().isEmpty(); }

void TsDecimalSpinEdit::SetValueQuietly(double Value) {
  const QSignalBlocker Block(this);
  setValue(Value);
  // setValue leaves a cleared text alone when the value is unchanged.
  lineEdit()->setText(textFromValue(value()));
}

void TsDecimalSpinEdit::stepBy(int Steps) {
  if (OnSpin && !FKeyStep) {
    OnSpin(Steps);
    return;
  }
  QDoubleSpinBox::stepBy(Steps);
}

void TsDecimalSpinEdit::keyPressEvent(QKeyEvent *Event) {
  FKeyStep = true;
  QDoubleSpinBox::keyPressEvent(Event);
  FKeyStep = false;
}
