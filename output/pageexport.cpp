// Page export as pictures.

#include "output/pageexport.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "output/outputdialogs.h"
#include "output/outputservices.h"
#include "output/pagerender.h"
#include "platform/core/numeric.h"

#include <optional>

namespace {

// The closing cursor call sits in the destructor, so it runs on a cancelled dialog and on an
// exception from the render or the writer alike. It sets cursor 0 and not whatever was shown
// before.
struct TCursorScope {
  TOutputServices &S;
  explicit TCursorScope(TOutputServices &Services) : S(Services) { S.SetScreenCursor(-11); }
  ~TCursorScope() { S.SetScreenCursor(0); }
};

// Shared by both exports. The missing page is tested before any bracket opens, so that way out has
// nothing to undo. The brackets are locals and end in reverse order: Invalidate, then the printing
// count, the cursor and last the undo recording.
bool ExportPage(TOutputServices &Services, TOutputDialogs &Dialogs, int Dpi, bool Transparent) {
  TdtpDocument &doc = Services.Document();
  TdtpPage *page = doc.GetCurrentPage();
  if (!page) return false;
  TUndoSuspension undo(doc);
  TCursorScope cursor(Services);
  std::optional<TPrintingScope> printing;
  if (Transparent) printing.emplace(doc);
  struct TInvalidate {
    TdtpDocument &D;
    bool On;
    ~TInvalidate() {
      if (On) D.Invalidate();
    }
  } invalidate{doc, Transparent};
  // At 300 dpi a page of 210 x 297 mm gives 2480 x 3508 pixels (2480.3 and 3507.9 before
  // rounding).
  const int w = PagePixels(page->DocWidth(), Dpi), h = PagePixels(page->DocHeight(), Dpi);
  TBitmap32 bitmap;
  {
    // The inner block ends this bracket before the dialog opens, so the document is not left at
    // the export resolution while the person chooses a name.
    TRenderResolution resolution(doc, float(Dpi));
    if (Transparent) {
      std::unique_ptr<TBitmap32> rendered = page->RenderToBitmap(w, h, TDeviceType::dtTransparent, 0);
      if (rendered) bitmap = std::move(*rendered);
    } else
      bitmap = RenderPageOnWhite(*page, w, h, true);
  }
  Services.FinishProgress();
  // The same request goes into the dialog and is read again after it, so the writer options and
  // the file name have to be taken from it only once SavePicture has returned true.
  TSavePictureRequest request = PageExportRequest(Services, Dpi, Transparent);
  if (!Dialogs.SavePicture(Services.MainWindow(), request)) return false;
  TImageEnIO io;
  io.Params = request.Params;
  io.SaveToFile(request.FileName, bitmap);
  return true;
}

} // namespace

// Without a current page the sizes are 0, and the PDF page becomes 0 x 0 instead of a null page
// being read.
TSavePictureRequest PageExportRequest(TOutputServices &Services, int Dpi, bool Transparent) {
  TSavePictureRequest r;
  TdtpPage *page = Services.Document().GetCurrentPage();
  const float W = page ? page->DocWidth() : 0, H = page ? page->DocHeight() : 0;
  r.Title = Services.Translate(QStringLiteral("dlgsaveas"));
  r.StartFolder = Services.DocumentsFolder();
  r.FileName = SuggestedExportName(Services.ProjectFileName());
  r.DefaultExtension = Transparent ? QStringLiteral(".png") : QStringLiteral(".jpg");
  r.FilterIndex = WritableFilterIndex(r.DefaultExtension);
  r.Params.FileType = Transparent ? TPictureFormat::pfPng : TPictureFormat::pfJpeg;
  r.Params.Jpeg.Density = r.Params.Png.Density = r.Params.Resolution = Dpi;
  // PDF page sizes are in points, 72 to the inch, whatever Dpi is: 210 x 297 mm gives 595 x 842.
  // They are filled in for every export because the format can still change in the dialog.
  r.Params.Pdf.PageWidth = PagePixels(W, 72);
  r.Params.Pdf.PageHeight = PagePixels(H, 72);
  r.Params.Pdf.Resolution = Dpi;
  // A page is a large picture: written in strips on every core.
  r.Params.Jpeg.InStrips = true;
  if (!Transparent) {
    r.Params.Jpeg.Quality = 100;
    r.Params.Pdf.Creator = QStringLiteral("Orvatia");
  }
  return r;
}

bool ExportPageImage(TOutputServices &Services, TOutputDialogs &Dialogs, int Dpi) {
  return ExportPage(Services, Dialogs, Dpi, false);
}

bool ExportPageImageTransparent(TOutputServices &Services, TOutputDialogs &Dialogs, int Dpi) {
  return ExportPage(Services, Dialogs, Dpi, true);
}
