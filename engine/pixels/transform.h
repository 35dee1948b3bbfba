#pragma once
// 2-D affine transforms from a shape's own space to the page: x' = A x + C y + E,
// y' = B x + D y + F. Later operations act after everything already in the transform.

#include "platform/gfx/types.h"

#include <memory>

struct TFloatMatrix {
  double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
  friend constexpr bool operator==(const TFloatMatrix &, const TFloatMatrix &) = default;
};

constexpr TFloatMatrix IdentityMatrix{};

TFloatMatrix MakeMatrix(double A, double B, double C, double D, double E, double F);
TFloatPoint MatrixApply(const TFloatMatrix &M, TFloatPoint P);
// The matrix that applies M first, then S.
TFloatMatrix MatrixMultiply(const TFloatMatrix &S, const TFloatMatrix &M);
// 1 / (A D - B C); infinite for a singular matrix.
double MatrixInvDeterminant(const TFloatMatrix &M);
// True when the matrix has an inverse (a non-zero, finite determinant and finite cells).
bool MatrixIsInvertible(const TFloatMatrix &M);
// Inverts in place. A singular matrix is left unchanged and false is returned, so that
// callers never see infinite or NaN coefficients.
bool MatrixInvert(TFloatMatrix &M);

class TdtpGenericTransform {
public:
  virtual ~TdtpGenericTransform() = default;
  // Virtual constructor: a new instance of the same class in its initial state.
  virtual std::unique_ptr<TdtpGenericTransform> NewInstance() const = 0;
  virtual bool IsAffine() const { return false; }
  virtual void Invert() = 0;
  virtual TFloatPoint Transform(TFloatPoint P) const = 0;
  // Copies the state of Source when it is of a compatible class; otherwise nothing.
  virtual void Assign(const TdtpGenericTransform &Source) { (void)Source; }
  // Replaces each of Count points by its Transform.
  void TransformPoints(TFloatPoint *Points, int Count) const;
};

class TdtpTransform : public TdtpGenericTransform {
public:
  TdtpTransform() = default;
  explicit TdtpTransform(const TFloatMatrix &M) : Matrix(M) {}

  std::unique_ptr<TdtpGenericTransform> NewInstance() const override { return std::make_unique<TdtpTransform>(); }
  bool IsAffine() const override { return true; }
  // A singular matrix stays as it is; check IsInvertible() first where that matters.
  void Invert() override { MatrixInvert(Matrix); }
  TFloatPoint Transform(TFloatPoint P) const override { return MatrixApply(Matrix, P); }
  void Assign(const TdtpGenericTransform &Source) override;

  bool IsInvertible() const { return MatrixIsInvertible(Matrix); }
  void Clear() { Matrix = IdentityMatrix; }
  void Translate(double Dx, double Dy);
  void Scale(double Sx, double Sy);
  // Rotation by Angle degrees about (Cx, Cy).
  void Rotate(double Angle, double Cx = 0, double Cy = 0);
  // The x of Transform((X, 0)) and the y of Transform((0, Y)).
  float TransformX(float X) const;
  float TransformY(float Y) const;

  TFloatMatrix Matrix;
};
