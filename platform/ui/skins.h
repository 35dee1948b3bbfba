#pragma once
// TSkinManager: the program's look. A skin is a style sheet "<name>.qss" in the skin folder,
// drawn over the Fusion style; the hue offset and saturation shift every "#rrggbb" colour of
// the sheet and the palette. Widgets pick their skin section through the dynamic property
// "skinSection" (a sheet selects them with [skinSection="WEBBUTTON"]). Without the skin's file
// the plain Fusion look is used.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

class TSkinManager {
public:
  void SetSkinDirectory(const QString &Folder) { FFolder = Folder; }
  const QString &SkinDirectory() const { return FFolder; }
  // The skin names of the folder, sorted.
  QStringList SkinNames() const;

  const QString &SkinName() const { return FName; }
  int HueOffset() const { return FHue; }
  int Saturation() const { return FSaturation; }
  // Each applies the look to the running application (when there is one).
  void SetSkinName(const QString &Name);
  void SetHueOffset(int Value);   // 0 .. 360
  void SetSaturation(int Value);  // -100 .. 100
  // True while a change is being applied (the track bars skip their work then).
  bool Changing() const { return FChanging; }
  void Apply();

  // The skin's background and text colours after the shift.
  QColor BackgroundColor() const;
  QColor TextColor() const;

private:
  QString FFolder;
  QString FName;
  int FHue = 0;
  int FSaturation = 0;
  bool FChanging = false;
};

// The colour turned by Hue degrees and with its saturation scaled by (100 + Saturation) %.
QColor ShiftColor(const QColor &Color, int Hue, int Saturation);
// Every "#rrggbb" of the sheet shifted.
QString ShiftSheetColors(const QString &Sheet, int Hue, int Saturation);
QPalette ShiftPalette(const QPalette &Palette, int Hue, int Saturation);
