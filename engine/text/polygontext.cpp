/*
 * Measures and paints text from glyph outlines, with a font counted by the document's font
 * manager. Relayout acquires the font, or HasFont does so on first need, and it is given back when
 * the shape is removed or changes its document, so acquiring and releasing must stay paired.
 * Measuring, character positions and painting each build a renderer and pass it through
 * SetupFontRenderer, so a new setting belongs there or layout and pixels drift apart.
 */
#include "engine/text/polygontext.h"

#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/shapedocument.h"
#include "engine/text/textshape.h"

ORV_DEFINE_SHAPE_CLASS(TdtpPolygonText, TdtpTextBaseShape)
ORV_DEFINE_SHAPE_CLASS(TdtpPolygonMemo, TdtpPolygonText)

void TdtpPolygonText::SetupFontRenderer(TdtpFontRenderer &Renderer) {
  Renderer.Size = FFontHeight;
  Renderer.TightEnds = true;
  Renderer.CharacterSpacing = FCharacterSpacing;
  Renderer.WordSpacing = FWordSpacing;
  Renderer.UseKerning = FUseKerning;
}

void TdtpPolygonText::UpdateFont() {
  TdtpShapeDocument *doc = Document();
  TdtpFontManager *fonts = doc ? doc->GetFontManager() : nullptr;
  if (!fonts) return;
  FFont = fonts->AcquireFont(FFontName, FFontStyle, FFont);
}

bool TdtpPolygonText::HasFont() {
  if (!FFont) UpdateFont();
  return FFont != nullptr;
}

void TdtpPolygonText::Loaded() {
  TdtpTextBaseShape::Loaded();
  UpdateFont();
}

void TdtpPolygonText::Removing() {
  TdtpTextBaseShape::Removing();
  TdtpShapeDocument *doc = Document();
  if (TdtpFontManager *fonts = doc ? doc->GetFontManager() : nullptr) {
    // The font held, which may differ from the one named when acquiring that one failed.
    if (FFont) fonts->ReleaseFont(FFont->FName, FFont->FStyle);
    // Forget the font: a shape put back later (undo) acquires it afresh, so the count
    // stays right and a purged font is never used.
    FFont = nullptr;
  }
}

void TdtpPolygonText::SetDocument(TdtpShapeDocument *Value) {
  // A font belongs to the manager of the document it came from: give it back there.
  if (Value != Document() && FFont) {
    // The release comes before the base call because Document() must still give the old owner.
    TdtpShapeDocument *old = Document();
    if (TdtpFontManager *fonts = old ? old->GetFontManager() : nullptr) fonts->ReleaseFont(FFont->FName, FFont->FStyle);
    FFont = nullptr;
  }
  TdtpTextBaseShape::SetDocument(Value);
  if (Value) Relayout();
}

void TdtpPolygonText::Relayout() {
  UpdateFont();
  TdtpTextBaseShape::Relayout();
}

float TdtpPolygonText::GetLineHeight() {
  if (!HasFont()) return 0;
  return float(FFont->GetLineSpacing(FFontHeight)) * FLineHeight;
}

void TdtpPolygonText::MeasureText(int First, int Count, double &Width, double &Height) {
  Width = Height = 0;
  if (!HasFont()) return;
  TdtpFontRenderer renderer(FFont);
  SetupFontRenderer(renderer);
  double wWidth, wHeight;
  renderer.MeasureText(QStringLiteral("W"), wWidth, wHeight);
  // First counts from 1: First 3 with Count 4 reads mid(2, 4). LayoutText passes 0 for an empty
  // text, which measures an empty string.
  renderer.MeasureText(First >= 1 ? FText.mid(First - 1, Count) : QString(), Width, Height);
  // An empty text takes the width of a W, so its box never collapses to nothing.
  if (!(Width > 0)) Width = wWidth;
}

void TdtpPolygonText::MeasureSpanChars(const TdtpTextSpan &Span, double Scale) {
  (void)Scale;
  if (!HasFont()) return;
  TdtpFontRenderer renderer(FFont);
  SetupFontRenderer(renderer);
  std::vector<TFloatPoint> positions;
  renderer.GetCharPositions(Span.GetText(FText), positions);
  for (size_t i = 0; i < positions.size(); ++i) {
    // CharPos counts from 1, so a span at CharPos 6 fills from index 5. X is relative to the
    // line's start here; UpdateCharPositions adds Left.
    const size_t at = size_t(Span.CharPos - 1) + i;
    if (at < CharPositions.size()) CharPositions[at].X = positions[i].X;
  }
}

void TdtpPolygonText::Paint(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  if (!HasFont()) return;
  // The polygon is a member and RenderText appends to it; without this, glyphs of earlier paints
  // would pile up.
  FGlyphPolygon.Clear();
  TdtpFontRenderer renderer(FFont);
  SetupFontRenderer(renderer);
  const TdtpTransform &t = RenderTransform();
  const double k = t.Matrix.A;
  const double ascent = renderer.GetAscent();
  for (const TdtpTextSpan &span : FSpans) {
    // The baseline is found in shape units before the transform: Top 10 with ascent 4 gives 14.
    const TFloatPoint b = t.Transform(TFloatPoint{span.Left, float(span.Top + ascent)});
    renderer.RenderText(span.GetText(FText), FGlyphPolygon, b.X, b.Y, k);
  }
  FGlyphPolygon.SetFillMode(1);
  FGlyphPolygon.Draw(Bitmap, WinColorToColor32(FFontOutlineColor), WinColorToColor32(FFontColor),
                     float(FFontOutlineWidth * k), FFontUseOutline, true, true);
}

TdtpPolygonMemo::TdtpPolygonMemo() {
  FWordWrap = false;
  FMultiLine = true;
  FScaleFontOnResize = false;
  SetForceCached(false);
}

float TdtpPolygonMemo::GetLineHeight() {
  if (!HasFont()) return FLineHeight;
  const float spacing = float(FFont->GetLineSpacing(FFontHeight));
  // The factor applies from two lines on. With spacing 5 and factor 1.4, one line is 5 high and
  // two lines take 7 each.
  return FSpans.size() < 2 ? spacing : spacing * FLineHeight;
}

void RegisterTextShapeClasses() {
  RegisterTextBaseShapeClasses();
  ShapeRegistryAdd(TdtpPolygonText::StaticClass());
  ShapeRegistryAdd(TdtpPolygonMemo::StaticClass());
  RegisterSystemTextShapeClasses();
}
