/*
 * Holds the text, caret and selection of an edit field and changes them in answer to keys. KeyDown
 * handles deletion, line breaks and movement, KeyPress the typed characters and the clipboard.
 * Both edit first, then call Validate to bring length, caret and selection back into range, and
 * notify through OnChange last, so the handler sees a consistent state. The setters notify without
 * validating, and InsertText and CutSelText do neither, leaving that to their caller.
 */
#include "engine/text/lineedit.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace {
// KeyDown compares its Key with these Windows virtual key codes, not with Qt::Key values.
constexpr int VK_BACK = 8, VK_RETURN = 13, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39,
              VK_DOWN = 40, VK_DELETE = 46;

// The system clipboard; nil without a GUI application.
QClipboard *SystemClipboard() {
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
} // namespace

void TdtpLineEdit::SetText(const QString &Value) {
  // Setting an equal text keeps caret and selection but still notifies.
  if (Value != FText) {
    FText = Value;
    FCaret = int(FText.size());
    FSelStart = FSelLength = 0;
  }
  Changed();
}

void TdtpLineEdit::SetCaret(int Index) {
  if (Index == FCaret) return;
  FCaret = Index;
  Changed();
}

void TdtpLineEdit::SelectAll() {
  FCaret = int(FText.size());
  FSelStart = 0;
  FSelLength = int(FText.size());
  Changed();
}

void TdtpLineEdit::ClearSelection() {
  if (FSelLength <= 0) return;
  FSelStart = FSelLength = 0;
  Changed();
}

QString TdtpLineEdit::GetSelText() const { return FSelLength > 0 ? FText.mid(FSelStart, FSelLength) : QString(); }

QString TdtpLineEdit::CutSelText() {
  const QString s = GetSelText();
  if (FSelLength > 0) FText.remove(FSelStart, FSelLength);
  // The caret is not touched here; the caller has to place it.
  FSelLength = 0;
  return s;
}

void TdtpLineEdit::InsertText(const QString &S) {
  // Case is changed before the length is used, because it can alter it: a sharp s in upper case
  // becomes two letters.
  const QString s = FCharCase == 1 ? S.toUpper() : FCharCase == 2 ? S.toLower() : S;
  if (FSelLength > 0) {
    FText.replace(FSelStart, FSelLength, s);
    FCaret = FSelStart + int(s.size());
    FSelLength = 0;
  } else {
    // SetCaret stores any index, so the caret may be out of range until the next Validate.
    const int at = std::clamp(FCaret, 0, int(FText.size()));
    FText.insert(at, s);
    FCaret = at + int(s.size());
  }
}

int TdtpLineEdit::MovePosition(int Index, int Key) {
  // A handler replaces the built-in movement entirely. Without one, up and down act like left and
  // right.
  if (OnMovePosition) return OnMovePosition(this, Index, Key);
  switch (Key) {
  case VK_END: return int(FText.size());
  case VK_HOME: return 0;
  case VK_LEFT:
  case VK_UP: return Index - 1;
  case VK_RIGHT:
  case VK_DOWN: return Index + 1;
  default: return Index;
  }
}

void TdtpLineEdit::ExtendSelection(int Target) {
  // With no selection, the caret becomes the fixed end of a new one.
  if (FSelLength == 0) FSelStart = FCaret;
  const int d = Target - FCaret;
  if (FCaret == FSelStart) {
    FSelStart += d;
    FSelLength -= d;
  } else if (FSelStart + FSelLength == FCaret) {
    // The caret is at the right end, so only the length changes; a negative one means the caret
    // has crossed the fixed end. Start 3, length 2 and caret 5 moved to 1 give length -2, which is
    // turned into start 1, length 2 below.
    FSelLength += d;
  }
  FCaret += d;
  if (FSelLength < 0) {
    FSelStart += FSelLength;
    FSelLength = -FSelLength;
  }
}

void TdtpLineEdit::Validate() {
  // Cut first, since the limits below come from the final length, and the selection length depends
  // on the clamped start.
  if (FMaxLength > 0 && FText.size() > FMaxLength) FText.truncate(FMaxLength);
  const int length = int(FText.size());
  FCaret = std::clamp(FCaret, 0, length);
  FSelStart = std::clamp(FSelStart, 0, length);
  FSelLength = std::clamp(FSelLength, 0, length - FSelStart);
}

void TdtpLineEdit::Changed() {
  if (OnChange) OnChange(this);
}

void TdtpLineEdit::KeyDown(int &Key, Qt::KeyboardModifiers Shift) {
  switch (Key) {
  case VK_BACK:
  case VK_DELETE:
    if (FSelLength >= 1) {
      FText.remove(FSelStart, FSelLength);
      FCaret = FSelStart;
      FSelLength = 0;
    } else if (Key == VK_BACK) {
      // Nothing before the first character; a CR LF pair goes at once.
      if (FCaret > 0 && FCaret <= FText.size()) {
        FText.remove(--FCaret, 1);
        if (FCaret > 0 && FText[FCaret - 1].unicode() == 13) FText.remove(--FCaret, 1);
      }
    } else if (FCaret >= 0 && FCaret < FText.size()) {
      FText.remove(FCaret, 1);
    }
    break;
  case VK_RETURN: InsertText(QStringLiteral("\r\n")); break;
  case VK_END:
  case VK_HOME:
  case VK_LEFT:
  case VK_UP:
  case VK_RIGHT:
  case VK_DOWN: {
    const int target = MovePosition(FCaret, Key);
    if (!Shift.testFlag(Qt::ShiftModifier)) {
      FSelLength = 0;
      // The target may be -1 or one past the end; Validate pulls the caret back.
      FCaret = target;
      break;
    }
    ExtendSelection(target);
    break;
  }
  // Other keys leave at once, without a notification.
  default: return;
  }
  Validate();
  Changed();
}

void TdtpLineEdit::KeyPress(QChar &Key) {
  const ushort c = Key.unicode();
  // Codes 3, 22 and 24 are what Ctrl+C, Ctrl+V and Ctrl+X send.
  QClipboard *clipboard = (c == 3 || c == 22 || c == 24) ? SystemClipboard() : nullptr;
  if (c == 3) {
    // Copying or cutting nothing leaves the clipboard as it is.
    if (clipboard && FSelLength > 0) clipboard->setText(GetSelText());
  } else if (c == 22) {
    if (clipboard) {
      const QString s = clipboard->text();
      if (!s.isEmpty()) InsertText(s);
    }
  } else if (c == 24) {
    if (FSelLength > 0) {
      // The caret goes to where the selection began, whichever end it was at.
      FCaret = FSelStart;
      const QString s = CutSelText();
      if (clipboard) clipboard->setText(s);
    }
  } else if (c >= 32) {
    InsertText(QString(Key));
  }
  Validate();
  Changed();
}
