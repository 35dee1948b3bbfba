/*
 * Keeps a text with its font and alignment settings, breaks it into line spans, places them in the
 * box and lets the user edit it in place. Most setters record the old value for undo, store the
 * new one and call Relayout, which breaks the lines, fits the box when auto size is on and then
 * places the lines. During an edit, keys and mouse drive a TdtpLineEdit, and EditorChanged copies
 * its text, selection and caret back into the shape. CharPositions and CharLines, rebuilt as lines
 * or caret change, serve hit testing, caret movement and selection painting. BeginEdit opens an
 * undo group and EditEnd closes it, so the two must stay paired.
 */
#include "engine/text/textbaseshape.h"

#include "engine/shapes/shapedocument.h"
#include "engine/text/borderpainter.h"
#include "engine/text/lineedit.h"
#include "platform/xml/xmlnode.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <cmath>

ORV_DEFINE_SHAPE_CLASS(TdtpTextBaseShape, TdtpEffectShape)

namespace {
const QString kText = QStringLiteral("Text");
const QString kFontName = QStringLiteral("FontName");
const QString kFontHeight = QStringLiteral("FontHeight");
const QString kFontStyle = QStringLiteral("FontStyle");
const QString kFontColor = QStringLiteral("FontColor");
const QString kFontOutlineColor = QStringLiteral("FontOutlineColor");
const QString kFontOutlineWidth = QStringLiteral("FontOutlineWidth");
const QString kFontUseOutline = QStringLiteral("FontUseOutline");
const QString kAutoSize = QStringLiteral("AutoSize");
const QString kAlignment = QStringLiteral("Alignment");
const QString kVertAlign = QStringLiteral("VertAlign");
const QString kWordWrap = QStringLiteral("WordWrap");
const QString kCharacterSpacing = QStringLiteral("CharacterSpacing");
const QString kWordSpacing = QStringLiteral("WordSpacing");
const QString kUseKerning = QStringLiteral("UseKerning");
const QString kLineHeight = QStringLiteral("LineHeight");

// Booleans of property texts: true when the text starts with T or Y.
bool PropertyBool(const QString &V) {
  return !V.isEmpty() && (V[0].toUpper() == QLatin1Char('T') || V[0].toUpper() == QLatin1Char('Y'));
}
constexpr int32_t CrdtpCrossText = -37;
// The system I-beam cursor.
constexpr int crIBeam = -4;
constexpr int VK_CANCEL = 3, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_END = 35, VK_HOME = 36, VK_LEFT = 37,
              VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_EXECUTE = 43, VK_F2 = 113;
// Milliseconds per toggle, so a full blink takes 800.
constexpr int CaretInterval = 400;

// Whole millimetres: the integer part, plus one when the fraction is at least one half.
int RoundHalfUp(double V) { return int(std::floor(V + 0.5)); }
} // namespace

TdtpTextBaseShape::TdtpTextBaseShape() {
  SetInsertCursor(CrdtpCrossText);
  FFontOutlineWidth = -1; // so that the writer below applies the curbs
  SetFontOutlineWidth(0.15f);
  SetBHandleEdgeColor(FFontColor);
}

TdtpTextBaseShape::~TdtpTextBaseShape() {
  // A shape freed while edited (its document going) still closes its undo group.
  if (TdtpShapeDocument *d = std::exchange(FUndoDocument, nullptr)) d->EndUndo();
}

const TdtpTextSpan *TdtpTextBaseShape::GetSpans(int Index) const {
  return Index >= 0 && Index < int(FSpans.size()) ? &FSpans[size_t(Index)] : nullptr;
}

TdtpTextSpan *TdtpTextBaseShape::AddSpan() {
  // The pointer handed out is valid until the vector next grows, so fill a span before adding
  // another.
  FSpans.emplace_back();
  return &FSpans.back();
}

// ---- Property writers ---------------------------------------------------------------------

void TdtpTextBaseShape::SetText(const QString &Value) {
  // This exit also lets EditorChanged call here after a mere caret move without a relayout or an
  // undo record.
  if (Value == FText) return;
  RecordUndoText(ckProperty, kText, FText);
  FText = Value;
  if (FLineEdit) {
    // The editor takes the new text keeping its caret; it does not report back meanwhile.
    TdtpLineEdit::TChangeEvent hook = std::exchange(FLineEdit->OnChange, nullptr);
    const int caret = FLineEdit->Caret();
    FLineEdit->SetText(Value);
    FLineEdit->SetCaret(std::clamp(caret, 0, int(Value.size())));
    FLineEdit->OnChange = std::move(hook);
  }
  ShowPlaceHolder(FText.isEmpty());
  Relayout();
}

void TdtpTextBaseShape::SetFontName(const QString &Value) {
  if (Value == FFontName) return;
  RecordUndoText(ckProperty, kFontName, FFontName);
  FFontName = Value;
  Relayout();
}

void TdtpTextBaseShape::SetFontHeight(float Value) {
  if (Value == FFontHeight || !std::isfinite(Value)) return;
  RecordUndoFloat(ckProperty, kFontHeight, FFontHeight);
  FFontHeight = Value;
  Relayout();
}

void TdtpTextBaseShape::SetFontStyle(TFontStyles Value) {
  if (Value == FFontStyle) return;
  RecordUndoFontStyle(ckProperty, kFontStyle, FFontStyle);
  FFontStyle = Value;
  Relayout();
}

void TdtpTextBaseShape::SetFontBold(bool On) {
  SetFontStyle(On ? TFontStyles(FFontStyle | fsBold) : TFontStyles(FFontStyle & ~fsBold));
}

void TdtpTextBaseShape::SetFontColor(TColor Value) {
  if (Value == FFontColor) return;
  RecordUndoInteger(ckProperty, kFontColor, int32_t(FFontColor.Value));
  FFontColor = Value;
  Refresh();
  Changed();
}

void TdtpTextBaseShape::SetFontOutlineColor(TColor Value) {
  if (Value == FFontOutlineColor) return;
  RecordUndoInteger(ckProperty, kFontOutlineColor, int32_t(FFontOutlineColor.Value));
  FFontOutlineColor = Value;
  SetBHandleEdgeColor(FFontUseOutline ? FFontOutlineColor : FFontColor);
  Refresh();
  Changed();
}

void TdtpTextBaseShape::SetFontUseOutline(bool Value) {
  if (Value == FFontUseOutline) return;
  RecordUndoBoolean(ckProperty, kFontUseOutline, FFontUseOutline);
  FFontUseOutline = Value;
  SetBHandleEdgeColor(Value ? FFontOutlineColor : FFontColor);
  Refresh();
  Changed();
}

void TdtpTextBaseShape::SetFontOutlineWidth(float Value) {
  if (!std::isfinite(Value)) return;
  // Applied even for an unchanged width, so the margins are renewed in any case. Half the stroke
  // lies outside the outline: width 1 needs 0.5, while 0.15 needs 0.075 and is raised to 0.1.
  SetCurb(std::max(Value * 0.5f, 0.1f));
  if (Value == FFontOutlineWidth) return;
  // A negative width is the constructor's mark for not set yet; there is no old value to restore.
  if (FFontOutlineWidth >= 0) RecordUndoFloat(ckProperty, kFontOutlineWidth, FFontOutlineWidth);
  FFontOutlineWidth = Value;
  SetCurb(std::max(Value * 0.5f, 0.1f));
  Refresh();
  Changed();
}

void TdtpTextBaseShape::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  if (!Value && FWordWrap) return; // a wrapped text always sizes itself
  RecordUndoBoolean(ckProperty, kAutoSize, FAutoSize);
  FAutoSize = Value;
  Invalidate();
  // Switching off keeps the box at its present size; switching on has to fit it at once.
  if (Value) Relayout();
}

void TdtpTextBaseShape::SetAlignment(uint8_t Value) {
  if (Value == FAlignment) return;
  RecordUndoInteger(ckProperty, kAlignment, FAlignment);
  FAlignment = Value;
  // Alignment changes neither line breaks nor text size, so placing the lines again is enough.
  PlaceLines();
  InvalidateCaches();
}

void TdtpTextBaseShape::SetVertAlign(uint8_t Value) {
  if (Value == FVertAlign) return;
  RecordUndoInteger(ckProperty, kVertAlign, FVertAlign);
  FVertAlign = Value;
  PlaceLines();
  InvalidateCaches();
  Changed();
}

void TdtpTextBaseShape::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  RecordUndoBoolean(ckProperty, kWordWrap, FWordWrap);
  FWordWrap = Value;
  if (Value) {
    // The width now decides where lines break, so a resize must neither keep the ratio nor scale
    // the font, and the height has to follow the lines. Turning wrapping off later does not bring
    // these three settings back.
    SetPreserveAspect(false);
    FScaleFontOnResize = false;
    SetAutoSize(true);
  }
  Relayout();
  Changed();
}

void TdtpTextBaseShape::SetCharacterSpacing(float Value) {
  if (Value == FCharacterSpacing || !std::isfinite(Value)) return;
  RecordUndoFloat(ckProperty, kCharacterSpacing, FCharacterSpacing);
  FCharacterSpacing = Value;
  Relayout();
}

void TdtpTextBaseShape::SetWordSpacing(float Value) {
  if (Value == FWordSpacing || !std::isfinite(Value)) return;
  RecordUndoFloat(ckProperty, kWordSpacing, FWordSpacing);
  FWordSpacing = Value;
  Relayout();
}

void TdtpTextBaseShape::SetUseKerning(bool Value) {
  if (Value == FUseKerning) return;
  RecordUndoBoolean(ckProperty, kUseKerning, FUseKerning);
  FUseKerning = Value;
  Relayout();
}

void TdtpTextBaseShape::SetLineHeight(float Value) {
  if (!std::isfinite(Value)) return;
  FLineHeight = Value;
  Relayout();
}

// ---- Layout -------------------------------------------------------------------------------

float TdtpTextBaseShape::GetLineHeight() { return FFontHeight * FLineHeight; }

void TdtpTextBaseShape::Relayout() {
  // Comes first, while the box still has its old place, so that the area the text leaves is
  // repainted too.
  Invalidate();
  LayoutText();
  InvalidateCaches();
  Changed();
}

void TdtpTextBaseShape::BreakLines() {
  PrepareLayout();
  FSpans = BreakTextLines(FText, FMultiLine, FWordWrap, FDocWidth,
                          [this](int First, int Count, double &W, double &H) { MeasureText(First, Count, W, H); });
}

void TdtpTextBaseShape::GetTextExtent(double &Width, double &Height) {
  Width = Height = 0;
  if (FMultiLine) {
    // The widest line and the sum of pitches: widths 20, 35 and 10 at line height 5 give 35 x 15.
    for (const TdtpTextSpan &s : FSpans) Width = std::max(Width, double(s.Width));
    Height = double(FSpans.size()) * GetLineHeight();
    if (FLineHeight < 1) Height += 1 - FLineHeight;
  } else if (!FSpans.empty()) {
    Width = FSpans.front().Width;
    Height = GetLineHeight();
  }
}

void TdtpTextBaseShape::LayoutText() {
  // The order matters: the extent needs the new spans, and PlaceLines at the end needs the final
  // box.
  BreakLines();
  if (FAutoSize) {
    // Makes SetDocSize take its plain base path; otherwise SetBounds would lead back into this
    // method.
    FInAutoSize = true;
    TdtpShapeDocument *doc = Document();
    // The new box follows from a property change and is not to become an undo step of its own.
    if (doc) doc->SuspendUndo();
    try {
      double w, h;
      GetTextExtent(w, h);
      if (w == 0 && h == 0) MeasureText(0, 0, w, h);
      // A wrapped text keeps its width, because the breaks were computed from it; only the height
      // is fitted.
      if (FMultiLine && FWordWrap) w = FDocWidth;
      float left = FDocLeft, top = FDocTop;
      // The aligned edge stays put. With left 10, width 40 and a new width of 30, alignment 1
      // moves left to 20 (right edge still 50) and alignment 2 moves it to 15 (centre still 30).
      if (FAlignment == 1) left = FDocLeft + FDocWidth - float(w);
      else if (FAlignment == 2) left = FDocLeft + (FDocWidth - float(w)) * 0.5f;
      if (FVertAlign == 1) top = FDocTop + (FDocHeight - float(h)) * 0.5f;
      else if (FVertAlign == 2) top = FDocTop + FDocHeight - float(h);
      SetBounds(left, top, float(w), float(h));
    } catch (...) {
      if (doc) doc->ResumeUndo();
      FInAutoSize = false;
      throw;
    }
    if (doc) doc->ResumeUndo();
    FInAutoSize = false;
  }
  PlaceLines();
}

void TdtpTextBaseShape::PlaceLines() {
  for (TdtpTextSpan &s : FSpans) {
    if (FAlignment == 1) s.Left = FDocWidth - s.Width;
    else if (FAlignment == 2) s.Left = (FDocWidth - s.Width) * 0.5f;
    else s.Left = 0;
  }
  double w, h;
  GetTextExtent(w, h);
  double y = 0;
  // The whole block is shifted, not single lines: in a box 30 high, a block of two lines at pitch
  // 5 starts at 10, and the second line is at 15.
  if (FVertAlign == 1) y = (FDocHeight - h) * 0.5;
  else if (FVertAlign == 2) y = FDocHeight - h;
  const double pitch = GetLineHeight();
  for (TdtpTextSpan &s : FSpans) {
    s.Top = float(y);
    y += pitch;
  }
  // The tables hold Left and Top of the lines, so they are stale once lines move. Outside an edit
  // they are not kept up.
  if (FEditing) UpdateCharPositions();
}

void TdtpTextBaseShape::UpdateCharPositions() {
  // One entry more than there are characters: an index is a caret place, and the last one lies
  // behind the final character.
  CharPositions.assign(size_t(FText.size()) + 1, TFloatPoint{});
  // -1 marks an index that belongs to no line; MoveCaretPosition steps over these and
  // PaintSelection leaves them out.
  CharLines.assign(size_t(FText.size()) + 1, -1);
  if (FText.isEmpty() || !FDocument) return;
  TdtpPageDocument *page = FDocument->PageDocument();
  const double scale = page ? page->ScreenDpm() : 5.9055118;
  SelectMeasureFont(scale);
  for (size_t i = 0; i < FSpans.size(); ++i) {
    const TdtpTextSpan &line = FSpans[i];
    // Delivers X from the line's start; the loop below turns it into a place in the box.
    MeasureSpanChars(line, scale);
    const int first = std::max(line.CharPos - 1, 0);
    // The end is inclusive, for the caret behind the line's last character. Where the next line
    // begins at that same index, it is handled later and claims the entry.
    for (int p = first; p <= first + line.CharCount && p < int(CharPositions.size()); ++p) {
      CharPositions[size_t(p)].X += line.Left;
      CharPositions[size_t(p)].Y = line.Top;
      CharLines[size_t(p)] = int32_t(i);
    }
  }
}

void TdtpTextBaseShape::SetDocSize(float Width, float Height) {
  // The height is a divisor below, so a flat box goes straight to the base as well.
  if (FInAutoSize || FDocHeight == 0) {
    TdtpEffectShape::SetDocSize(Width, Height);
    return;
  }
  if (FScaleFontOnResize && FAutoSize) {
    // Font height 12 in a box going from 30 to 45 becomes 18. The relayout this triggers fits the
    // box to the text, so a single-line text is finished and the requested size is not applied on
    // top.
    SetFontHeight(FFontHeight * Height / FDocHeight);
    if (!FMultiLine) return;
  }
  TdtpEffectShape::SetDocSize(Width, Height);
  // A new width can change the breaks of a multi-line text; a single line just needs placing
  // again.
  if (FMultiLine) LayoutText();
  else PlaceLines();
}

void TdtpTextBaseShape::SetDocument(TdtpShapeDocument *Value) {
  TdtpEffectShape::SetDocument(Value);
  if (Value) FPaintEditBorder = Value->GetPaintEditBorder();
}

void TdtpTextBaseShape::SetPreserveAspect(bool Value) {
  // A wrapped text takes its height from its lines, so a fixed ratio could not hold.
  if (Value && FWordWrap) return;
  TdtpEffectShape::SetPreserveAspect(Value);
}

void TdtpTextBaseShape::SetSelected(bool Value) {
  // Remembered so that only the change from selected to unselected asks for removal, not a
  // repeated deselect.
  const bool was = FSelected;
  TdtpEffectShape::SetSelected(Value);
  // An empty text the user leaves is removed by its document (when AutoDeleteShape is set).
  if (was && !FSelected && FText.isEmpty() && FDocument && !FDocument->IsLoading())
    FDocument->PostRemoveShape(FShapeID);
}

TFloatPoint TdtpTextBaseShape::GetPasteOffset() const {
  // GetLineHeight is not const because a subclass may acquire its font in it. The copy lands one
  // line lower.
  return TFloatPoint{0, const_cast<TdtpTextBaseShape *>(this)->GetLineHeight()};
}

void TdtpTextBaseShape::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpEffectShape::SetPropertyByName(Name, Value);
  // These are the names the setters record under, so undo replays a value through the ordinary
  // setter, which records the reverse. A setter that records under a new name needs a branch here.
  if (SameName(Name, kFontOutlineWidth)) SetFontOutlineWidth(float(TextToFloat(Value)));
  else if (SameName(Name, kFontOutlineColor)) SetFontOutlineColor(TColor(uint32_t(TextToInt(Value))));
  else if (SameName(Name, kFontUseOutline)) SetFontUseOutline(PropertyBool(Value));
  else if (SameName(Name, kAutoSize)) SetAutoSize(PropertyBool(Value));
  else if (SameName(Name, kText)) SetText(Value);
  else if (SameName(Name, kFontName)) SetFontName(Value);
  else if (SameName(Name, kFontStyle)) SetFontStyle(TextToFontStyles(Value));
  else if (SameName(Name, kFontHeight)) SetFontHeight(float(TextToFloat(Value)));
  else if (SameName(Name, kFontColor)) SetFontColor(TColor(uint32_t(TextToInt(Value))));
  else if (SameName(Name, kAlignment)) SetAlignment(uint8_t(TextToInt(Value)));
  else if (SameName(Name, kVertAlign)) SetVertAlign(uint8_t(TextToInt(Value)));
  else if (SameName(Name, kWordWrap)) SetWordWrap(PropertyBool(Value));
  else if (SameName(Name, kWordSpacing)) SetWordSpacing(float(TextToFloat(Value)));
  else if (SameName(Name, kUseKerning)) SetUseKerning(PropertyBool(Value));
  else if (SameName(Name, kCharacterSpacing)) SetCharacterSpacing(float(TextToFloat(Value)));
}

// ---- XML ----------------------------------------------------------------------------------

void TdtpTextBaseShape::SaveToXml(TXmlNode *Node) {
  TdtpEffectShape::SaveToXml(Node);
  if (!Node) return;
  Node->WriteString(kText, FText);
  Node->WriteFloat(kFontHeight, FFontHeight);
  Node->WriteBool(kAutoSize, FAutoSize);
  Node->WriteInteger(kAlignment, FAlignment);
  Node->WriteBool(kWordWrap, FWordWrap);
  Node->WriteInteger(kVertAlign, FVertAlign);
  Node->WriteFloat(kFontOutlineWidth, FFontOutlineWidth);
  Node->WriteColor(kFontOutlineColor, FFontOutlineColor);
  Node->WriteBool(kFontUseOutline, FFontUseOutline);
  TXmlNode *font = Node->NodeNew(QStringLiteral("Font"));
  font->WriteString(QStringLiteral("Name"), FFontName);
  font->WriteColor(QStringLiteral("Color"), FFontColor);
  font->WriteBool(QStringLiteral("Bold"), FFontStyle & fsBold);
  font->WriteBool(QStringLiteral("Italic"), FFontStyle & fsItalic);
  font->WriteBool(QStringLiteral("Underline"), FFontStyle & fsUnderline);
  font->WriteBool(QStringLiteral("Strikeout"), FFontStyle & fsStrikeOut);
  Node->WriteFloat(kCharacterSpacing, FCharacterSpacing);
  Node->WriteFloat(kWordSpacing, FWordSpacing);
  Node->WriteBool(kUseKerning, FUseKerning);
  Node->WriteFloat(kLineHeight, FLineHeight);
  for (const TdtpTextSpan &s : FSpans) s.SaveToXml(*Node);
}

void TdtpTextBaseShape::LoadFromXml(TXmlNode *Node) {
  TdtpEffectShape::LoadFromXml(Node);
  if (!Node) return;
  // Most fields are written directly, which avoids an undo record and a relayout for each one; a
  // single Relayout at the end covers them.
  FText = Node->ReadString(kText);
  FFontHeight = float(Node->ReadFloat(kFontHeight, 0));
  FAutoSize = Node->ReadBool(kAutoSize, false);
  FAlignment = uint8_t(Node->ReadInteger(kAlignment, 0));
  FWordWrap = Node->ReadBool(kWordWrap, false);
  FVertAlign = uint8_t(Node->ReadInteger(kVertAlign, 0));
  // Uses the setter because the margins are derived from the width there.
  SetFontOutlineWidth(float(Node->ReadFloat(kFontOutlineWidth, 0)));
  FFontOutlineColor = Node->ReadColor(kFontOutlineColor, TColor(0));
  FFontUseOutline = Node->ReadBool(kFontUseOutline, false);
  FLineHeight = float(Node->ReadFloat(kLineHeight, 0));
  // An absent value reads as 0, which would put all lines on top of each other.
  if (FLineHeight == 0) FLineHeight = 1.0f;
  if (TXmlNode *font = Node->NodeByName(u"Font")) {
    FFontName = font->ReadString(u"Name");
    FFontColor = font->ReadColor(u"Color", TColor(0));
    FFontStyle = 0;
    if (font->ReadBool(u"Bold")) FFontStyle |= fsBold;
    if (font->ReadBool(u"Italic")) FFontStyle |= fsItalic;
    if (font->ReadBool(u"Underline")) FFontStyle |= fsUnderline;
    if (font->ReadBool(u"Strikeout")) FFontStyle |= fsStrikeOut;
  } else {
    FFontName = QStringLiteral("Arial");
    FFontColor = TColor(0);
    FFontStyle = 0;
  }
  FCharacterSpacing = float(Node->ReadFloat(kCharacterSpacing, 0));
  FWordSpacing = float(Node->ReadFloat(kWordSpacing, 0));
  FUseKerning = Node->ReadBool(kUseKerning, false);
  FSpans.clear();
  for (TXmlNode *span : Node->NodesByName(u"Span")) AddSpan()->LoadFromXml(*span);
  if (!FSpans.empty()) PlaceLines();
  else LayoutText();
  Relayout(); // stored spans never survive a load
}

// ---- In-place editing ---------------------------------------------------------------------

namespace {
TdtpEditDocument *EditDocumentOf(TdtpShapeDocument *Document) { return Document ? Document->EditDocument() : nullptr; }
} // namespace

void TdtpTextBaseShape::BeginEdit() {
  // Saved before the permission check, since ending with false restores this text; a refused edit
  // then changes nothing.
  FSavedText = FText;
  if (!FAllowEdit) {
    EndEditing(false);
    return;
  }
  // A second BeginEdit does not open a second group. The document is remembered so that the group
  // is closed on the one that opened it.
  if (!FUndoDocument && FDocument) {
    FDocument->BeginUndo();
    FUndoDocument = FDocument;
  }
  TdtpEditDocument *edit = EditDocumentOf(FDocument);
  if (edit) edit->SetAllowKeyInput(false);
  FEditing = true;
  UpdateCharPositions();
  // A QTimer needs a running application. It is also the context object of its own connection, so
  // deleting it stops the callbacks into this shape.
  if (!FCaretTimer && QCoreApplication::instance()) {
    FCaretTimer = std::make_unique<QTimer>();
    FCaretTimer->setInterval(CaretInterval);
    QObject::connect(FCaretTimer.get(), &QTimer::timeout, FCaretTimer.get(), [this] { CaretBlink(); });
    FCaretTimer->start();
  }
  FCaretVisible = false;
  if (!FLineEdit) {
    FLineEdit = std::make_unique<TdtpLineEdit>();
    // A single-line text keeps the editor's own stepping, where Up acts as Left and Down as Right.
    if (FMultiLine)
      FLineEdit->OnMovePosition = [this](TdtpLineEdit *, int Index, int Key) { return MoveCaretPosition(Index, Key); };
  }
  // Filled before OnChange is assigned, so that loading a new editor is not reported as a change
  // by the user.
  FLineEdit->SetText(FText);
  FLineEdit->OnChange = [this](TdtpLineEdit *) { EditorChanged(); };
  FLineEdit->SelectAll();
  FFirstClick = true;
  Invalidate();
  if (edit) edit->FocusControl();
}

void TdtpTextBaseShape::EditEnd(bool Accept) {
  // Runs while the undo group is still open, so that taking the text back belongs to the same
  // group as the typing.
  if (!Accept) SetText(FSavedText);
  FCaretTimer.reset();
  FLineEdit.reset();
  FEditing = false;
  FCaretVisible = false;
  FCaretIndex = -1;
  FSelStart = FSelLength = 0;
  if (TdtpEditDocument *edit = EditDocumentOf(FDocument)) edit->SetAllowKeyInput(true);
  Invalidate();
  // Last, after the state is reset. Clearing the pointer keeps the destructor from closing the
  // group again.
  if (TdtpShapeDocument *d = std::exchange(FUndoDocument, nullptr)) d->EndUndo();
}

void TdtpTextBaseShape::EndEditing(bool Accept) {
  // A running edit is ended through the edit document when there is one; otherwise the shape ends
  // it by itself.
  if (TdtpEditDocument *edit = EditDocumentOf(FDocument); edit && IsEditing())
    edit->EndShapeEdit(Accept);
  else
    EditEnd(Accept);
}

void TdtpTextBaseShape::KeyDown(int &Key, Qt::KeyboardModifiers Shift) {
  if (!FLineEdit) return;
  switch (Key) {
  case VK_CANCEL:
  // Ending the edit may destroy FLineEdit, so nothing after this may use it.
  case VK_ESCAPE: EndEditing(false); break;
  case VK_TAB:
  case VK_RETURN:
  case VK_EXECUTE:
  case VK_F2: EndEditing(true); break;
  default: EditorKeyDown(Key, Shift); break;
  }
}

void TdtpTextBaseShape::MemoKeyDown(int &Key, Qt::KeyboardModifiers Shift) {
  if (Key == VK_RETURN)
    EditorKeyDown(Key, Shift);
  else
    TdtpTextBaseShape::KeyDown(Key, Shift);
}

void TdtpTextBaseShape::EditorKeyDown(int &Key, Qt::KeyboardModifiers Shift) {
  if (FLineEdit) FLineEdit->KeyDown(Key, Shift);
}

void TdtpTextBaseShape::KeyPress(QChar &Key) {
  if (FLineEdit) FLineEdit->KeyPress(Key);
}

void TdtpTextBaseShape::KeyUp(int &Key, Qt::KeyboardModifiers Shift) {
  if (FLineEdit) FLineEdit->KeyUp(Key, Shift);
}

void TdtpTextBaseShape::DblClick(const TdtpMouseData &Mouse) {
  if (Mouse.Left && FLineEdit) FLineEdit->SelectAll();
}

namespace {
bool InBox(const TdtpTextBaseShape &Shape, TFloatPoint P) {
  return P.X >= 0 && P.Y >= 0 && P.X <= Shape.DocWidth() && P.Y <= Shape.DocHeight();
}
} // namespace

bool TdtpTextBaseShape::PtInShape(TPoint P) const {
  // The whole box counts as a hit while editing, so a click between or beside glyphs still places
  // the caret.
  if (FEditing) return InBox(*this, ScreenToShape(TFloatPoint{float(P.X), float(P.Y)}));
  return TdtpEffectShape::PtInShape(P);
}

void TdtpTextBaseShape::MouseDown(const TdtpMouseData &Mouse) {
  if (!FLineEdit) return;
  // A press outside the box accepts the edit.
  if (!InBox(*this, ScreenToShape(TFloatPoint{float(Mouse.X), float(Mouse.Y)}))) {
    EndEditing(true);
    return;
  }
  if (!Mouse.Left) return;
  // The hook is off during the steps below, so the shape does not see a cleared selection with the
  // old caret; EditorChanged then reports the result once.
  TdtpLineEdit::TChangeEvent hook = std::exchange(FLineEdit->OnChange, nullptr);
  FLineEdit->SetText(FText);
  FLineEdit->ClearSelection();
  // HitChar's -1 passes through min unchanged and leaves the caret where it is.
  const int caret = std::min(HitChar(TPoint{Mouse.X, Mouse.Y}), int(FLineEdit->Text().size()));
  if (caret != -1) FLineEdit->SetCaret(caret);
  FLineEdit->OnChange = std::move(hook);
  EditorChanged();
}

void TdtpTextBaseShape::MouseMove(const TdtpMouseData &Mouse) {
  if (!FLineEdit) return;
  const bool inside = InBox(*this, ScreenToShape(TFloatPoint{float(Mouse.X), float(Mouse.Y)}));
  if (TdtpPageDocument *page = FDocument ? FDocument->PageDocument() : nullptr)
    page->SetScreenCursor(inside ? crIBeam : 0);
  if (!Mouse.Left) return;
  // The first move with the button down after BeginEdit is dropped, so a button still held at that
  // point does not turn the initial full selection into a drag.
  if (FFirstClick) {
    FFirstClick = false;
    return;
  }
  const int target = HitChar(TPoint{Mouse.X, Mouse.Y});
  if (target < 0) return;
  // ExtendSelection neither validates nor reports, so both calls have to follow.
  FLineEdit->ExtendSelection(target);
  FLineEdit->Validate();
  FLineEdit->Changed();
}

void TdtpTextBaseShape::EditorChanged() {
  if (!FLineEdit) return;
  SetText(FLineEdit->Text());
  if (!FLineEdit) return; // the text's change handlers ended the edit
  // The shape's copies are what PaintHandles reads. Comparing first avoids a repaint and a change
  // notice when the selection is the same.
  if (FSelStart != FLineEdit->SelStart() || FSelLength != FLineEdit->SelLength()) {
    FSelStart = FLineEdit->SelStart();
    FSelLength = FLineEdit->SelLength();
    Invalidate();
    Changed();
  }
  if (FCaretIndex != FLineEdit->Caret()) {
    FCaretIndex = FLineEdit->Caret();
    Invalidate();
  }
  UpdateCharPositions();
}

int TdtpTextBaseShape::HitChar(TPoint ScreenPoint) {
  const TFloatPoint p = ScreenToShape(TFloatPoint{float(ScreenPoint.X), float(ScreenPoint.Y)});
  const float h = GetLineHeight();
  for (const TdtpTextSpan &line : FSpans) {
    // Picks the first line whose bottom lies below the point: a point above the text hits the
    // first line, one below the last line gives -1.
    if (!(line.Top + h > p.Y)) continue;
    const int first = std::max(line.CharPos - 1, 0), last = first + std::max(line.CharCount, 0);
    if (p.X > FDocWidth) return last;
    // Compared in whole units, so a near hit counts as equal.
    const int px = RoundHalfUp(p.X);
    int c = first;
    // Walks from the line's start towards the point. With positions 0, 4, 8 and 12, a point at 8
    // moves c from 0 to 1 to 2 and stops. Between two positions c would swing back and forth, so
    // the steps are limited to the number of characters.
    for (int n = 0; n < line.CharCount; ++n) {
      const int x = size_t(c) < CharPositions.size() ? RoundHalfUp(CharPositions[size_t(c)].X) : px;
      if (px < x) --c;
      else if (px > x) ++c;
      else break;
      if (c < first || c > last) break;
    }
    // A point left of the first character leaves c one below first; the clamp brings it back.
    return std::clamp(c, first, last);
  }
  return -1;
}

int TdtpTextBaseShape::NearestPositionInLine(int Line, int Reference) const {
  const TdtpTextSpan *line = GetSpans(Line);
  if (!line || Reference < 0 || size_t(Reference) >= CharPositions.size()) return -1;
  const float x = CharPositions[size_t(Reference)].X;
  int best = -1;
  float distance = 0;
  const int first = std::max(line->CharPos - 1, 0);
  for (int p = first; p <= first + line->CharCount && size_t(p) < CharPositions.size(); ++p) {
    const float d = std::fabs(CharPositions[size_t(p)].X - x);
    // Strictly smaller, so on a tie the earlier index wins. For x = 10 and positions 0, 7 and 14
    // the distances are 10, 3 and 4, and the second is taken.
    if (best < 0 || d < distance) {
      best = p;
      distance = d;
    }
  }
  return best;
}

int TdtpTextBaseShape::MoveCaretPosition(int Index, int Key) {
  const int length = int(FText.size());
  auto lineOf = [&](int I) { return I >= 0 && size_t(I) < CharLines.size() ? CharLines[size_t(I)] : -1; };
  switch (Key) {
  case VK_END:
  case VK_HOME: {
    const TdtpTextSpan *line = GetSpans(lineOf(Index));
    if (!line) return Index;
    // CharPos counts from 1 and caret indexes from 0: CharPos 6 with 4 characters gives Home 5 and
    // End 9.
    return Key == VK_HOME ? line->CharPos - 1 : line->CharPos - 1 + line->CharCount;
  }
  case VK_LEFT: {
    if (Index <= 1) return 0;
    // Skips indexes without a line. If lines cover 0..2 and 4..6, Left from 4 goes to 2, and Right
    // from 2 goes to 4.
    int i = Index - 1;
    while (i > 0 && lineOf(i) < 0) --i;
    return i;
  }
  case VK_RIGHT: {
    int i = std::min(Index + 1, length);
    while (i < length && lineOf(i) < 0) ++i;
    return i;
  }
  case VK_UP:
  case VK_DOWN: {
    const int line = lineOf(Index);
    if (line < 0) return Index;
    // Above the first or below the last line there is no target, and the caret stays.
    const int target = NearestPositionInLine(Key == VK_UP ? line - 1 : line + 1, Index);
    return target < 0 ? Index : target;
  }
  default: return Index;
  }
}

void TdtpTextBaseShape::CaretBlink() {
  FCaretVisible = !FCaretVisible;
  // The flag toggles even when no repaint is asked for; the next paint shows whatever state it has
  // then.
  if (FDocument && !FDocument->SilentUpdate()) FDocument->InvalidateScreenRect(CaretRect());
}

TRect TdtpTextBaseShape::CaretRect() {
  if (FCaretIndex < 0 || size_t(FCaretIndex) >= CharPositions.size()) return TRect{};
  const TFloatPoint c = CharPositions[size_t(FCaretIndex)];
  // The positions are measured unmirrored: in a mirrored box 40 wide, X 10 is shown at 30.
  const float x = FMirrored ? FDocWidth - c.X : c.X;
  const TFloatPoint a = ShapeToScreen(TFloatPoint{x, c.Y});
  const TFloatPoint b = ShapeToScreen(TFloatPoint{x, c.Y + GetLineHeight()});
  // Must cover all that DrawCaret paints with its 2 pixel pen, also when the shape is rotated,
  // hence min and max. An upright caret at x = 10.4 gives 8 to 14.
  return TRect{int(std::floor(std::min(a.X, b.X))) - 2, int(std::floor(std::min(a.Y, b.Y))) - 2,
               int(std::ceil(std::max(a.X, b.X))) + 3, int(std::ceil(std::max(a.Y, b.Y))) + 3};
}

void TdtpTextBaseShape::DrawCaret(QPainter &Canvas) {
  if (FCaretIndex < 0 || size_t(FCaretIndex) >= CharPositions.size()) return;
  const TFloatPoint c = CharPositions[size_t(FCaretIndex)];
  const float x = FMirrored ? FDocWidth - c.X : c.X;
  const TFloatPoint a = ShapeToScreen(TFloatPoint{x, c.Y});
  const TFloatPoint b = ShapeToScreen(TFloatPoint{x, c.Y + GetLineHeight()});
  Canvas.save();
  // Combines the inverted pen with the background, so the caret stands out on light and dark: dark
  // blue on white, pale yellow on black.
  Canvas.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  Canvas.setPen(QPen(QColor(0, 0, 0x80), 2));
  Canvas.drawLine(QPointF(a.X, a.Y), QPointF(b.X, b.Y));
  Canvas.restore();
}

void TdtpTextBaseShape::PaintSelection(QPainter &Canvas, int Start, int End) {
  const int n = int(std::min(CharPositions.size(), CharLines.size()));
  const float h = GetLineHeight();
  auto hatch = [&](int B, int A) {
    float x0 = CharPositions[size_t(B)].X, x1 = CharPositions[size_t(A)].X;
    const float y = CharPositions[size_t(B)].Y;
    if (FMirrored) {
      x0 = FDocWidth - x0;
      x1 = FDocWidth - x1;
    }
    QPolygonF polygon;
    for (TFloatPoint p : {TFloatPoint{x0, y}, TFloatPoint{x1, y}, TFloatPoint{x1, y + h}, TFloatPoint{x0, y + h}}) {
      const TFloatPoint s = ShapeToScreen(p);
      polygon << QPointF(s.X, s.Y);
    }
    Canvas.drawPolygon(polygon);
  };
  Canvas.save();
  Canvas.setPen(Qt::NoPen);
  Canvas.setBrush(QBrush(Qt::gray, Qt::DiagCrossPattern));
  // Cuts the selection into runs of equal line. With lines over 0..2 and 4..6, a selection from 1
  // to 6 gives the runs 1..2, 3 and 4..6; the middle one has no line and is not drawn.
  for (int i = std::max(Start, 0); i < End && i < n;) {
    const int b = i, line = CharLines[size_t(b)];
    int a = b;
    while (a + 1 <= End && a + 1 < n && CharLines[size_t(a + 1)] == line) ++a;
    if (line >= 0 && !(a > 0 && FText[a - 1].unicode() == 13)) hatch(b, a);
    i = a + 1;
  }
  Canvas.restore();
}

void TdtpTextBaseShape::RaiseCurbsForFrame() {
  // The frame runs 1 mm outside the box: margins of 2 mm keep it in the repainted area.
  if (FStoredCurbLeft < 2 || FStoredCurbTop < 2 || FStoredCurbRight < 2 || FStoredCurbBottom < 2)
    SetCurbs(std::max(FStoredCurbLeft, 2.0f), std::max(FStoredCurbTop, 2.0f), std::max(FStoredCurbRight, 2.0f),
             std::max(FStoredCurbBottom, 2.0f));
}

void TdtpTextBaseShape::EnsureBorderPainter() {
  if (!FBorderPainter) {
    FBorderPainter = std::make_unique<TdtpBorderPainter>();
    RaiseCurbsForFrame();
    // Follows the raised margins, so that the repainted area takes in the frame.
    if (FDocument) FDocument->InvalidateShape(this);
    FBorderPainter->SetTextShape(this);
  }
  // Repeated on each call, as the box may have changed since the last paint.
  FBorderPainter->Layout();
}

void TdtpTextBaseShape::SetPaintEditBorder(bool Value) {
  if (Value == FPaintEditBorder) return;
  FPaintEditBorder = Value;
  if (!FBorderPainter) return;
  if (!Value) {
    // Exactly 2 on all four sides is read as raised for the frame; other margins are kept.
    if (FStoredCurbLeft == 2 && FStoredCurbTop == 2 && FStoredCurbRight == 2 && FStoredCurbBottom == 2) SetCurb(0);
  } else {
    // As when the painter is made.
    RaiseCurbsForFrame();
  }
}

void TdtpTextBaseShape::PaintHandles(QPainter &Canvas) {
  if (!FEditing) {
    TdtpEffectShape::PaintHandles(Canvas);
    return;
  }
  if (FPaintEditBorder) {
    EnsureBorderPainter();
    FBorderPainter->Paint(Canvas);
  }
  // SetText called from outside the editor does not update the selection copies, so after a
  // shorter text they can reach past its end until the next EditorChanged.
  if (FSelStart >= 0 && FSelStart < FText.size() && FSelLength > 0 && FSelStart + FSelLength <= FText.size())
    PaintSelection(Canvas, FSelStart, FSelStart + FSelLength);
  if (FCaretVisible) DrawCaret(Canvas);
}

void RegisterTextBaseShapeClasses() { ShapeRegistryAdd(TdtpTextBaseShape::StaticClass()); }
