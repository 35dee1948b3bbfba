#pragma once
// The program's settings: the variables bound to "Orvatia.ini", their defaults, the table that
// registers them with the options manager and the limits applied after reading.

#include "calendar/calendarsettings.h"

#include "output/outputsettings.h"

#include <QString>
#include <cstdint>

class TOptionsManager;

// The print and export settings (printerdefault, marginx, marginy, AdjustPrinter, the web
// export's sizes and quality, the CMYK section) come from TOutputSettings.
struct TProgramSettings : TOutputSettings {
  // Render
  int32_t PrintQuality = 3;
  float RenderDPI = 300;
  int32_t ResampleMethod = 0;
  bool AutoPageUpdate = true;
  bool RenderAtScreenRes = false;
  int32_t Performance = 0;
  // Selection
  int32_t MultiSelectMethod = 1;
  // View
  int32_t HotZoneScrolling = 0;
  QString Themes;
  QString Language;
  int32_t Language2 = 0;
  bool AutoUpdate = false;
  // The host of the update server; empty: the version check asks nothing.
  QString UpdateServer;
  int32_t HUE = 0;
  int32_t Saturation = 0;
  bool ConnectDB = false;
  bool CMorINCH = false;
  bool ShowBleeds = false;
  bool ShowGrid = false;
  float GridSize = 0;
  bool SnapGrid = false;
  int32_t ThumbnailSize = 0;
  bool Storage = false;
  // File: the browser tabs' folders ("sr...") and the open dialogs' start folders ("sp...").
  QString srphoto, spphoto, srframe, spframe, srback, spback, srmask, spmask, srclip, spclip;
  // Paper
  QString PaperSizeName, PaperOrientation, PaperCustomName;
  // ViewCalendar ("FirstDay", "Swieta", "CLanguage", "Imieniny"), and the calendar state the
  // projects carry.
  TCalendarSettings Calendar;
  // CMYK

  // 4 - ResampleMethod: pictures load at render DPI x 2 / ResampleDivisor.
  int ResampleDivisor() const { return 4 - ResampleMethod; }
};

// Registers every setting in the settings file's order.
void RegisterProgramSettings(TOptionsManager &Manager, TProgramSettings &Settings);
// Brings values read from the file into the ranges of their controls: RenderDPI 70 .. 600,
// ResampleMethod 0 .. 3, the selection, hot-zone and performance choices, the skin's hue and
// saturation, the thumbnail size and the web-export quality.
void LimitProgramSettings(TProgramSettings &Settings);
// A grid size the document takes (1 .. 50 mm); others keep the document's.
bool IsValidGridSize(float GridSize);
