#pragma once
// What printing and the exports share: brackets that give the document back as they found it
// (undo recording, the printing count, the render resolution at 300 dpi) on every way out, and
// the page rendered at an export resolution.

#include "platform/gfx/bitmap32.h"

#include <QString>

class TdtpDocument;
class TdtpPage;

// Undo recording suspended for the scope.
class TUndoSuspension {
public:
  explicit TUndoSuspension(TdtpDocument &Document);
  ~TUndoSuspension();
  TUndoSuspension(const TUndoSuspension &) = delete;
  TUndoSuspension &operator=(const TUndoSuspension &) = delete;

private:
  TdtpDocument &FDocument;
};

// The document's printing count raised for the scope.
class TPrintingScope {
public:
  explicit TPrintingScope(TdtpDocument &Document);
  ~TPrintingScope();
  TPrintingScope(const TPrintingScope &) = delete;
  TPrintingScope &operator=(const TPrintingScope &) = delete;

private:
  TdtpDocument &FDocument;
};

// The render resolution at Dpi for the scope, then 300 dpi (whatever it was before).
class TRenderResolution {
public:
  TRenderResolution(TdtpDocument &Document, float Dpi);
  ~TRenderResolution();
  TRenderResolution(const TRenderResolution &) = delete;
  TRenderResolution &operator=(const TRenderResolution &) = delete;
  static constexpr float ResetDpi = 300;

private:
  TdtpDocument &FDocument;
};

// round(Millimetres / 25.4 x Dpi), halves to even.
int PagePixels(float Millimetres, double Dpi);
// Page drawn with RenderToDevice into (0, 0, Width, Height) of a white bitmap, fitted.
TBitmap32 RenderPageOnWhite(TdtpPage &Page, int Width, int Height, bool FullResolution);
// The suggested export name: the project file's name without folder and last extension;
// empty for an unnamed project.
QString SuggestedExportName(const QString &ProjectFileName);
