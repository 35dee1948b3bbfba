/*
 * Renders the first page of a PDF through Poppler. The constructor reads and opens the document
 * and derives the pixel size in FInfo from the page's points, so a damaged, locked or oversized
 * file fails there; Decode later renders the page kept in the shared state.
 */
#include "platform/imaging/pdfreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QIODevice>
#include <QImage>
#include <mutex>

#include <poppler-qt6.h>

// Members are destroyed in reverse order, so the page goes before its document and the document
// before the bytes.
struct TPdfReader::TState {
  QByteArray Bytes;
  std::unique_ptr<Poppler::Document> Document;
  std::unique_ptr<Poppler::Page> Page;
  QSizeF Points; // page size, turned as the page is shown
};

TPdfReader::TPdfReader(QIODevice *Stream) : FState(std::make_unique<TState>()) {
  static std::once_flag Once;
  // Poppler reports damaged documents on the console; its answers say enough.
  std::call_once(Once, [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant()); });
  if (!Stream) throw EPictureError(PictureMessages::Corrupted());
  FState->Bytes = ReadPictureBytes(Stream, MaxBytes);
  FState->Document = Poppler::Document::loadFromData(FState->Bytes);
  if (!FState->Document || FState->Document->isLocked() || FState->Document->numPages() < 1)
    throw EPictureError(PictureMessages::Corrupted());
  FState->Page = FState->Document->page(0);
  if (!FState->Page) throw EPictureError(PictureMessages::Corrupted());
  FState->Points = FState->Page->pageSizeF();
  const QSize Size = VectorPictureSize(FState->Points.width() / 72, FState->Points.height() / 72);
  FInfo.Format = TPictureFormat::pfPdf;
  FInfo.Width = Size.width();
  FInfo.Height = Size.height();
}

// Defined here because unique_ptr needs the complete TState to delete it.
TPdfReader::~TPdfReader() = default;

void TPdfReader::Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  const QSize Size = ReducedVectorSize(QSize(FInfo.Width, FInfo.Height), MinWidth, MinHeight);
  // Each axis has its own resolution, since whole pixels can alter the proportions slightly: 612
  // points drawn 306 pixels wide give 36 dpi.
  const double XDpi = Size.width() * 72.0 / FState->Points.width();
  const double YDpi = Size.height() * 72.0 / FState->Points.height();
  FState->Document->setRenderHint(Poppler::Document::Antialiasing);
  FState->Document->setRenderHint(Poppler::Document::TextAntialiasing);
  const QImage Image = FState->Page->renderToImage(XDpi, YDpi, 0, 0, Size.width(), Size.height());
  if (Image.isNull()) throw EPictureError(PictureMessages::Corrupted());
  Bitmap.Assign(Image);
}
