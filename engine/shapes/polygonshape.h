#pragma once
// TdtpPolygonShape: the vector shape. One or more polylines of float points in millimetres
// (shape coordinates), drawn as one polygon with an optional fill, outline and stipple. The
// ellipse, rectangle, triangle, rounded rectangle and star generate their points from the
// shape's box and a few parameters; shapes with StorePoints keep their points as data.

#include "engine/pixels/polygon32ex.h"
#include "engine/shapes/effectshape.h"
#include "platform/gfx/polygon.h"

#include <memory>

// Polygon shapes are effect shapes: their effects run over the cached render.
using TdtpPolygonShapeBase = TdtpEffectShape;

// Upper bound of the arms of a star; more arms than this are drawn with this many.
constexpr int MaxStarArms = 1000;

class TdtpPolygonShape : public TdtpPolygonShapeBase {
  ORV_SHAPE_CLASS(TdtpPolygonShape)
public:
  TdtpPolygonShape();
  ~TdtpPolygonShape() override;

  // ---- Points -----------------------------------------------------------------------
  // The points as of the last BuildPolygon or UpdatePolygon (a generated shape builds them
  // again from its parameters before every draw).
  const TArrayOfArrayOfFloatPoint &Polylines() const { return FPolylines; }
  // The polygon of the last UpdatePolygon, in pixels of the render target.
  const TPolygon32Ex &RenderPolygon() const { return *FRenderPolygon; }

  // Bounds (left, top, right, bottom) of every point; all zero without points.
  virtual TFloatRect GetPointsBounds() const;
  // Moves the points so that their bounds start at 0, 0; scales them to the rectangle's size
  // when both bound extents and both rectangle extents are positive; moves them to its corner.
  virtual void FitPointsToRect(const TFloatRect &Rect);
  // Regenerates Polylines from the shape's parameters; the base keeps its points.
  virtual void BuildPolygon();
  virtual void OffsetPoints(float Dx, float Dy);
  // Turns every point by Angle degrees about (Cx, Cy), as ShapeToParent turns a shape.
  virtual void RotatePoints(float Cx, float Cy, float Angle);
  virtual void ScalePoints(float Sx, float Sy);
  // Rebuilds RenderPolygon through the current render transform (regenerating the points
  // first unless StorePoints is set) and clears PolygonDirty.
  virtual void UpdatePolygon();
  // Appends to the last polyline.
  virtual void AddPoint(TFloatPoint P);
  virtual void AddPointXY(float X, float Y) { AddPoint(TFloatPoint{X, Y}); }
  // Polylines becomes one empty polyline.
  virtual void ClearPoints();
  virtual void NewPolyline();

  // True without a polyline or with one empty polyline.
  bool IsEmpty() const;
  // Pixels per millimetre along x of the current render transform; 1 for the identity.
  float GetRenderScale() const;

  // ---- Properties -------------------------------------------------------------------
  // Each setter does nothing for an unchanged value, records the old value for undo where
  // noted, and ends with Refresh and Changed. Non-finite floats are ignored.
  bool IsClosed() const { return FIsClosed; }
  void SetIsClosed(bool Value);
  float OutlineWidth() const { return FOutlineWidth; }
  // Also sets every stored render margin to max(width / 2, 0.1) mm, even for the same width.
  void SetOutlineWidth(float Value);
  bool PolygonDirty() const { return FPolygonDirty; }
  // 0..255; other values are clamped.
  int FillAlpha() const { return FFillAlpha; }
  void SetFillAlpha(int Value);
  TColor FillColor() const { return FFillColor; }
  void SetFillColor(TColor Value);
  TColor OutlineColor() const { return FOutlineColor; }
  void SetOutlineColor(TColor Value);
  // The outline style: 0 dashed, 1 dotted, 2 solid. Not recorded for undo.
  float StippleSize() const { return FStippleSize; }
  void SetStippleSize(float Value);
  bool UseFill() const { return FUseFill; }
  void SetUseFill(bool Value);
  bool UseOutline() const { return FUseOutline; }
  void SetUseOutline(bool Value);
  // Not recorded for undo.
  bool UseStipple() const { return FUseStipple; }
  void SetUseStipple(bool Value);
  // Off: the points are generated and never filed; on: they are the shape's data, filed and
  // scaled with the box.
  bool StorePoints() const { return FStorePoints; }
  void SetStorePoints(bool Value) { FStorePoints = Value; }

  // ---- Shape base -------------------------------------------------------------------
  void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // The coverage of the fill and the outline, for the render transform and clip rectangle
  // they are made for.
  void PaintAhead(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  void DropPaintAhead() override { FFillsAhead.reset(); }
  void SetDocSize(float Width, float Height) override;
  // The base's names, then (without regard to case) IsClosed, UseFill, UseOutline, UseStipple,
  // OutlineWidth, FillAlpha, FillColor and OutlineColor.
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void SetTransformMatrix(const TFloatMatrix &M) override;
  // The hit region: every polyline (of the current points) on the screen, rounded to whole
  // pixels, combined by the alternate rule.
  QRegion GetCornerPolygon() const override;
  // Grows the margins so that the points, widened by the outline, fit inside the curbed box.
  void AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const override;
  void ClearUnlocked() override;
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;

protected:
  // The generated points of the shape into Out; false leaves the current points as they are
  // (a parameter that makes no shape). The base generates nothing.
  virtual bool GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const;
  // The points the shape is drawn from: its own with StorePoints, else freshly generated.
  TArrayOfArrayOfFloatPoint CurrentPoints() const;

  TArrayOfArrayOfFloatPoint FPolylines;
  std::unique_ptr<TPolygon32Ex> FRenderPolygon;
  bool FIsClosed = true;
  float FOutlineWidth = 0.5f;
  bool FPolygonDirty = false;
  int FFillAlpha = 255;
  TColor FFillColor{0xFF0000};
  TColor FOutlineColor{0};
  float FStippleSize = 2.0f;
  bool FUseFill = true;
  bool FUseOutline = true;
  bool FUseStipple = false;
  bool FStorePoints = false;

private:
  // The polygon's fills as DrawStyled makes them from the shape's values.
  std::vector<TPolygon32Ex::TFill> StyledFills() const;
  struct TFillsAhead {
    TFloatMatrix Matrix;
    TRect Clip;
    std::vector<std::pair<TPolygonCoverage, TColor32>> Fills;
  };
  std::unique_ptr<TFillsAhead> FFillsAhead;
};

class TdtpEllipseShape : public TdtpPolygonShape {
  ORV_SHAPE_CLASS(TdtpEllipseShape)
public:
  TdtpEllipseShape();

protected:
  // 4n points from (W, H / 2) down through (W / 2, H), (0, H / 2) and (W / 2, 0), n from the
  // drawn size.
  bool GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const override;
};

class TdtpRectangleShape : public TdtpPolygonShape {
  ORV_SHAPE_CLASS(TdtpRectangleShape)
public:
  TdtpRectangleShape();

protected:
  bool GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const override;
};

class TdtpTriangleShape : public TdtpPolygonShape {
  ORV_SHAPE_CLASS(TdtpTriangleShape)
public:
  TdtpTriangleShape();

protected:
  bool GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const override;
};

class TdtpRoundRectShape : public TdtpPolygonShape {
  ORV_SHAPE_CLASS(TdtpRoundRectShape)
public:
  TdtpRoundRectShape();

  // Corner radii in mm, or in percent of the box when CornerPropertiesArePercentage is set.
  float CornerWidth() const { return FCornerWidth; }
  void SetCornerWidth(float Value);
  float CornerHeight() const { return FCornerHeight; }
  void SetCornerHeight(float Value);
  // Set only by reading a file.
  bool CornerPropertiesArePercentage() const { return FCornerPropertiesArePercentage; }
  // The radii the outline is built with: the corner values (or their share of the box),
  // limited to half the box and to 0 from below.
  float CornerRadiusX() const;
  float CornerRadiusY() const;

  // The corner handle: a point handle at (CornerWidth, CornerHeight) in shape coordinates
  // (the raw values, also when they are percentages). CornerHandle is its index among the
  // shape's handles, -1 until the handles are laid out.
  static constexpr uint8_t CornerHandleKind = 11;
  TFloatPoint CornerHandlePosition() const { return TFloatPoint{FCornerWidth, FCornerHeight}; }
  int CornerHandle() const { return FCornerHandle; }
  void SetCornerHandle(int Index) { FCornerHandle = Index; }
  // A drag of the corner handle to P (shape coordinates), as one undo step: a position inside
  // the box sets both corner values, any other changes nothing.
  void DragCornerHandle(TFloatPoint P);
  // The base's handles and the corner handle after them; dragging the corner handle is
  // DragCornerHandle, any other the base's drag.
  void UpdateHandles() override;
  void PaintHandles(QPainter &Canvas) override;
  void ApplyHandleDrag() override;

  // Adds CornerWidth and CornerHeight.
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;

protected:
  bool GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const override;

  float FCornerWidth = 10;
  float FCornerHeight = 7.5f;
  bool FCornerPropertiesArePercentage = false;
  int FCornerHandle = -1;
};

class TdtpStarShape : public TdtpPolygonShape {
  ORV_SHAPE_CLASS(TdtpStarShape)
public:
  TdtpStarShape();

  // The outer radius is DocWidth / StarOuter; StarInner is how far (in percent of half the
  // width) the inner points sit inside half the width; StarRamiona is the number of arms,
  // rounded to the nearest integer (ties to even) and at most MaxStarArms.
  float StarOuter() const { return FStarOuter; }
  void SetStarOuter(float Value);
  float StarInner() const { return FStarInner; }
  void SetStarInner(float Value);
  float StarRamiona() const { return FStarRamiona; }
  void SetStarRamiona(float Value);
  // The inner point straight below the centre, from the last BuildPolygon.
  TFloatPoint InnerHandlePoint() const { return FInnerHandlePoint; }

  // The inner handle: a bottom-edge handle at InnerHandlePoint; InnerHandle is its index among
  // the shape's handles, -1 until the handles are laid out.
  static constexpr uint8_t InnerHandleKind = 5;
  int InnerHandle() const { return FInnerHandle; }
  void SetInnerHandle(int Index) { FInnerHandle = Index; }
  // A drag of the inner handle to P (shape coordinates), as one undo step: with
  // v = (P.Y - H / 2) x 100 / (H / 2), sets StarInner to 100 - v when 1 < v < 100.
  void DragInnerHandle(TFloatPoint P);
  // The base's handles and the inner handle after them; dragging the inner handle is
  // DragInnerHandle, any other the base's drag.
  void UpdateHandles() override;
  void PaintHandles(QPainter &Canvas) override;
  void ApplyHandleDrag() override;

  // Keeps the previous points (and handle point) unless all three parameters are positive.
  void BuildPolygon() override;
  // Adds StarOuter, StarInner and StarRamiona.
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;

protected:
  bool GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const override;

  float FStarOuter = 2;
  float FStarInner = 50;
  float FStarRamiona = 5;
  TFloatPoint FInnerHandlePoint{1, 1};
  int FInnerHandle = -1;
};

// Registers TdtpPolygonShape and its five generated shapes, in this order. Called once at
// program start (after the shape base's and the effect shape's classes).
void RegisterPolygonShapeClasses();
