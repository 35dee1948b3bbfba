/*
 * Ties the settings structure to its stored form and keeps its numbers within usable ranges.
 * Registration gives the options manager the address of a field with its section and key; the
 * limits then work on the same structure, once the stored values have been read into it. The
 * limits replace bad numbers silently, while the grid size check only answers yes or no and leaves
 * the decision to its caller.
 */
#include "app/program/settings.h"

#include "app/program/optionsmanager.h"

#include <algorithm>
#include <cmath>

// M receives pointers into S, so S must stay at the same address for as long as M uses them. The
// call has to fit the field's type: RegisterSingle for float, RegisterInteger for int32_t,
// RegisterBoolean for bool, RegisterString for QString. A field without a line here is unknown to
// the manager.
void RegisterProgramSettings(TOptionsManager &M, TProgramSettings &S) {
  // Section and key together name a stored value, so changing either text cuts the setting off
  // from what was saved under the old one.
  const QString render = QStringLiteral("Render"), view = QStringLiteral("View"), file = QStringLiteral("File"),
                paper = QStringLiteral("Paper"), cal = QStringLiteral("ViewCalendar"), cmyk = QStringLiteral("CMYK");
  M.RegisterInteger(&S.PrintQuality, render, QStringLiteral("PrintQuality"));
  M.RegisterSingle(&S.RenderDPI, render, QStringLiteral("RenderDPI"));
  M.RegisterInteger(&S.ResampleMethod, render, QStringLiteral("ResampleMethod"));
  M.RegisterBoolean(&S.AutoPageUpdate, render, QStringLiteral("AutoPageUpdate"));
  M.RegisterInteger(&S.MultiSelectMethod, QStringLiteral("Selection"), QStringLiteral("MultiSelectMethod"));
  M.RegisterInteger(&S.HotZoneScrolling, view, QStringLiteral("HotZoneScrolling"));
  M.RegisterBoolean(&S.RenderAtScreenRes, render, QStringLiteral("RenderAtScreenRes"));
  M.RegisterInteger(&S.Performance, render, QStringLiteral("Performance"));
  M.RegisterString(&S.Themes, view, QStringLiteral("Themes"));
  M.RegisterString(&S.Language, view, QStringLiteral("Language"));
  M.RegisterInteger(&S.Language2, view, QStringLiteral("Language2"));
  M.RegisterBoolean(&S.AutoUpdate, view, QStringLiteral("AutoUpdate"));
  M.RegisterString(&S.UpdateServer, view, QStringLiteral("UpdateServer"));
  M.RegisterInteger(&S.HUE, view, QStringLiteral("HUE"));
  M.RegisterInteger(&S.Saturation, view, QStringLiteral("Saturation"));
  M.RegisterBoolean(&S.ConnectDB, view, QStringLiteral("ConnectDB"));
  M.RegisterBoolean(&S.CMorINCH, view, QStringLiteral("CMorINCH"));
  M.RegisterBoolean(&S.ShowBleeds, view, QStringLiteral("ShowBleeds"));
  M.RegisterBoolean(&S.ShowGrid, view, QStringLiteral("ShowGrid"));
  M.RegisterSingle(&S.GridSize, view, QStringLiteral("GridSize"));
  M.RegisterBoolean(&S.SnapGrid, view, QStringLiteral("SnapGrid"));
  M.RegisterInteger(&S.printerdefault, view, QStringLiteral("printerdefault"));
  M.RegisterSingle(&S.marginx, view, QStringLiteral("marginx"));
  M.RegisterSingle(&S.marginy, view, QStringLiteral("marginy"));
  M.RegisterBoolean(&S.AdjustPrinter, view, QStringLiteral("AdjustPrinter"));
  M.RegisterString(&S.srphoto, file, QStringLiteral("srphoto"));
  M.RegisterString(&S.spphoto, file, QStringLiteral("spphoto"));
  M.RegisterString(&S.srframe, file, QStringLiteral("srframe"));
  M.RegisterString(&S.spframe, file, QStringLiteral("spframe"));
  M.RegisterString(&S.srback, file, QStringLiteral("srback"));
  M.RegisterString(&S.spback, file, QStringLiteral("spback"));
  M.RegisterString(&S.srmask, file, QStringLiteral("srmask"));
  M.RegisterString(&S.spmask, file, QStringLiteral("spmask"));
  M.RegisterString(&S.srclip, file, QStringLiteral("srclip"));
  M.RegisterString(&S.spclip, file, QStringLiteral("spclip"));
  M.RegisterInteger(&S.ThumbnailSize, view, QStringLiteral("ThumbnailSize"));
  M.RegisterInteger(&S.ResizeWidth, view, QStringLiteral("ResizeWidth"));
  M.RegisterInteger(&S.ResizeHeight, view, QStringLiteral("ResizeHeight"));
  M.RegisterInteger(&S.ResizeQuality, view, QStringLiteral("ResizeQuality"));
  M.RegisterBoolean(&S.Storage, view, QStringLiteral("Storage"));
  M.RegisterString(&S.PaperSizeName, paper, QStringLiteral("PaperSizeName"));
  M.RegisterString(&S.PaperOrientation, paper, QStringLiteral("PaperOrientation"));
  M.RegisterString(&S.PaperCustomName, paper, QStringLiteral("PaperCustomName"));
  M.RegisterInteger(&S.Calendar.FirstDay, cal, QStringLiteral("FirstDay"));
  // Key and field name differ for the holiday set, the calendar language and the name-day set. The
  // key is what the file holds, so renaming the field is harmless and renaming the key is not.
  M.RegisterString(&S.Calendar.HolidaySet, cal, QStringLiteral("Swieta"));
  M.RegisterString(&S.Calendar.Language, cal, QStringLiteral("CLanguage"));
  M.RegisterString(&S.Calendar.NameDaySet, cal, QStringLiteral("Imieniny"));
  M.RegisterString(&S.SourceRGBProfile, cmyk, QStringLiteral("SourceRGBProfile"));
  M.RegisterString(&S.DestCMYKProfile, cmyk, QStringLiteral("DestCMYKProfile"));
  M.RegisterString(&S.DestPrintProfile, cmyk, QStringLiteral("DestPrintProfile"));
  M.RegisterBoolean(&S.BlackCompensation, cmyk, QStringLiteral("BlackCompensation"));
  M.RegisterInteger(&S.IntentCMYK, cmyk, QStringLiteral("IntentCMYK"));
  M.RegisterInteger(&S.IntentPrint, cmyk, QStringLiteral("IntentPrint"));
  M.RegisterBoolean(&S.EnableColorMgmt, cmyk, QStringLiteral("EnableColorMgmt"));
  M.RegisterBoolean(&S.IncludeProfil, cmyk, QStringLiteral("IncludeProfil"));
}

void LimitProgramSettings(TProgramSettings &S) {
  // NaN fails both comparisons below and would pass through them unchanged, so it is replaced
  // first. An infinite value also becomes 300 here, not the nearer limit.
  if (!std::isfinite(S.RenderDPI)) S.RenderDPI = 300;
  // For example, 1200 becomes 600 and 20 becomes 70, while 150 stays.
  if (S.RenderDPI >= 600) S.RenderDPI = 600;
  if (S.RenderDPI < 70) S.RenderDPI = 70;
  // ResampleDivisor returns 4 - ResampleMethod, so this range keeps the divisor between 4 and 1. A
  // stored 4 would make it zero.
  S.ResampleMethod = std::clamp(S.ResampleMethod, 0, 3);
  S.PrintQuality = std::clamp(S.PrintQuality, 0, 3);
  S.MultiSelectMethod = std::clamp(S.MultiSelectMethod, 0, 1);
  S.HotZoneScrolling = std::clamp(S.HotZoneScrolling, 0, 2);
  S.Performance = std::clamp(S.Performance, 0, 1);
  S.HUE = std::clamp(S.HUE, 0, 360);
  S.Saturation = std::clamp(S.Saturation, -100, 100);
  S.ThumbnailSize = std::clamp(S.ThumbnailSize, 0, 80);
  S.ResizeQuality = std::clamp(S.ResizeQuality, 1, 100);
}

// The finite test rejects NaN and infinities, and both ends of the range are accepted. The
// structure's default of 0 fails, so an unset grid size counts as not valid.
bool IsValidGridSize(float GridSize) { return std::isfinite(GridSize) && GridSize >= 1 && GridSize <= 50; }
