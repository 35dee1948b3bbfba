#pragma once
// Text shapes drawn from glyph outlines of the document's font store: the single-line
// TdtpPolygonText and the multi-line TdtpPolygonMemo. Measuring and painting use the same
// renderer, so layout, painting and caret positions agree at every zoom.

#include "engine/text/dtpfont.h"
#include "engine/text/fontrenderer.h"
#include "engine/text/textbaseshape.h"

class TdtpPolygonText : public TdtpTextBaseShape {
  ORV_SHAPE_CLASS(TdtpPolygonText)
public:
  TdtpPolygonText() = default;

  // Size (FontHeight in mm), TightEnds, CharacterSpacing, WordSpacing and UseKerning.
  virtual void SetupFontRenderer(TdtpFontRenderer &Renderer);
  // The font of (FontName, FontStyle) acquired from the document's font manager; nothing
  // changes without a document.
  void UpdateFont();
  // UpdateFont when there is no font yet; true when there is one then.
  bool HasFont();
  TdtpFont *Font() const { return FFont; }
  const TPolygon32Ex &GlyphPolygon() const { return FGlyphPolygon; }

  void Loaded() override;
  void Removing() override;
  void SetDocument(TdtpShapeDocument *Value) override;
  void Relayout() override;
  float GetLineHeight() override;
  void MeasureText(int First, int Count, double &Width, double &Height) override;
  void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) override;

protected:
  void MeasureSpanChars(const TdtpTextSpan &Span, double Scale) override;

  TdtpFont *FFont = nullptr; // counted in the document's font manager
  TPolygon32Ex FGlyphPolygon;
};

class TdtpPolygonMemo : public TdtpPolygonText {
  ORV_SHAPE_CLASS(TdtpPolygonMemo)
public:
  TdtpPolygonMemo();
  float GetLineHeight() override;
  // Enter stays with the editor (a line break); Tab, 43 and F2 keep the edit, 3 and Esc
  // discard it.
  void KeyDown(int &Key, Qt::KeyboardModifiers Shift) override { MemoKeyDown(Key, Shift); }
};

// Registers the text base, the outline text and the system-font text classes.
void RegisterTextShapeClasses();
