#pragma once
// The editing model of a text typed in place: text, caret and selection, fed with keys and
// characters. It knows nothing of geometry; the text shape maps positions for it.

#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>

class TdtpLineEdit {
public:
  // Gives the caret index a navigation key (35 End .. 40 Down) moves Index to.
  using TMovePositionEvent = std::function<int(TdtpLineEdit *Sender, int Index, int Key)>;
  using TChangeEvent = std::function<void(TdtpLineEdit *Sender)>;

  TdtpLineEdit() = default;
  virtual ~TdtpLineEdit() = default;

  const QString &Text() const { return FText; }
  // A different text moves the caret to its end and clears the selection; Changed always.
  void SetText(const QString &Value);
  // Characters before the caret, 0 .. length.
  int Caret() const { return FCaret; }
  void SetCaret(int Index);
  int SelStart() const { return FSelStart; }
  int SelLength() const { return FSelLength; }
  // 0 as typed, 1 upper case, 2 lower case.
  uint8_t CharCase() const { return FCharCase; }
  void SetCharCase(uint8_t Value) { FCharCase = Value; }
  // 0 for no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value) { FMaxLength = Value; }

  void SelectAll();
  void ClearSelection();
  QString GetSelText() const;
  // The selected text, deleted from the text; the caret stays where it is.
  QString CutSelText();
  // Replaces the selection by S (in the character case), or inserts it at the caret.
  void InsertText(const QString &S);
  // OnMovePosition when assigned; else End, Home, Left/Up and Right/Down step the index.
  int MovePosition(int Index, int Key);
  // Moves the caret to Target extending the selection from the caret, as Shift with a
  // navigation key does (no Validate, no Changed).
  void ExtendSelection(int Target);
  // Keeps the text within MaxLength and caret and selection within the text.
  void Validate();
  void Changed();

  // Backspace, Delete, Enter and the navigation keys (Shift extends the selection).
  virtual void KeyDown(int &Key, Qt::KeyboardModifiers Shift);
  // 3 copy, 22 paste, 24 cut through the system clipboard; 32 and above are typed.
  virtual void KeyPress(QChar &Key);
  virtual void KeyUp(int &Key, Qt::KeyboardModifiers Shift) { (void)Key, (void)Shift; }

  TMovePositionEvent OnMovePosition;
  TChangeEvent OnChange;

private:
  int FCaret = 0;
  uint8_t FCharCase = 0;
  int FMaxLength = 0;
  int FSelLength = 0;
  int FSelStart = 0;
  QString FText;
};
