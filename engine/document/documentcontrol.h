#pragma once
// The on-screen control of a document: a buffered scroll box that paints the current page
// and hands paint, mouse and key input to its document. The document creates it on request
// and detaches it when it goes; the control belongs to its Qt parent.

#include "platform/ui/bufferscrollbox.h"

class QKeyEvent;
class TdtpDocument;

// The Windows virtual-key code of a Qt key (letters and digits as their upper-case
// characters); 0 for keys without one.
int VirtualKeyOf(int QtKey);

class TdtpDocumentControl : public TsdBufferScrollbox {
public:
  TdtpDocumentControl(TdtpDocument *Document, QWidget *Parent);
  ~TdtpDocumentControl() override;

  // Nil once the document is gone.
  TdtpDocument *Document() const { return FDocument; }
  // The virtual area follows the current page at the document's zoom.
  void UpdateVirtualSize();
  // Tells the input method whether text is being typed in place (composed input then
  // arrives through inputMethodEvent).
  void UpdateInputMethod();

protected:
  void PaintBuffer(const QRect &Clip) override;
  // The dragged shape's image, where the document shows one.
  QRegion PaintDirect(QPainter &Painter, const QRegion &Region) override;
  // The selection handles over the whole damaged region, then the rubber band or insert
  // frame of the gesture in progress.
  void PaintOverlay(QPainter &Painter, const QRect &Clip) override;
  void AfterScroll() override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseDoubleClickEvent(QMouseEvent *Event) override;
  void wheelEvent(QWheelEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;
  void keyReleaseEvent(QKeyEvent *Event) override;
  // Committed text of the input method is typed like key presses.
  void inputMethodEvent(QInputMethodEvent *Event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;
  // Losing the focus ends an in-place edit, keeping it.
  void focusOutEvent(QFocusEvent *Event) override;
  // Arrow keys and Tab reach the key handlers.
  bool focusNextPrevChild(bool Next) override;

private:
  friend class TdtpDocument;
  void DetachDocument() { FDocument = nullptr; }
  TdtpDocument *FDocument;
  // The last paint failed and was reported; a paint that succeeds clears it.
  bool FPaintErrorReported = false;
};
