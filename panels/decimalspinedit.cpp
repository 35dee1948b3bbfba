#include "panels/decimalspinedit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

TsDecimalSpinEdit::TsDecimalSpinEdit(QWidget *Parent) : TLimitDoubleSpinBox(Parent) {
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
  // As a value, an empty text waits for the end of typing.
  if (FTyping) {
    FDeferredClear = true;
    return;
  }
  const QSignalBlocker Block(lineEdit());
  lineEdit()->clear();
}

bool TsDecimalSpinEdit::IsEmpty() const { return lineEdit()->text().isEmpty(); }

void TsDecimalSpinEdit::SetValueQuietly(double Value) {
  if (FTyping) {
    FDeferred = true;
    FDeferredClear = false;
    FDeferredValue = Value;
    return;
  }
  const QSignalBlocker Block(this);
  setValue(Value);
  // setValue leaves a cleared text alone when the value is unchanged.
  lineEdit()->setText(textFromValue(value()));
}

void TsDecimalSpinEdit::stepBy(int Steps) {
  // A step takes the edit out of typing: it steps from what the edit shows.
  EndTyping();
  if (OnSpin && !FKeyStep) {
    OnSpin(Steps);
    return;
  }
  QDoubleSpinBox::stepBy(Steps);
}

namespace {

// A key that changes the text rather than stepping or taking it.
bool EditsText(const QKeyEvent &Event) {
  if (Event.key() == Qt::Key_Backspace || Event.key() == Qt::Key_Delete) return true;
  if (Event.matches(QKeySequence::Paste) || Event.matches(QKeySequence::Cut) || Event.matches(QKeySequence::Undo) ||
      Event.matches(QKeySequence::Redo))
    return true;
  if (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString Text = Event.text();
  return !Text.isEmpty() && Text.at(0).isPrint();
}

} // namespace

void TsDecimalSpinEdit::EndTyping() {
  FTyping = false;
  if (FDeferred) SetValueQuietly(FDeferredValue);
  if (FDeferredClear) Clear();
  FDeferred = FDeferredClear = false;
}

void TsDecimalSpinEdit::keyPressEvent(QKeyEvent *Event) {
  // Typing starts before the key reaches the text: the value it gives is reported at once.
  if (EditsText(*Event) && !FTyping) {
    FTyping = true;
    ++FTypingRun;
  }
  FKeyStep = true;
  QDoubleSpinBox::keyPressEvent(Event);
  FKeyStep = false;
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) EndTyping();
}

void TsDecimalSpinEdit::focusOutEvent(QFocusEvent *Event) {
  // The edit takes its text (a number beyond the range becomes the limit) before the run ends.
  QDoubleSpinBox::focusOutEvent(Event);
  EndTyping();
}
