#pragma once
// Number boxes that take their limit for a number typed past it: while typing, a number beyond
// the range (or a sign the range does not reach) is kept as typed, and when it is taken (Enter,
// leaving the box) it becomes the nearest limit and shows so. Qt's own boxes refuse the key
// that passes the limit, so that "300" in a box up to 250 reads 30.

#include <QDoubleSpinBox>
#include <QSpinBox>

class TLimitSpinBox : public QSpinBox {
public:
  explicit TLimitSpinBox(QWidget *Parent = nullptr);

protected:
  QValidator::State validate(QString &Text, int &Pos) const override;
  void fixup(QString &Text) const override;
};

class TLimitDoubleSpinBox : public QDoubleSpinBox {
public:
  explicit TLimitDoubleSpinBox(QWidget *Parent = nullptr);

protected:
  QValidator::State validate(QString &Text, int &Pos) const override;
  void fixup(QString &Text) const override;
};
