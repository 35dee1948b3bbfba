#pragma once
// TfrShape: the first shape panel and the base of every shape panel: position, size and
// rotation of the edited shapes in the display unit, and their master alpha. Every control
// is a binding row; typed numbers apply on Enter, Up or Down.

#include "panels/framebase.h"

#include <memory>

class QGroupBox;
class QLabel;
class QSlider;
class TPanelServices;
class TsDecimalSpinEdit;

class TfrShape : public TfrBase {
public:
  // Typing group of the five number edits.
  static constexpr int ShapeTyping = 1;

  explicit TfrShape(TPanelServices &Services, QWidget *Parent = nullptr);
  ~TfrShape() override;

  TShapeBinding &Binding() { return *FBinding; }
  // The typing mode of the five number edits.
  bool Typing() const { return FBinding->Typing(ShapeTyping); }

  // The spin buttons of the five edits: the grid size while snapping (else 1), as degrees
  // or divided by the display unit; then the edit's apply, unless typed text waits.
  void SpinUpClick(TsDecimalSpinEdit *Edit) { Spin(Edit, 1); }
  void SpinDownClick(TsDecimalSpinEdit *Edit) { Spin(Edit, -1); }

  QGroupBox *sGroupBox1 = nullptr;
  TsDecimalSpinEdit *edleft = nullptr, *edTop = nullptr, *edWidth = nullptr, *edHeight = nullptr, *edAngle = nullptr;
  QLabel *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr, *Label2 = nullptr;
  QSlider *trbAlpha = nullptr;
  QLabel *Label1 = nullptr, *lbAlpha = nullptr;

protected:
  void UpdateControls() override;
  TPanelServices &FServices;
  std::unique_ptr<TShapeBinding> FBinding;

private:
  void Spin(TsDecimalSpinEdit *Edit, int Steps);
  // Size: the width or height edit, whose entry a star and a shape that keeps its aspect
  // give to the other side too.
  TsDecimalSpinEdit *AddLength(const QString &Name, float (TdtpShape::*Get)() const,
                               void (TdtpShape::*Set)(float), bool Size);
};
