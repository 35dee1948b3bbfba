#pragma once
// TsDecimalSpinEdit: the number edit of the panels. It can show no value (several shapes
// that differ), and its spin buttons may be given a step of their own. A typed number beyond
// the edit's range is kept while typing and set to the nearest limit when it is taken (Enter,
// leaving the edit), so that "400" in an edit of -361 to 361 gives 361, never 40; a row that
// must refuse such values does so in its filter.

#include "platform/ui/limitspin.h"

#include <functional>

class TsDecimalSpinEdit : public TLimitDoubleSpinBox {
public:
  explicit TsDecimalSpinEdit(QWidget *Parent = nullptr);

  // Shows an empty text until the next value is set; Value() stays what it was. While the
  // user types, only when the typing ends.
  void Clear();
  bool IsEmpty() const;
  // Sets the value without firing valueChanged. While the user types in the edit the text
  // stays as typed and the value shows when the typing ends (Enter, leaving the edit), so that
  // a refill after each key does not rewrite the number being typed.
  void SetValueQuietly(double Value);
  // The user has typed in the edit since it last took its text (Enter or leaving it).
  bool Typing() const { return FTyping; }
  // Counts the runs of typing: each run's first key gives a new number.
  int TypingRun() const { return FTypingRun; }
  // Ends a run of typing and shows a value set meanwhile.
  void EndTyping();
  // Decimals shown; the value itself keeps more, so that typed digits beyond them count.
  void SetDisplayDecimals(int Value);
  int DisplayDecimals() const { return FDisplayDecimals; }

  // Replaces the spin buttons' own stepping (+1 up, -1 down); keys still step by the edit's
  // singleStep.
  std::function<void(int Steps)> OnSpin;

protected:
  void stepBy(int Steps) override;
  QString textFromValue(double Value) const override;
  void keyPressEvent(QKeyEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;

private:
  bool FKeyStep = false;
  int FDisplayDecimals = 2;
  bool FTyping = false;
  int FTypingRun = 0;
  bool FDeferred = false, FDeferredClear = false;
  double FDeferredValue = 0;
};
