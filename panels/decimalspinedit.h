#pragma once
// TsDecimalSpinEdit: the number edit of the panels. It can show no value (several shapes
// that differ), and its spin buttons may be given a step of their own. A typed number beyond
// the edit's range is kept while typing and set to the nearest limit when it is taken (Enter,
// leaving the edit), so that "400" in an edit of -361 to 361 gives 361, never 40; a row that
// must refuse such values does so in its filter.

#include <QDoubleSpinBox>

#include <functional>

class TsDecimalSpinEdit : public QDoubleSpinBox {
public:
  explicit TsDecimalSpinEdit(QWidget *Parent = nullptr);

  // Shows an empty text until the next value is set; Value() stays what it was.
  void Clear();
  bool IsEmpty() const;
  // Sets the value without firing valueChanged.
  void SetValueQuietly(double Value);
  // Decimals shown; the value itself keeps more, so that typed digits beyond them count.
  void SetDisplayDecimals(int Value);
  int DisplayDecimals() const { return FDisplayDecimals; }

  // Replaces the spin buttons' own stepping (+1 up, -1 down); keys still step by the edit's
  // singleStep.
  std::function<void(int Steps)> OnSpin;

protected:
  void stepBy(int Steps) override;
  QString textFromValue(double Value) const override;
  QValidator::State validate(QString &Text, int &Pos) const override;
  void fixup(QString &Text) const override;
  void keyPressEvent(QKeyEvent *Event) override;

private:
  // The typed number without prefix, suffix and group separators.
  bool TypedNumber(const QString &Text, double &Value) const;

  bool FKeyStep = false;
  int FDisplayDecimals = 2;
};
