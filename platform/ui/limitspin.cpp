/*
 * Widens what Qt's number boxes accept while typing and corrects it when editing ends. Both
 * classes let Qt's validator judge first, and Beyond then softens its refusal to Intermediate when
 * the text still reads as a number or a lone sign. Qt calls fixup for text left in that state, and
 * there the number is clamped to the range and written back with prefix and suffix.
 */
#include "platform/ui/limitspin.h"

#include <algorithm>
#include <cmath>

namespace {

// The number typed, without prefix, suffix and group separators.
bool TypedNumber(const QAbstractSpinBox &Box, const QString &Prefix, const QString &Suffix, QString Text,
                 double &Value) {
  if (!Prefix.isEmpty() && Text.startsWith(Prefix)) Text.remove(0, Prefix.size());
  if (!Suffix.isEmpty() && Text.endsWith(Suffix)) Text.chop(Suffix.size());
  Text.remove(Box.locale().groupSeparator());
  bool ok = false;
  Value = Box.locale().toDouble(Text.trimmed(), &ok);
  // The locale parser also reads words such as "inf" and "nan"; these are refused because they
  // could not be clamped to a meaningful number.
  return ok && std::isfinite(Value);
}

// What the box's own validator refused: a number beyond the range, or a lone sign, waits for
// the fixup.
QValidator::State Beyond(const QAbstractSpinBox &Box, const QString &Prefix, const QString &Suffix,
                         const QString &Text, QValidator::State State) {
  if (State != QValidator::Invalid) return State;
  const QString t = Text.trimmed();
  if (t == Box.locale().negativeSign() || t == Box.locale().positiveSign()) return QValidator::Intermediate;
  double v;
  return TypedNumber(Box, Prefix, Suffix, Text, v) ? QValidator::Intermediate : QValidator::Invalid;
}

} // namespace

TLimitSpinBox::TLimitSpinBox(QWidget *Parent) : QSpinBox(Parent) {}

QValidator::State TLimitSpinBox::validate(QString &Text, int &Pos) const {
  return Beyond(*this, prefix(), suffix(), Text, QSpinBox::validate(Text, Pos));
}

void TLimitSpinBox::fixup(QString &Text) const {
  double v;
  if (TypedNumber(*this, prefix(), suffix(), Text, v)) {
    // Clamping happens in double, before the cast, so a number too large for int cannot overflow
    // it. In a box of 0 to 250, "300" becomes 250 and "2.5" rounds to 3.
    Text = prefix() + textFromValue(int(std::clamp(std::round(v), double(minimum()), double(maximum())))) + suffix();
    return;
  }
  QSpinBox::fixup(Text);
}

TLimitDoubleSpinBox::TLimitDoubleSpinBox(QWidget *Parent) : QDoubleSpinBox(Parent) {}

QValidator::State TLimitDoubleSpinBox::validate(QString &Text, int &Pos) const {
  return Beyond(*this, prefix(), suffix(), Text, QDoubleSpinBox::validate(Text, Pos));
}

void TLimitDoubleSpinBox::fixup(QString &Text) const {
  double v;
  if (TypedNumber(*this, prefix(), suffix(), Text, v)) {
    Text = prefix() + textFromValue(std::clamp(v, minimum(), maximum())) + suffix();
    return;
  }
  QDoubleSpinBox::fixup(Text);
}
