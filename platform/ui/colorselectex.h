#pragma once
// TsColorSelectEx: a colour swatch button. A click opens a colour dialog; a new colour is
// shown at once and reported through OnChange.

#include "platform/gfx/types.h"

#include <QToolButton>

#include <functional>

class TsColorSelectEx : public QToolButton {
public:
  explicit TsColorSelectEx(QWidget *Parent = nullptr);

  TColor ColorValue() const { return FColorValue; }
  // When Value differs from the swatch's colour: stores it, redraws the swatch and fires
  // OnChange. The same colour does nothing.
  void SetColorValue(TColor Value);

  std::function<void(TsColorSelectEx *Sender)> OnChange;

protected:
  void paintEvent(QPaintEvent *Event) override;

private:
  void ChooseColor();

  TColor FColorValue{0};
};
