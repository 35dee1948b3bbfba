#pragma once
// The four-corner transform: the shape's rendering is distorted so that its box lands on
// the quadrilateral of the shape's four skew points.

#include "engine/shapes/effect.h"

// A projective map of the unit square onto a quadrilateral, and its inverse.
class TdtpProjectiveMap {
public:
  // Maps (0, 0), (1, 0), (1, 1), (0, 1) onto Q[0..3]. False (and no map) when the
  // quadrilateral is degenerate.
  bool SetQuad(const TFloatPoint (&Q)[4]);
  bool Valid() const { return FValid; }
  // Unit-square coordinates to the quadrilateral, and back.
  TFloatPoint Forward(double U, double V) const;
  // False when the point has no image in the square's plane (its homogeneous weight is 0).
  bool Inverse(double X, double Y, double &U, double &V) const;

private:
  double FM[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double FInv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool FValid = false;
};

class TdtpTransformEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpTransformEffect)
public:
  // Category "none", order 101. No values of its own: the corners are the shape's.
  TdtpTransformEffect();

  // Grows each margin by how far the skew points reach beyond the shape's box.
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override;
  // Replaces the bitmap by the box's picture mapped onto the skew quadrilateral, each corner
  // where the bitmap shows that point of the shape; the bitmap keeps its size, pixels outside
  // the quadrilateral are white with alpha 0. Nothing without a shape or for a degenerate
  // quadrilateral.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
};

// Registers TdtpTransformEffect (hidden, "none", 101).
void RegisterTransformEffects();
