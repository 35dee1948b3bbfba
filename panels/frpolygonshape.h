#pragma once
// The vector shape panels. TfrPolygonShape: fill and outline of every polygon-family shape,
// remembered as the values new shapes start with. TfrLineShape: line width and arrow heads.
// TfrRoundRectShape: the corner size. TfrStarShape: the number of arms and the indent.
// Setters that record nothing (outline style, line width, arrow heads, preserve aspect) are
// recorded as the whole shape first, so every change undoes in one step.

#include "panels/frshape.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class TsColorPanel;

class TfrPolygonShape : public TfrShape {
public:
  explicit TfrPolygonShape(TPanelServices &Services, QWidget *Parent = nullptr);

  QGroupBox *sGroupBox2 = nullptr;
  QCheckBox *chbUseFill = nullptr;
  TsColorPanel *sColorPanel2 = nullptr;
  QSlider *trbFillAlpha = nullptr;
  QLabel *Label10 = nullptr, *lbFillAlpha = nullptr;
  QCheckBox *chbUseOutline = nullptr;
  TsColorPanel *sColorPanel1 = nullptr;
  TsDecimalSpinEdit *edOutlineWidth = nullptr;
  QLabel *Label7 = nullptr;
  QComboBox *sOutlineStyle1 = nullptr;
  QCheckBox *chbPreserveAspect = nullptr;

protected:
  void UpdateControls() override;
  // The group box the derived panels add their controls to, below the outline.
  QGroupBox *AddGroup(const QString &Name);
  // A number edit applied at every change. While its own change applies, a refill keeps the
  // text being typed (the guard flag is set).
  TsDecimalSpinEdit *AddLiveEdit(QWidget *Parent, const QString &Name, TShapeRow Row, bool &Guard);

  bool FOutlineWidthChanging = false;

private:
  struct TLiveEdit {
    TsDecimalSpinEdit *Edit;
    bool *Guard;
  };
  std::vector<TLiveEdit> FLiveEdits;
};

class TfrLineShape : public TfrPolygonShape {
public:
  explicit TfrLineShape(TPanelServices &Services, QWidget *Parent = nullptr);

  QGroupBox *sGroupBox3 = nullptr;
  QLabel *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr;
  TsDecimalSpinEdit *edLineWidth = nullptr;
  QComboBox *cbbArrow1Style = nullptr, *cbbArrow2Style = nullptr;
  TsDecimalSpinEdit *edArrow1Width = nullptr, *edArrow1Length = nullptr;
  TsDecimalSpinEdit *edArrow2Width = nullptr, *edArrow2Length = nullptr;

protected:
  void UpdateControls() override;

private:
  bool FLineChanging = false;
};

class TfrRoundRectShape : public TfrPolygonShape {
public:
  explicit TfrRoundRectShape(TPanelServices &Services, QWidget *Parent = nullptr);

  TsDecimalSpinEdit *spwidth = nullptr, *spheight = nullptr;

protected:
  bool FCornerChanging = false;
};

class TfrStarShape : public TfrPolygonShape {
public:
  explicit TfrStarShape(TPanelServices &Services, QWidget *Parent = nullptr);

  TsDecimalSpinEdit *spwidth = nullptr, *spheight = nullptr;

protected:
  void UpdateControls() override;
  bool FCornerChanging = false;
};
