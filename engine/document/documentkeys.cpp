// Keyboard input of the document: the edited shape takes every key; otherwise Esc, the
// arrows, F2 and F5 are looked at before the application's OnKeyDown.

#include "engine/document/document.h"
#include "engine/shapes/shape.h"

namespace {
constexpr int VK_ESCAPE = 27;
constexpr int VK_LEFT = 37;
constexpr int VK_DOWN = 40;
constexpr int VK_F2 = 113;
constexpr int VK_F5 = 116;
} // namespace

void TdtpDocument::KeyDown(int &Key, Qt::KeyboardModifiers Shift) {
  if (FEditState == TdtpEditState::esShapeEdit && FEditShape) {
    FEditShape->KeyDown(Key, Shift);
    return;
  }
  if (Key == VK_ESCAPE) {
    SetEditState(TdtpEditState::esIdle);
    EndInsertShape(false);
    ShowCursor(crDefault);
  } else if (Key >= VK_LEFT && Key <= VK_DOWN) {
    if (!AllowMoveSelection()) return;
  } else if (Key == VK_F2) {
    if (TdtpShape *s = Selection(0)) BeginShapeEdit(s);
  } else if (Key == VK_F5) {
    if (TdtpPage *p = GetCurrentPage()) {
      p->InvalidateCaches();
      Invalidate();
    }
  }
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TdtpDocument::KeyPress(QChar &Key) {
  if (FEditState == TdtpEditState::esShapeEdit && FEditShape) FEditShape->KeyPress(Key);
}

void TdtpDocument::KeyUp(int &Key, Qt::KeyboardModifiers Shift) {
  if (FEditState == TdtpEditState::esShapeEdit && FEditShape) {
    FEditShape->KeyUp(Key, Shift);
    return;
  }
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
