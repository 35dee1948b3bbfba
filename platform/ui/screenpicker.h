#pragma once
// The screen picker: a copy of every screen shown full-screen under a cross cursor; moving
// the mouse previews the colour under it, a press takes it, Esc leaves without a colour.
// Where the platform refuses screen copies (Wayland), there is no picker.

#include "platform/gfx/types.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

// A copy of the whole desktop and its place; a null image when the platform refuses.
QImage GrabScreens(QRect *Geometry = nullptr);
// The platform gives screen copies.
bool ScreenPickerAvailable();

class TScreenForm : public QWidget {
public:
  // Shows Shot over Geometry.
  TScreenForm(QImage Shot, QRect Geometry);

  // The colour under a point of the form; nothing outside the copy.
  std::optional<TColor> ColorAt(QPoint Point) const;
  // The colour taken by the press; nothing after Esc.
  std::optional<TColor> Picked() const { return FPicked; }

  std::function<void(TColor)> OnMove;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;

private:
  QImage FShot;
  std::optional<TColor> FPicked;
};

// Runs the picker modally over the desktop; the picked colour, nothing after Esc or where the
// platform gives no copy. OnMove previews.
std::optional<TColor> PickScreenColor(std::function<void(TColor)> OnMove = nullptr);
