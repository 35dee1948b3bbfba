#pragma once
// The settings of printing and the exports, bound to the settings file by the shell: the
// "View" keys of the print preview and the web export and the "CMYK" section.

#include <QString>
#include <cstdint>

struct TOutputSettings {
  // View
  int32_t printerdefault = 0;
  float marginx = 0;
  float marginy = 0;
  bool AdjustPrinter = false;
  int32_t ResizeWidth = 600;
  int32_t ResizeHeight = 400;
  int32_t ResizeQuality = 95;
  // CMYK
  QString SourceRGBProfile, DestCMYKProfile, DestPrintProfile;
  bool BlackCompensation = false;
  int32_t IntentCMYK = 0;
  int32_t IntentPrint = 0;
  bool EnableColorMgmt = false;
  bool IncludeProfil = false;
};
