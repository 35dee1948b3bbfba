#pragma once
// TmKnob: a rotary dial. A red mark from the face's centre shows Position between Min and
// Max; dragging with the mouse turns it. The whole range spans 7 radians.

#include "platform/gfx/types.h"

#include <QWidget>

#include <functional>

enum class TMarkStyle { msLine, msCircle };

// Angle of Position in radians, 0 straight up, growing clockwise; 0 when Max equals Min.
double KnobAngle(int Position, int Min, int Max);
// Position for the point (X, Y) of a Width x Height dial, halves rounded to even. The exact
// centre counts as below and left of it.
int KnobPositionAt(int X, int Y, int Width, int Height, int Min, int Max);
// End of the line mark on a Width x Height dial; the mark starts at KnobCentre.
QPoint KnobCentre(int Width, int Height);
QPoint KnobMarkEnd(int Position, int Min, int Max, int Width, int Height);

class TmKnob : public QWidget {
public:
  explicit TmKnob(QWidget *Parent = nullptr);

  int Position() const { return FPosition; }
  // Limits Value to Min..Max (Max first), redraws and fires OnChange; the same value does nothing.
  void SetPosition(int Value);
  int Min() const { return FMin; }
  // Stores only: no redraw, Position stays where it is.
  void SetMin(int Value) { FMin = Value; }
  int Max() const { return FMax; }
  void SetMax(int Value);
  TMarkStyle MarkStyle() const { return FMarkStyle; }
  void SetMarkStyle(TMarkStyle Value);
  TColor TickColor() const { return FTickColor; }
  void SetTickColor(TColor Value);
  bool AllowUserDrag() const { return FAllowUserDrag; }
  void SetAllowUserDrag(bool Value);
  TColor FaceColor() const { return FFaceColor; }
  void SetFaceColor(TColor Value);
  bool RotationEffect() const { return FRotationEffect; }
  void SetRotationEffect(bool Value) { FRotationEffect = Value; }
  bool Dragging() const { return FDragging; }
  // Redraws the mark for the current Position.
  void UpdatePositionAngle() { update(); }

  std::function<void(TmKnob *Sender, int Value)> OnChange;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;
  void changeEvent(QEvent *Event) override;

private:
  void TakePositionAt(QPoint Point);

  int FPosition = 0, FMin = 0, FMax = 100;
  TMarkStyle FMarkStyle = TMarkStyle::msLine;
  TColor FTickColor{0};
  TColor FFaceColor{0xB5CCBD};
  bool FAllowUserDrag = true;
  bool FRotationEffect = false;
  bool FDragging = false;
};
