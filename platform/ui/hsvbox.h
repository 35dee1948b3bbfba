#pragma once
// THSVBoxEx: the hue/saturation/value picker: a square of saturation (across) and value
// (up) at the chosen hue, a gap, and a hue bar. Dragging in either part picks.

#include "platform/gfx/types.h"
#include "platform/ui/colorconv.h"

#include <QImage>
#include <QWidget>

#include <functional>

class THSVBoxEx : public QWidget {
public:
  explicit THSVBoxEx(QWidget *Parent = nullptr);

  int Hue() const { return FHSV.Hue; }
  int Sat() const { return FHSV.Sat; }
  int Val() const { return FHSV.Val; }
  // Clamped: below 0 gives 0, Hue from 360 gives 359, Sat and Val from 100 give 99.
  // OnChange does not fire.
  void SetHue(int Value);
  void SetSat(int Value);
  void SetVal(int Value);
  TColor Color() const { return FColor; }
  uint8_t Red() const { return uint8_t(FColor.Value & 0xFF); }
  uint8_t Green() const { return uint8_t((FColor.Value >> 8) & 0xFF); }
  uint8_t Blue() const { return uint8_t((FColor.Value >> 16) & 0xFF); }
  // Shows a colour through the box's own conversion; OnChange does not fire.
  void SetColor(TColor Value);
  TColor Background() const { return FBackground; }
  void SetBackground(TColor Value);
  int HueBarWidth() const { return FHueBarWidth; }
  int BarsDistance() const { return FBarsDistance; }
  // Negative values are ignored.
  void SetHueBarWidth(int Value);
  void SetBarsDistance(int Value);

  // Width of the square: the control's width less the gap and the hue bar.
  int SquareWidth() const { return width() - FBarsDistance - FHueBarWidth; }
  // Picks at a point of the control as a press or drag there would: the square sets
  // saturation and value, the hue bar the hue; fires OnChange. Points outside both do nothing.
  void PickAt(QPoint Point, int Mode);
  // 0 none, 1 the square, 2 the hue bar.
  int DragMode() const { return FDragMode; }
  // The drawn picture (square, gap, hue bar, markers); empty below 1 x 1 of square.
  const QImage &Picture() const { return FPicture; }

  std::function<void(THSVBoxEx *Sender)> OnChange;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;

private:
  void Recompute();
  void Redraw();

  TBoxHSV FHSV;
  TColor FColor{0};
  TColor FBackground{0xF0F0F0};
  int FHueBarWidth = 20, FBarsDistance = 5;
  int FDragMode = 0;
  QImage FPicture;
};
