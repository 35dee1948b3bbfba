#pragma once
// TsColorSelectEx: a colour swatch button. A click opens a colour dialog; a colour picked
// there is shown and reported through OnChange. Setting the colour from code reports nothing.

#include "platform/gfx/types.h"

#include <QImage>
#include <QToolButton>

#include <functional>

// What a swatch asks of a colour dialog.
class TColorChooser {
public:
  virtual ~TColorChooser() = default;
  // Modal, starting on Color; true with the chosen colour in Color after OK.
  virtual bool Choose(QWidget *Parent, TColor &Color) = 0;
};

class TsColorSelectEx : public QToolButton {
public:
  explicit TsColorSelectEx(QWidget *Parent = nullptr);

  TColor ColorValue() const { return FColorValue; }
  // When Value differs from the swatch's colour: stores it and redraws the swatch.
  void SetColorValue(TColor Value);
  int ImgWidth() const { return FImgWidth; }
  int ImgHeight() const { return FImgHeight; }
  void SetImgWidth(int Value);
  void SetImgHeight(int Value);
  // Opens the platform's plain colour dialog instead of the program's.
  bool StandardDlg = false;
  // The dialog to use; nil makes one for each click. Not owned.
  TColorChooser *Dialog = nullptr;

  // The swatch picture: ImgWidth x ImgHeight of the colour with magenta corners; empty when
  // either size is 0.
  const QImage &Glyph() const { return FGlyph; }
  // What a click does: the dialog on the colour, then the new colour and OnChange after OK.
  void Click();

  std::function<void(TsColorSelectEx *Sender)> OnChange;

protected:
  void paintEvent(QPaintEvent *Event) override;
  // A new skin (style sheet or palette) rebuilds and repaints the swatch picture.
  void changeEvent(QEvent *Event) override;

private:
  void BuildGlyph();

  TColor FColorValue{0};
  int FImgWidth = 15, FImgHeight = 15;
  QImage FGlyph;
};
