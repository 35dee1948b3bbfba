/*
 * Measures text in whole pixels and paints it from glyph polygons. Layout and caret positions
 * share one measuring canvas, whose font and height carry over between calls, so PrepareLayout or
 * SelectMeasureFont has to set it before measuring. Paint uses a canvas of its own on the same
 * font manager. Painting and caret placement both go through FitTextToSpan, which adapts the font
 * height to the measured line box. The memo shape keeps a list of lines beside the text.
 */
#include "engine/text/textshape.h"

#include "engine/pixels/gr32helpers.h"
#include "engine/text/fontrenderer.h"
#include "platform/core/numeric.h"

#include <algorithm>
#include <cmath>

ORV_DEFINE_SHAPE_CLASS(TdtpTextShape, TdtpTextBaseShape)
ORV_DEFINE_SHAPE_CLASS(TdtpMemoShape, TdtpTextShape)

// ---- TdtpSystemFontCanvas ---------------------------------------------------------------

void TdtpSystemFontCanvas::SetFont(const QString &Name, TFontStyles Style, int Height) {
  FHeight = Height;
  const QString name = Name.isEmpty() ? QStringLiteral("Arial") : Name;
  try {
    FFont = FFonts.AcquireFont(name, Style, FFont);
  } catch (const EFontError &) {
    // No font at all on this machine: texts measure and paint as nothing. The old font is
    // still counted as held and is given back.
    if (FFont) FFonts.ReleaseFont(FFont->FName, FFont->FStyle);
    // With no font EmPixels gives 0, which makes measuring and rendering return early.
    FFont = nullptr;
  }
}

// A negative height is the em size itself; a positive one is the whole cell, ascent plus descent
// in thousandths of the em. Height 24 with ascent 900 and descent 300 gives 24 * 1000 / 1200 = 20.
double TdtpSystemFontCanvas::EmPixels() const {
  if (!FFont || FHeight == 0) return 0;
  if (FHeight < 0) return -FHeight;
  const int cell = FFont->FAscent + FFont->FDescent;
  return cell > 0 ? FHeight * 1000.0 / cell : 0;
}

void TdtpSystemFontCanvas::TextExtent(const QString &Text, int &Width, int &Height) const {
  Width = Height = 0;
  const double em = EmPixels();
  if (em <= 0) return;
  TdtpFontRenderer r(FFont);
  r.Size = em;
  double w = 0, h = 0;
  r.MeasureText(Text, w, h);
  Width = int(std::lround(w));
  Height = int(std::lround(h));
}

// Entry i is the pen position before character i, and the extra last entry is the end of the text.
// With em 20, two glyphs of advance 500 give 0, 10, 20. Without a usable font all entries stay 0.
std::vector<double> TdtpSystemFontCanvas::CaretOffsets(const QString &Text) const {
  std::vector<double> x(size_t(Text.size()) + 1, 0.0);
  const double em = EmPixels();
  if (em <= 0) return x;
  double pen = 0;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    pen += FFont->GetGlyph(Text[i].unicode())->FAdvance * em / 1000.0;
    x[size_t(i) + 1] = pen;
  }
  return x;
}

void TdtpSystemFontCanvas::RenderText(const QString &Text, TPolygon32Ex &Polygon, double X, double Y) const {
  const double em = EmPixels();
  if (em <= 0) return;
  TdtpFontRenderer r(FFont);
  r.Size = em;
  r.RenderText(Text, Polygon, X, Y, 1.0);
}

// Distance in pixels from the top of the line to its baseline, at the current height.
double TdtpSystemFontCanvas::Ascent() const {
  return FFont ? FFont->FAscent * EmPixels() / 1000.0 : 0.0;
}

TdtpFontManager &TextShapeFonts() {
  static TdtpFontManager fonts;
  return fonts;
}

// The font manager is complete before the canvas that refers to it, so at program end it is also
// destroyed after the canvas.
TdtpSystemFontCanvas &TextShapeMeasureCanvas() {
  static TdtpSystemFontCanvas canvas(TextShapeFonts());
  return canvas;
}

// ---- TdtpTextShape ----------------------------------------------------------------------

TdtpTextShape::TdtpTextShape() { SetForceCached(true); }

void TdtpTextShape::PrepareLayout() {
  TextShapeMeasureCanvas().SetFont(FFontName, FFontStyle, -Round(FFontHeight * TextMeasureDpm));
}

void TdtpTextShape::SelectMeasureFont(double Scale) {
  TextShapeMeasureCanvas().SetFont(FFontName, FFontStyle, -Round(FFontHeight * Scale));
}

void TdtpTextShape::MeasureText(int First, int Count, double &Width, double &Height) {
  const TdtpSystemFontCanvas &canvas = TextShapeMeasureCanvas();
  int ww, wh, tw, th;
  canvas.TextExtent(QStringLiteral("W"), ww, wh);
  canvas.TextExtent(First >= 1 ? FText.mid(First - 1, std::max(Count, 0)) : QString(), tw, th);
  // A text narrower than "W" takes the extent of "W" in both directions, so an empty line still
  // has a width and a height when a font is available.
  if (tw < ww) {
    tw = ww;
    th = wh;
  }
  Width = tw / TextMeasureDpm;
  Height = th / TextMeasureDpm;
}

// Changes the font height pixel by pixel: down while the text exceeds the line box in either
// direction, up while it is smaller in both. The canvas keeps the resulting height, which the
// callers then use for caret offsets or glyphs. Returns the alignment offset in shape units, not
// pixels.
double TdtpTextShape::FitTextToSpan(TdtpSystemFontCanvas &Canvas, const QString &Text, const TdtpTextSpan &Line,
                                    double Scale) {
  int ew, eh;
  Canvas.TextExtent(Text, ew, eh);
  const double bw = Line.Width * Scale, bh = Line.Height * Scale;
  auto setHeight = [&](int AbsHeight) {
    Canvas.SetFontHeight(-AbsHeight);
    Canvas.TextExtent(Text, ew, eh);
  };
  if (ew > bw || eh > bh) {
    while (std::abs(Canvas.FontHeight()) > 0 && (ew > bw || eh > bh)) setHeight(std::abs(Canvas.FontHeight()) - 1);
  } else if (ew < bw && eh < bh) {
    // Bounded: an empty text or a font that stops growing must not step for ever. A font's
    // cell is never far below its em, so the box's own size is a safe top.
    const int limit = int(std::min(std::ceil(std::max(bw, bh)) * 4 + 64, 1e6));
    while (ew < bw && eh < bh && std::abs(Canvas.FontHeight()) < limit) setHeight(std::abs(Canvas.FontHeight()) + 1);
    // Growing ends at the first height that reaches the box, or at the limit, so the height goes
    // back one step.
    setHeight(std::max(std::abs(Canvas.FontHeight()) - 1, 0));
  }
  Canvas.TextExtent(Text, ew, eh);
  // A box of 100 pixels, a text of 80 and a scale of 4 leave 5 units: alignment 1 shifts the text
  // by 5, alignment 2 by 2.5.
  const double offset = (bw - ew) / Scale;
  switch (FAlignment) {
  case 1: return offset;
  case 2: return offset * 0.5;
  default: return 0;
  }
}

// Fills in X for the caret indexes of one line, including the one after its last character:
// CharPos 4 with two characters sets entries 3, 4 and 5. An empty line leaves its entry unchanged.
void TdtpTextShape::MeasureSpanChars(const TdtpTextSpan &Span, double Scale) {
  const QString text = Span.GetText(FText);
  if (text.isEmpty() || Scale <= 0) return;
  TdtpSystemFontCanvas &canvas = TextShapeMeasureCanvas();
  const double offset = FitTextToSpan(canvas, text, Span, Scale);
  const std::vector<double> x = canvas.CaretOffsets(text);
  const size_t first = size_t(std::max(Span.CharPos - 1, 0));
  for (size_t i = 0; i < x.size(); ++i)
    if (first + i < CharPositions.size()) CharPositions[first + i].X = float(x[i] / Scale + offset);
}

void TdtpTextShape::Paint(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  // Drawn white on black; the blue channel is the coverage that becomes the alpha below.
  Bitmap.Clear(TColor32(0xFF000000));
  const TdtpTransform &t = RenderTransform();
  // This one factor scales the font height and both sides of the line boxes.
  const double k = t.Matrix.A;
  TdtpSystemFontCanvas canvas(TextShapeFonts());
  canvas.SetFont(FFontName, FFontStyle, Round(FFontHeight * k));
  TPolygon32Ex glyphs;
  for (const TdtpTextSpan &line : FSpans) {
    const QString text = line.GetText(FText);
    if (text.isEmpty() || k <= 0) continue;
    const double offset = FitTextToSpan(canvas, text, line, k);
    const TFloatPoint box = t.Transform(TFloatPoint{float(line.Left + offset), line.Top});
    // The ascent is read after fitting, because FitTextToSpan may have changed the font height.
    canvas.RenderText(text, glyphs, box.X, box.Y + canvas.Ascent());
  }
  glyphs.SetFillMode(1);
  glyphs.Draw(Bitmap, TColor32(0xFFFFFFFF), TColor32(0xFFFFFFFF), 0, false, true, true);
  // The alpha bits are cleared here and filled from the coverage of each pixel: colour 0x123456
  // with coverage 128 becomes 0x80123456.
  const uint32_t c = WinColorToColor32(FFontColor).ARGB & 0x00FFFFFF;
  for (int y = 0; y < Bitmap.Height(); ++y) {
    TColor32 *row = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x) row[x] = TColor32((uint32_t(row[x].B()) << 24) | c);
  }
}

// Widens the right and bottom margins where lines reach past the shape: a line at Left 0 with
// Width 58 in a shape 50 wide asks for 8. Starting from 0 and taking the maximum means the
// inherited margins are not reduced.
void TdtpTextShape::AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const {
  TdtpTextBaseShape::AdjustCurbs(Left, Top, Right, Bottom);
  float right = 0, bottom = 0;
  for (const TdtpTextSpan &s : FSpans) {
    right = std::max(right, s.Left + s.Width - FDocWidth);
    bottom = std::max(bottom, s.Top + s.Height - FDocHeight);
  }
  // An infinite overhang is ignored, leaving the inherited margin in place.
  if (std::isfinite(right)) Right = std::max(Right, right);
  if (std::isfinite(bottom)) Bottom = std::max(Bottom, bottom);
}

// ---- TdtpMemoShape ----------------------------------------------------------------------

namespace {
// The lines of a text as a string list reads them.
QStringList SplitLines(const QString &Text) {
  QStringList lines;
  int pos = 1;
  for (;;) {
    const int start = pos;
    const int count = NextTextLine(Text, pos);
    // Both negative results end the list, so "a", CR, LF gives one entry here, although the layout
    // adds an empty second line.
    if (count < 0) break;
    lines.append(Text.mid(start - 1, count));
  }
  return lines;
}
// The last line gets a CR LF too; SplitLines gives the same list back as long as no entry contains
// a line break itself.
QString JoinLines(const QStringList &Lines) {
  QString text;
  for (const QString &l : Lines) text += l + QStringLiteral("\r\n");
  return text;
}
} // namespace

TdtpMemoShape::TdtpMemoShape() {
  FWordWrap = false;
  FMultiLine = true;
  FScaleFontOnResize = false;
}

void TdtpMemoShape::SetLines(const QStringList &Value) {
  FLines = Value;
  // Calls the inherited setter directly, as the memo's own SetText would split the joined text
  // again and replace the list just given.
  TdtpTextShape::SetText(JoinLines(FLines));
}

// The text is passed on as given, not rejoined, so its own kind of line breaks is not turned into
// CR LF here.
void TdtpMemoShape::SetText(const QString &Value) {
  FLines = SplitLines(Value);
  TdtpTextShape::SetText(Value);
}

void TdtpMemoShape::LoadFromXml(TXmlNode *Node) {
  TdtpTextShape::LoadFromXml(Node);
  // The list is rebuilt after the inherited load, so that it matches the text now in FText.
  FLines = SplitLines(FText);
}

void TdtpMemoShape::KeyDown(int &Key, Qt::KeyboardModifiers Shift) { MemoKeyDown(Key, Shift); }

void RegisterSystemTextShapeClasses() {
  ShapeRegistryAdd(TdtpTextShape::StaticClass());
  ShapeRegistryAdd(TdtpMemoShape::StaticClass());
}
