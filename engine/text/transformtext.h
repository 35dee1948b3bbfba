#pragma once
// Bent single-line outline texts. TdtpTransFormText builds its whole glyph polygon once per
// layout, in 16.16 fixed point whose unit is the millimetre, lets a subclass bend it
// (TransformTextPolygon) and only maps it through the render transform when painting.
// TdtpCurvedText bends the text along a circular arc, TdtpWavyText displaces it by two sine
// waves.

#include "engine/text/polygontext.h"

#include <memory>
#include <optional>
#include <vector>

class TXmlNode;
class TdtpWavyText;

// A 3 x 3 matrix of 16.16 values, row by row, applied to 16.16 points; identity at creation.
class TFixedTransform {
public:
  TFixedTransform() { Reset(); }
  virtual ~TFixedTransform() = default;

  // (m00 x + m01 y + m02, m10 x + m11 y + m12), every product a 16.16 multiply; the sums
  // saturate to the 32-bit range.
  virtual TFixedPoint Transform(TFixedPoint P) const;

  void Reset();
  // M := T M, with T the translation by (Dx, Dy) (16.16).
  void Translate(TFixed Dx, TFixed Dy);
  // M := R M with R the rotation by Theta radians ([[c, s], [-s, c]], c and s rounded to
  // 16.16) about (Cx, Cy).
  void Rotate(TFixed Cx, TFixed Cy, double Theta);

  TFixed M[3][3];

private:
  // M := A M.
  void Premultiply(const TFixed (&A)[3][3]);
};

// One sine wave of a wavy text. The setters relayout the owner; they record no undo.
class TWaveTransform {
public:
  explicit TWaveTransform(TdtpWavyText *Owner) : FOwner(Owner) {}
  virtual ~TWaveTransform() = default;

  // "WaveLength", "WaveShift" and "Amplitude" (default 0), then the owner's Relayout.
  virtual void LoadFromXml(TXmlNode *Node);
  virtual void SaveToXml(TXmlNode *Node);

  float WaveLength() const { return FWaveLength; }
  float WaveShift() const { return FWaveShift; }
  float Amplitude() const { return FAmplitude; }
  // Non-finite values are ignored.
  void SetWaveLength(float Value);
  void SetWaveShift(float Value);
  void SetAmplitude(float Value);
  // A wave with a positive length and a non-zero amplitude moves points.
  bool Active() const { return FWaveLength > 0 && FAmplitude != 0; }

private:
  void Store(float &Field, float Value);

  TdtpWavyText *FOwner; // not owned
  float FWaveLength = 0;
  float FWaveShift = 0;
  float FAmplitude = 0;
};

class TdtpTransFormText : public TdtpPolygonText {
  ORV_SHAPE_CLASS(TdtpTransFormText)
public:
  TdtpTransFormText() = default;

  // 0 point by point, any other value glyph by glyph. Switches edge splitting on for 0 and
  // off otherwise.
  uint8_t TransformMethod() const { return FTransformMethod; }
  void SetTransformMethod(uint8_t Value);
  // Outline edges split into pieces of at most 1 mm, so that a bend curves them.
  bool SubdivideEdges() const { return FSubdivideEdges; }
  void SetSubdivideEdges(bool Value) { FSubdivideEdges = Value; }
  // After the bend the polygon is moved to (0, 0) and the extent grows to the bent bounds.
  bool FitToBentBounds() const { return FFitToBentBounds; }
  void SetFitToBentBounds(bool Value) { FFitToBentBounds = Value; }
  // Extent of the (bent) text in mm.
  double TextWidth() const { return FTextWidth; }
  double TextHeight() const { return FTextHeight; }
  // One record per rendered glyph of the last build, describing the unbent glyphs.
  const TdtpGlyphPlacementList &Placements() const { return FPlacements; }

  // Renders the whole text (one line; line breaks render as characters) into the glyph
  // polygon in 16.16 mm, bends it and sets TextWidth and TextHeight. Nothing without a font;
  // nothing either when the polygon was built from the same values (a load relayouts often).
  virtual void BuildTextPolygon();

  void SetupFontRenderer(TdtpFontRenderer &Renderer) override;
  void Loaded() override;
  float GetLineHeight() override;
  // TextWidth and TextHeight whatever the range.
  void MeasureText(int First, int Count, double &Width, double &Height) override;
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  // Maps the built polygon through the render transform; never bends.
  void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // The fill's coverage of a text without an outline, for the render transform and clip
  // rectangle it is made for.
  void PaintAhead(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  void DropPaintAhead() override { FFillAhead.reset(); }

protected:
  void PrepareLayout() override { BuildTextPolygon(); }
  void MeasureSpanChars(const TdtpTextSpan &Span, double Scale) override;
  // Bends the glyph polygon; W and H are the text's width and height in 16.16 mm.
  virtual void TransformTextPolygon(TFixed W, TFixed H) {
    (void)W;
    (void)H;
  }

  // The values of the subclass's bend, for telling whether the built polygon is up to date.
  virtual std::vector<float> BendValues() const { return {}; }

  uint8_t FTransformMethod = 0;
  bool FSubdivideEdges = false;
  bool FFitToBentBounds = false;
  double FTextWidth = 0;
  double FTextHeight = 0;
  TdtpGlyphPlacementList FPlacements;

private:
  // What the glyph polygon, TextWidth, TextHeight and the placements were built from.
  struct TBuildInputs {
    QString Text;
    const TdtpFont *Font = nullptr;
    QString FontName;
    uint8_t FontStyle = 0;
    float FontHeight = 0, CharacterSpacing = 0, WordSpacing = 0;
    bool UseKerning = false, SubdivideEdges = false, FitToBentBounds = false;
    uint8_t TransformMethod = 0;
    std::vector<float> Bend;
    bool operator==(const TBuildInputs &) const = default;
  };
  TBuildInputs BuildInputs() const;
  std::optional<TBuildInputs> FBuiltFrom;

  // The render transform as 16.16 values, and the polygon mapped through it.
  TFixedTransform PaintTransform() const;
  TPolygon32Ex MappedPolygon(const TFixedTransform &T) const;
  // Whether the paint strokes an outline (before the fill).
  bool PaintsOutline() const;
  struct TFillAhead {
    TFixedTransform Transform;
    TPolygonCoverage Coverage;
  };
  std::unique_ptr<TFillAhead> FFillAhead;
};

class TdtpCurvedText : public TdtpTransFormText {
  ORV_SHAPE_CLASS(TdtpCurvedText)
public:
  // Glyph by glyph, edges split, fitted to the bent bounds.
  TdtpCurvedText();

  // Degrees; the text's width covers an arc of 2 x CurveAngle degrees, an arch above the
  // circle for positive angles and a valley below it for negative ones; 0 keeps it straight.
  float CurveAngle() const { return FCurveAngle; }
  // Records the old value under "CurveAngle"; non-finite values are ignored.
  void SetCurveAngle(float Value);

  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

protected:
  void TransformTextPolygon(TFixed W, TFixed H) override;
  std::vector<float> BendValues() const override { return {FCurveAngle}; }

  float FCurveAngle = 0;
};

class TdtpWavyText : public TdtpTransFormText {
  ORV_SHAPE_CLASS(TdtpWavyText)
public:
  // Both waves idle, edges split, fitted to the bent bounds, point by point.
  TdtpWavyText();

  // Displaces x along y ("WaveY") and y along x ("WaveX").
  TWaveTransform &WaveY() { return *FWaveY; }
  TWaveTransform &WaveX() { return *FWaveX; }

  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

protected:
  void TransformTextPolygon(TFixed W, TFixed H) override;
  std::vector<float> BendValues() const override;

  std::unique_ptr<TWaveTransform> FWaveY;
  std::unique_ptr<TWaveTransform> FWaveX;
};

// Registers TdtpCurvedText and TdtpWavyText (the transform text itself is not registered).
void RegisterTransformTextClasses();
