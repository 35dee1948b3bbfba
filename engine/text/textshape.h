#pragma once
// Text shapes measured with a system font: the single-line TdtpTextShape and the multi-line
// TdtpMemoShape, whose lines are also kept as a list of strings. Fonts are the installed
// ones (not the document's font store), taken at whole pixel heights as a raster canvas
// would; the shape paints through its cache and colours white coverage with FontColor.

#include "engine/text/dtpfont.h"
#include "engine/text/textbaseshape.h"

#include <QStringList>

// A font selected at a pixel height, and the pixel extents of texts in it. A negative
// height is the character height (the em), a positive one the cell height (ascent plus
// descent), as raster fonts are asked for.
class TdtpSystemFontCanvas {
public:
  // The fonts come from Fonts, which outlives the canvas.
  explicit TdtpSystemFontCanvas(TdtpFontManager &Fonts) : FFonts(Fonts) {}

  // An empty name selects "Arial" (its substitute on this machine).
  void SetFont(const QString &Name, TFontStyles Style, int Height);
  int FontHeight() const { return FHeight; }
  void SetFontHeight(int Height) { FHeight = Height; }
  // The font's em in pixels at the current height; 0 without a usable font.
  double EmPixels() const;
  // Whole-pixel width (advances) and height (ascent plus descent) of Text; 0, 0 without a
  // usable font.
  void TextExtent(const QString &Text, int &Width, int &Height) const;
  // Pixel x of each caret position 0 .. length of Text (advances, not rounded).
  std::vector<double> CaretOffsets(const QString &Text) const;
  // Appends the outlines of Text, the pen starting at (X, Y) on the baseline, in pixels.
  void RenderText(const QString &Text, TPolygon32Ex &Polygon, double X, double Y) const;
  // Ascent in pixels at the current height.
  double Ascent() const;

private:
  TdtpFontManager &FFonts;
  TdtpFont *FFont = nullptr;
  int FHeight = 0;
};

// The one measuring canvas of every system-font text (GUI thread only). Its font manager
// is where the installed fonts are opened; tests register their font files with it.
TdtpSystemFontCanvas &TextShapeMeasureCanvas();
TdtpFontManager &TextShapeFonts();

// Dots per millimetre of the measuring canvas (300 dots per inch).
constexpr double TextMeasureDpm = 11.8110236220472;

class TdtpTextShape : public TdtpTextBaseShape {
  ORV_SHAPE_CLASS(TdtpTextShape)
public:
  // Force-cached: the text is drawn into the cache at its resolution.
  TdtpTextShape();

  void MeasureText(int First, int Count, double &Width, double &Height) override;
  // White glyphs of the font fitted to each line's box, turned into FontColor with the
  // coverage as alpha.
  void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // Glyphs fitted to a line may reach beyond the box by the line's measured height; the
  // cache grows by that.
  void AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const override;

  // Steps the canvas font's pixel height until Text just fits the line's box at Scale
  // (pixels per mm); the x offset in mm of the text within the box by Alignment.
  double FitTextToSpan(TdtpSystemFontCanvas &Canvas, const QString &Text, const TdtpTextSpan &Line, double Scale);

protected:
  void PrepareLayout() override;
  void SelectMeasureFont(double Scale) override;
  void MeasureSpanChars(const TdtpTextSpan &Span, double Scale) override;
};

class TdtpMemoShape : public TdtpTextShape {
  ORV_SHAPE_CLASS(TdtpMemoShape)
public:
  // Multi-line, not wrapped, the font kept when resized.
  TdtpMemoShape();

  // The lines of Text (CR, LF or CR LF end a line; a final break adds no line).
  const QStringList &Lines() const { return FLines; }
  // Text becomes every line followed by CR LF.
  void SetLines(const QStringList &Value);

  void SetText(const QString &Value) override;
  void LoadFromXml(TXmlNode *Node) override;
  // Enter stays with the editor (a line break); Tab, 43 and F2 keep the edit, 3 and Esc
  // discard it.
  void KeyDown(int &Key, Qt::KeyboardModifiers Shift) override;

private:
  QStringList FLines;
};

// Registers TdtpTextShape and TdtpMemoShape.
void RegisterSystemTextShapeClasses();
