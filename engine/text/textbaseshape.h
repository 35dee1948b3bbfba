#pragma once
// The base of every text shape: the text and its font properties, the laid-out lines,
// alignment, auto size and the text's XML. Subclasses measure and draw.

#include "engine/shapes/effectshape.h"
#include "engine/shapes/shapevalues.h"
#include "engine/text/textlayout.h"

#include <memory>
#include <vector>

class QTimer;
class TdtpBorderPainter;
class TdtpLineEdit;

class TdtpTextBaseShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TdtpTextBaseShape)
public:
  TdtpTextBaseShape();
  ~TdtpTextBaseShape() override;

  // The laid-out lines; GetSpans is nil outside 0..count-1.
  int SpanCount() const { return int(FSpans.size()); }
  const TdtpTextSpan *GetSpans(int Index) const;
  TdtpTextSpan *AddSpan();

  const QString &Text() const { return FText; }
  virtual void SetText(const QString &Value);
  virtual QString GetFontName() const { return FFontName; }
  virtual void SetFontName(const QString &Value);
  virtual float GetFontHeight() const { return FFontHeight; }
  virtual void SetFontHeight(float Value);
  virtual TFontStyles GetFontStyle() const { return FFontStyle; }
  virtual void SetFontStyle(TFontStyles Value);
  virtual TColor GetFontColor() const { return FFontColor; }
  virtual void SetFontColor(TColor Value);
  TColor FontOutlineColor() const { return FFontOutlineColor; }
  void SetFontOutlineColor(TColor Value);
  float FontOutlineWidth() const { return FFontOutlineWidth; }
  void SetFontOutlineWidth(float Value);
  bool FontUseOutline() const { return FFontUseOutline; }
  void SetFontUseOutline(bool Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  uint8_t Alignment() const { return FAlignment; }
  void SetAlignment(uint8_t Value);
  uint8_t VertAlign() const { return FVertAlign; }
  void SetVertAlign(uint8_t Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  float CharacterSpacing() const { return FCharacterSpacing; }
  void SetCharacterSpacing(float Value);
  float WordSpacing() const { return FWordSpacing; }
  void SetWordSpacing(float Value);
  bool UseKerning() const { return FUseKerning; }
  void SetUseKerning(bool Value);
  float LineHeight() const { return FLineHeight; }
  virtual void SetLineHeight(float Value);
  bool MultiLine() const { return FMultiLine; }
  bool ScaleFontOnResize() const { return FScaleFontOnResize; }
  bool PaintEditBorder() const { return FPaintEditBorder; }
  // Font size in points (FontHeight x 72 / 25.4).
  float FontSize() const { return FFontHeight * 72.0f / 25.4f; }
  void SetFontSize(float Points) { SetFontHeight(Points * 25.4f / 72.0f); }
  void SetFontBold(bool On);

  // Line pitch in mm.
  virtual float GetLineHeight();
  // Extent in mm of Count characters of Text from the 1-based First; the subclasses measure,
  // the base gives nothing.
  virtual void MeasureText(int First, int Count, double &Width, double &Height) {
    (void)First, (void)Count;
    Width = Height = 0;
  }
  // Invalidate, LayoutText, InvalidateCaches, Changed.
  virtual void Relayout();
  // The extent of the laid-out text.
  void GetTextExtent(double &Width, double &Height);
  void LayoutText();
  void PlaceLines();
  void BreakLines();

  // The caret point (shape mm) of every caret index 0 .. length, and the line it lies in
  // (-1 for none, as between CR and LF). Rebuilt while the shape is edited.
  std::vector<TFloatPoint> CharPositions;
  std::vector<int32_t> CharLines;
  virtual void UpdateCharPositions();

  // ---- In-place editing ---------------------------------------------------------------
  // Saves the text and opens the undo group of the whole editing session (closed by
  // EditEnd); a shape that does not allow editing ends the edit at once, discarding.
  void BeginEdit() override;
  // Not accepted: the saved text comes back. Frees the editor and the caret timer and
  // closes the session's undo group.
  void EditEnd(bool Accept) override;
  // 3 and Esc discard the edit; Tab, Enter, 43 and F2 keep it; other keys edit.
  void KeyDown(int &Key, Qt::KeyboardModifiers Shift) override;
  void KeyPress(QChar &Key) override;
  void KeyUp(int &Key, Qt::KeyboardModifiers Shift) override;
  // Left double click: everything is selected.
  void DblClick(const TdtpMouseData &Mouse) override;
  // Outside the box the edit ends and is kept; inside, the left button sets the caret.
  void MouseDown(const TdtpMouseData &Mouse) override;
  // The I-beam over the box; with the left button held the selection follows the pointer.
  void MouseMove(const TdtpMouseData &Mouse) override;
  // While edited: the edit frame, the selection hatch and the caret instead of the handles.
  void PaintHandles(QPainter &Canvas) override;
  // While edited the whole box takes the pointer, so clicks between the glyphs stay here.
  bool PtInShape(TPoint P) const override;

  // Nil while the shape is not edited.
  TdtpLineEdit *LineEdit() const { return FLineEdit.get(); }
  int CaretIndex() const { return FCaretIndex; }
  int SelStart() const { return FSelStart; }
  int SelLength() const { return FSelLength; }
  bool CaretVisible() const { return FCaretVisible; }
  TdtpBorderPainter *BorderPainter() const { return FBorderPainter.get(); }
  void SetPaintEditBorder(bool Value);
  // The caret index under a point of the document control, clamped into the line hit; -1
  // below the last line.
  int HitChar(TPoint ScreenPoint);
  // Caret movement of multi-line texts: End and Home within the line, Left and Right over
  // the positions between lines, Up and Down to the nearest x in the line above or below.
  int MoveCaretPosition(int Index, int Key);
  // The position of Line nearest in x to the caret index Reference; -1 for a missing line.
  int NearestPositionInLine(int Line, int Reference) const;
  // Toggles the caret and repaints it (the 400 ms timer calls it).
  void CaretBlink();

  void SetDocSize(float Width, float Height) override;
  void SetDocument(TdtpShapeDocument *Value) override;
  void SetPreserveAspect(bool Value) override;
  void SetSelected(bool Value) override;
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  TFloatPoint GetPasteOffset() const override;
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;

protected:
  // The line editor's KeyDown while the shape is edited.
  void EditorKeyDown(int &Key, Qt::KeyboardModifiers Shift);
  // The keys of the memo classes: as KeyDown, but Enter goes to the editor (a line break).
  void MemoKeyDown(int &Key, Qt::KeyboardModifiers Shift);
  // Ends the edit through the document (or directly without an editing document).
  void EndEditing(bool Accept);
  // The editor changed: the text and the caret and selection follow it.
  void EditorChanged();
  void EnsureBorderPainter();
  void RaiseCurbsForFrame();
  void PaintSelection(QPainter &Canvas, int Start, int End);
  void DrawCaret(QPainter &Canvas);
  // The screen rectangle of the caret.
  TRect CaretRect();

  virtual void PrepareLayout() {}
  virtual void SelectMeasureFont(double Scale) { (void)Scale; }
  virtual void MeasureSpanChars(const TdtpTextSpan &Span, double Scale) {
    (void)Span;
    (void)Scale;
  }

  std::vector<TdtpTextSpan> FSpans;
  bool FAutoSize = true;
  bool FInAutoSize = false;
  QString FFontName = QStringLiteral("Arial");
  float FFontHeight = 12;
  TFontStyles FFontStyle = 0;
  TColor FFontColor = TColor(0);
  TColor FFontOutlineColor = TColor(255);
  float FFontOutlineWidth = 0.15f;
  QString FText;
  uint8_t FAlignment = 0;
  uint8_t FVertAlign = 0;
  bool FUseKerning = false;
  float FWordSpacing = 0;
  float FCharacterSpacing = 0;
  bool FFontUseOutline = false;
  bool FScaleFontOnResize = true;
  bool FMultiLine = false;
  bool FWordWrap = false;
  float FLineHeight = 1.0f;
  bool FPaintEditBorder = true;
  bool FEditing = false;

  // Editing state.
  bool FCaretVisible = false;
  int FCaretIndex = -1;
  std::unique_ptr<QTimer> FCaretTimer;
  std::unique_ptr<TdtpLineEdit> FLineEdit;
  QString FSavedText;
  int FSelStart = 0;
  int FSelLength = 0;
  bool FFirstClick = false;
  std::unique_ptr<TdtpBorderPainter> FBorderPainter;
  // The document whose undo group BeginEdit opened; nil when none is open.
  TdtpShapeDocument *FUndoDocument = nullptr;
};

void RegisterTextBaseShapeClasses();
