#include "panels/decimalspinedit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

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

bool TsDecimalSpinEdit::TypedNumber(const QString &Text, double &Value) const {
  QString T = Text;
  if (!prefix().isEmpty() && T.startsWith(prefix())) T.remove(0, prefix().size());
  if (!suffix().isEmpty() && T.endsWith(suffix())) T.chop(suffix().size());
  T.remove(locale().groupSeparator());
  T = T.trimmed();
  bool Ok = false;
  Value = locale().toDouble(T, &Ok);
  return Ok;
}

QValidator::State TsDecimalSpinEdit::validate(QString &Text, int &Pos) const {
  const QValidator::State State = QDoubleSpinBox::validate(Text, Pos);
  if (State != QValidator::Invalid) return State;
  // A number beyond the range, or a sign the range does not reach, waits for fixup.
  QString T = Text.trimmed();
  if (T == locale().negativeSign() || T == locale().positiveSign()) return QValidator::Intermediate;
  double V;
  return TypedNumber(Text, V) && std::isfinite(V) ? QValidator::Intermediate : QValidator::Invalid;
}

void TsDecimalSpinEdit::fixup(QString &Text) const {
  double V;
  if (TypedNumber(Text, V) && std::isfinite(V)) {
    Text = textFromValue(std::clamp(V, minimum(), maximum()));
    return;
  }
  QDoubleSpinBox::fixup(Text);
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
