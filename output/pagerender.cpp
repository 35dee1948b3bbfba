// Document brackets and page renders of the exports.

#include "output/pagerender.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "platform/core/numeric.h"
#include "platform/print/outputcanvas.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

// Suspend and resume have to stay paired, which is why the class cannot be copied: a copy would
// resume a second time.
TUndoSuspension::TUndoSuspension(TdtpDocument &Document) : FDocument(Document) { FDocument.SuspendUndo(); }
TUndoSuspension::~TUndoSuspension() { FDocument.ResumeUndo(); }

TPrintingScope::TPrintingScope(TdtpDocument &Document) : FDocument(Document) { FDocument.BeginPrinting(); }
TPrintingScope::~TPrintingScope() {
  // A destructor is noexcept by default, so an exception leaving it would end the program. What
  // EndPrinting throws is dropped here.
  try {
    FDocument.EndPrinting();
  } catch (...) {
  }
}

TRenderResolution::TRenderResolution(TdtpDocument &Document, float Dpi) : FDocument(Document) {
  FDocument.SetRenderDPI(Dpi);
}
// Scopes do not nest: the end of an inner one leaves the outer one at 300.
TRenderResolution::~TRenderResolution() { FDocument.SetRenderDPI(ResetDpi); }

int PagePixels(float Millimetres, double Dpi) { return Round(double(Millimetres) / 25.4 * Dpi); }

TBitmap32 RenderPageOnWhite(TdtpPage &Page, int Width, int Height, bool FullResolution) {
  TBitmap32 bitmap;
  bitmap.SetSizeUninitialised(Width, Height);
  // The pixels are uninitialised until this fill, and the page need not cover all of them.
  bitmap.Clear(TColor32(0xFFFFFFFF));
  QImage view = bitmap.AsQImage();
  {
    // The inner block ends the painter before the bitmap is returned.
    QPainter painter(&view);
    TPainterCanvas canvas(painter);
    Page.RenderToDevice(canvas, TRect{0, 0, Width, Height}, 0, 0, false, false, FullResolution);
  }
  // The canvas draws colour only: every pixel stays opaque.
  return bitmap;
}

QString SuggestedExportName(const QString &ProjectFileName) {
  if (ProjectFileName.isEmpty()) return QString();
  const QString name = QFileInfo(ProjectFileName).fileName();
  const int dot = int(name.lastIndexOf(QLatin1Char('.')));
  // "flyer.v2.dat" gives "flyer.v2"; a name whose only dot comes first, such as ".dat", is kept
  // whole.
  return dot > 0 ? name.left(dot) : name;
}
