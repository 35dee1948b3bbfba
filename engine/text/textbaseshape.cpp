#include "engine/text/textbaseshape.h"

#include "engine/shapes/shapedocument.h"
#include "platform/xml/xmlnode.h"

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
} // namespace

TdtpTextBaseShape::TdtpTextBaseShape() {
  SetInsertCursor(CrdtpCrossText);
  FFontOutlineWidth = -1; // so that the writer below applies the curbs
  SetFontOutlineWidth(0.15f);
  SetBHandleEdgeColor(FFontColor);
}

const TdtpTextSpan *TdtpTextBaseShape::GetSpans(int Index) const {
  return Index >= 0 && Index < int(FSpans.size()) ? &FSpans[size_t(Index)] : nullptr;
}

TdtpTextSpan *TdtpTextBaseShape::AddSpan() {
  FSpans.emplace_back();
  return &FSpans.back();
}

// ---- Property writers ---------------------------------------------------------------------

void TdtpTextBaseShape::SetText(const QString &Value) {
  if (Value == FText) return;
  RecordUndoText(ckProperty, kText, FText);
  FText = Value;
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
  SetCurb(std::max(Value * 0.5f, 0.1f));
  if (Value == FFontOutlineWidth) return;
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
  if (Value) Relayout();
}

void TdtpTextBaseShape::SetAlignment(uint8_t Value) {
  if (Value == FAlignment) return;
  RecordUndoInteger(ckProperty, kAlignment, FAlignment);
  FAlignment = Value;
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
    for (const TdtpTextSpan &s : FSpans) Width = std::max(Width, double(s.Width));
    Height = double(FSpans.size()) * GetLineHeight();
    if (FLineHeight < 1) Height += 1 - FLineHeight;
  } else if (!FSpans.empty()) {
    Width = FSpans.front().Width;
    Height = GetLineHeight();
  }
}

void TdtpTextBaseShape::LayoutText() {
  BreakLines();
  if (FAutoSize) {
    FInAutoSize = true;
    TdtpShapeDocument *doc = Document();
    if (doc) doc->SuspendUndo();
    try {
      double w, h;
      GetTextExtent(w, h);
      if (w == 0 && h == 0) MeasureText(0, 0, w, h);
      if (FMultiLine && FWordWrap) w = FDocWidth;
      float left = FDocLeft, top = FDocTop;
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
  if (FVertAlign == 1) y = (FDocHeight - h) * 0.5;
  else if (FVertAlign == 2) y = FDocHeight - h;
  const double pitch = GetLineHeight();
  for (TdtpTextSpan &s : FSpans) {
    s.Top = float(y);
    y += pitch;
  }
  if (FEditing) UpdateCharPositions();
}

void TdtpTextBaseShape::UpdateCharPositions() {
  CharPositions.assign(size_t(FText.size()) + 1, TFloatPoint{});
  for (const TdtpTextSpan &s : FSpans) MeasureSpanChars(s, 1);
}

void TdtpTextBaseShape::SetDocSize(float Width, float Height) {
  if (FInAutoSize || FDocHeight == 0) {
    TdtpEffectShape::SetDocSize(Width, Height);
    return;
  }
  if (FScaleFontOnResize && FAutoSize) {
    SetFontHeight(FFontHeight * Height / FDocHeight);
    if (!FMultiLine) return;
  }
  TdtpEffectShape::SetDocSize(Width, Height);
  if (FMultiLine) LayoutText();
  else PlaceLines();
}

void TdtpTextBaseShape::SetDocument(TdtpShapeDocument *Value) {
  TdtpEffectShape::SetDocument(Value);
  if (Value) FPaintEditBorder = Value->GetPaintEditBorder();
}

void TdtpTextBaseShape::SetPreserveAspect(bool Value) {
  if (Value && FWordWrap) return;
  TdtpEffectShape::SetPreserveAspect(Value);
}

void TdtpTextBaseShape::SetSelected(bool Value) { TdtpEffectShape::SetSelected(Value); }

TFloatPoint TdtpTextBaseShape::GetPasteOffset() const {
  return TFloatPoint{0, const_cast<TdtpTextBaseShape *>(this)->GetLineHeight()};
}

void TdtpTextBaseShape::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpEffectShape::SetPropertyByName(Name, Value);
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
  FText = Node->ReadString(kText);
  FFontHeight = float(Node->ReadFloat(kFontHeight, 0));
  FAutoSize = Node->ReadBool(kAutoSize, false);
  FAlignment = uint8_t(Node->ReadInteger(kAlignment, 0));
  FWordWrap = Node->ReadBool(kWordWrap, false);
  FVertAlign = uint8_t(Node->ReadInteger(kVertAlign, 0));
  SetFontOutlineWidth(float(Node->ReadFloat(kFontOutlineWidth, 0)));
  FFontOutlineColor = Node->ReadColor(kFontOutlineColor, TColor(0));
  FFontUseOutline = Node->ReadBool(kFontUseOutline, false);
  FLineHeight = float(Node->ReadFloat(kLineHeight, 0));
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

void RegisterTextBaseShapeClasses() { ShapeRegistryAdd(TdtpTextBaseShape::StaticClass()); }
