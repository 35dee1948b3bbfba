/*
 * Translates Qt events into the document's own calls: buttons and keys are mapped to its codes,
 * mouse events go through its DecodeMouseMessage, and painting is passed on to it. The document
 * and the control point at each other; the constructor sets both links, and handlers test
 * FDocument before using it. One key press may reach the document twice, first as KeyDown with a
 * virtual-key code, then as KeyPress with a character.
 */
#include "engine/document/documentcontrol.h"

#include "engine/document/document.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

TdtpDocumentControl::TdtpDocumentControl(TdtpDocument *Document, QWidget *Parent)
    : TsdBufferScrollbox(Parent), FDocument(Document) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Moves arrive with no button held too, so MouseMove also sees plain hovering.
  viewport()->setMouseTracking(true);
  // The document's view steps need the control from here on.
  if (FDocument) FDocument->FControl = this;
  UpdateVirtualSize();
}

TdtpDocumentControl::~TdtpDocumentControl() {
  // Without this the document would keep a dangling FControl. After DetachDocument the pointer is
  // null and there is nothing to clear.
  if (FDocument) FDocument->FControl = nullptr;
}

void TdtpDocumentControl::UpdateVirtualSize() {
  if (FDocument) FDocument->UpdateVirtualSize();
}

void TdtpDocumentControl::PaintBuffer(const QRect &Clip) {
  if (!FDocument || isHidden()) return;
  // No exception may leave a Qt event handler: what failed to paint stays unpainted.
  // A failure is reported once, not at every repaint.
  try {
    FDocument->PaintDocument(Buffer(), Clip);
    FPaintErrorReported = false;
  } catch (const std::exception &E) {
    if (!FPaintErrorReported) {
      // Set before the report, so a repaint that the report itself causes does not report again.
      FPaintErrorReported = true;
      const auto *Own = dynamic_cast<const Exception *>(&E);
      FDocument->DoRenderError(nullptr, Own ? Own->Message() : QString::fromUtf8(E.what()));
    }
    return;
  }
}

QRegion TdtpDocumentControl::PaintDirect(QPainter &Painter, const QRegion &Region) {
  if (!FDocument || isHidden()) return {};
  // What fails here is painted the usual way.
  try {
    return FDocument->PaintDragImage(Painter, Region);
  } catch (const std::exception &) {
    return {};
  }
}

void TdtpDocumentControl::AfterScroll() {
  if (FDocument) FDocument->AfterScroll();
}

namespace {
// Buttons other than right and middle come out as left, so callers test Handled first; otherwise a
// side button would act as a left click.
TdtpMouseButton ButtonOf(Qt::MouseButton Button) {
  switch (Button) {
  case Qt::RightButton: return TdtpMouseButton::mbRight;
  case Qt::MiddleButton: return TdtpMouseButton::mbMiddle;
  default: return TdtpMouseButton::mbLeft;
  }
}
bool Handled(Qt::MouseButton Button) {
  return Button == Qt::LeftButton || Button == Qt::RightButton || Button == Qt::MiddleButton;
}
} // namespace

int VirtualKeyOf(int QtKey) {
  // Qt numbers these keys by their ASCII characters, which are also their virtual-key codes: Key_A
  // is 65 in both.
  if ((QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) || (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)) return QtKey;
  // Function keys run without gaps in both numberings: F5 gives 112 + 4 = 116.
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return 112 + (QtKey - Qt::Key_F1);
  switch (QtKey) {
  case Qt::Key_Backspace: return 8;
  case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
  case Qt::Key_Return: case Qt::Key_Enter: return 13;
  case Qt::Key_Shift: return 16;
  case Qt::Key_Control: return 17;
  case Qt::Key_Alt: return 18;
  case Qt::Key_Pause: return 19;
  case Qt::Key_CapsLock: return 20;
  case Qt::Key_Escape: return 27;
  case Qt::Key_Space: return 32;
  case Qt::Key_PageUp: return 33;
  case Qt::Key_PageDown: return 34;
  case Qt::Key_End: return 35;
  case Qt::Key_Home: return 36;
  case Qt::Key_Left: return 37;
  case Qt::Key_Up: return 38;
  case Qt::Key_Right: return 39;
  case Qt::Key_Down: return 40;
  case Qt::Key_Insert: return 45;
  case Qt::Key_Delete: return 46;
  case Qt::Key_Plus: return 0xBB;
  case Qt::Key_Comma: return 0xBC;
  case Qt::Key_Minus: return 0xBD;
  case Qt::Key_Period: return 0xBE;
  default: return 0;
  }
}

void TdtpDocumentControl::mousePressEvent(QMouseEvent *Event) {
  if (FDocument && Handled(Event->button()))
    FDocument->MouseDown(ButtonOf(Event->button()), FDocument->DecodeMouseMessage(*Event));
}
void TdtpDocumentControl::mouseReleaseEvent(QMouseEvent *Event) {
  if (FDocument && Handled(Event->button()))
    FDocument->MouseUp(ButtonOf(Event->button()), FDocument->DecodeMouseMessage(*Event));
}
void TdtpDocumentControl::mouseMoveEvent(QMouseEvent *Event) {
  if (FDocument) FDocument->MouseMove(FDocument->DecodeMouseMessage(*Event));
}
// Qt sends the second press of a double click here in place of mousePressEvent. For right and
// middle it goes on as a plain MouseDown, or the document would get a release without its press.
void TdtpDocumentControl::mouseDoubleClickEvent(QMouseEvent *Event) {
  if (!FDocument) return;
  if (Event->button() == Qt::LeftButton)
    FDocument->MouseDoubleClick(FDocument->DecodeMouseMessage(*Event));
  else if (Handled(Event->button()))
    FDocument->MouseDown(ButtonOf(Event->button()), FDocument->DecodeMouseMessage(*Event));
}
void TdtpDocumentControl::wheelEvent(QWheelEvent *Event) {
  if (!FDocument) {
    TsdBufferScrollbox::wheelEvent(Event);
    return;
  }
  // The vertical turn wins; the horizontal one counts only when there is none. Angles (0, 120) and
  // (120, 0) both give 120.
  const int delta = Event->angleDelta().y() != 0 ? Event->angleDelta().y() : Event->angleDelta().x();
  if (delta != 0) FDocument->MouseWheel(delta, Event->modifiers().testFlag(Qt::ShiftModifier));
}
void TdtpDocumentControl::keyPressEvent(QKeyEvent *Event) {
  if (!FDocument) return;
  int key = VirtualKeyOf(Event->key());
  if (key != 0) FDocument->KeyDown(key, Event->modifiers());
  // Ctrl+C, Ctrl+V and Ctrl+X arrive as the control characters 3, 22 and 24.
  const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Shift is masked out, so Ctrl+Shift+C sends 3 as well. Ctrl+Alt goes on to the text below,
  // since AltGr can arrive as that pair and types characters.
  if (mods == Qt::ControlModifier) {
    const int k = Event->key();
    QChar c(k == Qt::Key_C ? 3 : k == Qt::Key_V ? 22 : k == Qt::Key_X ? 24 : 0);
    if (c.unicode() != 0) FDocument->KeyPress(c);
    return;
  }
  const QString text = Event->text();
  // Enter, Tab and Backspace carry control characters as text; these are dropped here, as KeyDown
  // has already had the keys.
  for (QChar c : text)
    if (c.isPrint()) FDocument->KeyPress(c);
}
void TdtpDocumentControl::inputMethodEvent(QInputMethodEvent *Event) {
  if (!FDocument) return;
  for (QChar c : Event->commitString())
    if (c.isPrint()) FDocument->KeyPress(c);
  Event->accept();
}
QVariant TdtpDocumentControl::inputMethodQuery(Qt::InputMethodQuery Query) const {
  // Input methods are on only during an in-place edit, so composing cannot swallow keys at other
  // times.
  if (Query == Qt::ImEnabled) return FDocument && FDocument->EditState() == TdtpEditState::esShapeEdit;
  return TsdBufferScrollbox::inputMethodQuery(Query);
}
void TdtpDocumentControl::UpdateInputMethod() {
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}
void TdtpDocumentControl::focusOutEvent(QFocusEvent *Event) {
  TsdBufferScrollbox::focusOutEvent(Event);
  if (FDocument && FDocument->EditState() == TdtpEditState::esShapeEdit) FDocument->EndShapeEdit(true);
}
void TdtpDocumentControl::keyReleaseEvent(QKeyEvent *Event) {
  if (!FDocument) return;
  int key = VirtualKeyOf(Event->key());
  if (key != 0) FDocument->KeyUp(key, Event->modifiers());
}
void TdtpDocumentControl::PaintOverlay(QPainter &Painter, const QRect &Clip) {
  (void)Clip;
  if (!FDocument) return;
  // The handles once over the whole damaged region (the painter keeps to it).
  if (FDocument->PagesVisible() && !FDocument->IsPrinting()) {
    // Whatever PaintHandles changes in the painter is undone, so PaintInteraction starts from the
    // state given here.
    Painter.save();
    FDocument->PaintHandles(Painter);
    Painter.restore();
  }
  FDocument->PaintInteraction(Painter);
}
bool TdtpDocumentControl::focusNextPrevChild(bool Next) {
  (void)Next;
  // Qt tries to move the focus before it passes Tab on; false means no move, and the key goes on
  // to keyPressEvent.
  return false;
}
