/*
 * Shows a document in a scrollable widget by passing paint, scroll, mouse and key events on to it,
 * so the behaviour lies in the document. The constructor and destructor set and clear the
 * document's back pointer to this control. The document pointer may be null, and each forwarding
 * method tests it first.
 */
#include "engine/documentcontrol.h"

#include "engine/document.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

TdtpDocumentControl::TdtpDocumentControl(TdtpDocument *Document, QWidget *Parent)
    : TsdBufferScrollbox(Parent), FDocument(Document) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  // The document's view steps need the control from here on.
  if (FDocument) FDocument->FControl = this;
  UpdateVirtualSize();
}

TdtpDocumentControl::~TdtpDocumentControl() {
  if (FDocument) FDocument->FControl = nullptr;
}

void TdtpDocumentControl::UpdateVirtualSize() {
  if (FDocument) FDocument->UpdateVirtualSize();
}

void TdtpDocumentControl::PaintBuffer(const QRect &Clip) {
  if (!FDocument || isHidden()) return;
  FDocument->PaintDocument(Buffer(), Clip);
  // The document is already painted here, so these cases only leave out the handles.
  if (!FDocument->PagesVisible() || FDocument->IsPrinting() || Buffer().Empty()) return;
  // The handles go onto the same bitmap, in client pixels.
  QImage image = Buffer().AsQImage();
  QPainter canvas(&image);
  // Buffer pixel (0, 0) stands for the clip's top left corner: with a clip starting at (100, 50),
  // client point (120, 60) lands on (20, 10).
  canvas.translate(-Clip.left(), -Clip.top());
  FDocument->PaintHandles(canvas);
}

void TdtpDocumentControl::AfterScroll() {
  if (FDocument) FDocument->AfterScroll();
}

void TdtpDocumentControl::mousePressEvent(QMouseEvent *Event) {
  if (FDocument) FDocument->MouseDown(*Event);
}
void TdtpDocumentControl::mouseReleaseEvent(QMouseEvent *Event) {
  if (FDocument) FDocument->MouseUp(*Event);
}
void TdtpDocumentControl::mouseMoveEvent(QMouseEvent *Event) {
  if (FDocument) FDocument->MouseMove(*Event);
}
void TdtpDocumentControl::mouseDoubleClickEvent(QMouseEvent *Event) {
  if (FDocument) FDocument->MouseDoubleClick(*Event);
}
void TdtpDocumentControl::wheelEvent(QWheelEvent *Event) {
  if (FDocument)
    FDocument->MouseWheel(*Event);
  else
    TsdBufferScrollbox::wheelEvent(Event);
}
void TdtpDocumentControl::keyPressEvent(QKeyEvent *Event) {
  if (FDocument) FDocument->KeyDown(*Event);
}
void TdtpDocumentControl::keyReleaseEvent(QKeyEvent *Event) {
  if (FDocument) FDocument->KeyUp(*Event);
}
bool TdtpDocumentControl::focusNextPrevChild(bool Next) {
  (void)Next;
  // Refusing the focus change makes Qt deliver Tab to keyPressEvent, so the document receives it.
  return false;
}
