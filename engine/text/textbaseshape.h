#pragma once
// The base of every text shape: the text and its font properties, the laid-out lines,
// alignment, auto size and the text's XML. Subclasses measure and draw.

#include "engine/shapes/effectshape.h"
#include "engine/shapes/shapevalues.h"
#include "engine/text/textlayout.h"

#include <vector>

class TdtpTextBaseShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TdtpTextBaseShape)
public:
  TdtpTextBaseShape();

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

  // Caret x offsets of every character position, filled per line by MeasureSpanChars.
  std::vector<TFloatPoint> CharPositions;
  virtual void UpdateCharPositions();

  void SetDocSize(float Width, float Height) override;
  void SetDocument(TdtpShapeDocument *Value) override;
  void SetPreserveAspect(bool Value) override;
  void SetSelected(bool Value) override;
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  TFloatPoint GetPasteOffset() const override;
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;

protected:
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
};

void RegisterTextBaseShapeClasses();
