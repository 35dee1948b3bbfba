#pragma once
// Turns strings into outline polygons, widths and caret positions with the glyphs of one font.

#include "engine/pixels/polygon32ex.h"
#include "engine/text/dtpfont.h"

#include <QString>
#include <memory>
#include <vector>

// One rendered glyph: pen and ink-right x in 16.16 output units, and its polylines in the
// output polygon (underline and strike-out bars included).
struct TdtpGlyphPlacement {
  int32_t PenX = 0;
  int32_t InkRightX = 0;
  int32_t FirstPolyline = 0;
  int32_t PolylineCount = 0;
};

using TdtpGlyphPlacementList = std::vector<TdtpGlyphPlacement>;

class TdtpFontRenderer {
public:
  explicit TdtpFontRenderer(TdtpFont *Font) : FFont(Font) {}

  double GetAscent() const;
  double GetLineSpacing() const;
  // Width and height of Text in Size units, measured without shaping.
  void MeasureText(const QString &Text, double &Width, double &Height);
  // The x of every caret position 0 .. length into Positions (resized to length + 1; y left alone).
  void GetCharPositions(const QString &Text, std::vector<TFloatPoint> &Positions);
  // Appends the outlines of the shaped text to Polygon in 16.16 output units, the pen
  // starting at (X, Y) on the baseline; one output unit is 1 / Scale of a Size unit.
  void RenderText(const QString &Text, TPolygon32Ex &Polygon, double X, double Y, double Scale);

  TdtpFont *Font() const { return FFont; }

  bool UseKerning = false; // kept for the text shapes; not read here
  bool TightEnds = false;
  double CharacterSpacing = 0; // in em
  double Size = 0;
  double EdgeStep = 0; // in Size units; 0 keeps outline edges as they are
  TdtpGlyphPlacementList *Placements = nullptr;
  double WordSpacing = 0; // kept for the text shapes; not read here

private:
  TdtpFont *FFont;
};

// Gives Arabic letters their joined presentation forms (with the lam-alef ligatures) and
// puts the text into display order.
QString ShapeArabicText(const QString &Text);
// The joining step alone, in logical order.
QString ShapeArabicForms(const QString &Text);
// Bidirectional reordering of one left-to-right paragraph into display order.
QString ReorderForDisplay(const QString &Text);
