#pragma once
// TsColorDialogEx: the colour dialog of the program, on Windows colour values.

#include "platform/ui/colorselectex.h"

#include <QStringList>

class TsColorDialogEx : public TColorChooser {
public:
  // Shown at start; the result after OK.
  TColor Color{0};
  // Use the platform's plain colour dialog.
  bool StandardDlg = false;
  // When not empty, the main palette's colours for one run.
  QStringList MainColors;
  QStringList CustomColors;

  // True when the user pressed OK.
  bool Execute(QWidget *Parent);
  bool Choose(QWidget *Parent, TColor &Value) override;
};
