/*
 * Builds, combines, inverts and applies 2-D affine matrices of six doubles. Translate, Scale and
 * Rotate each make an elementary matrix and multiply it in from the left, so call order matters:
 * Translate by 10 then Scale by 2 sends x = 1 to 22, the reverse order to 12. Results are narrowed
 * to float only when a point is mapped.
 */
#include "engine/pixels/transform.h"

#include <cmath>
#include <numbers>

TFloatMatrix MakeMatrix(double A, double B, double C, double D, double E, double F) {
  return TFloatMatrix{A, B, C, D, E, F};
}

TFloatPoint MatrixApply(const TFloatMatrix &M, TFloatPoint P) {
  return TFloatPoint{float(M.A * P.X + M.C * P.Y + M.E), float(M.B * P.X + M.D * P.Y + M.F)};
}

TFloatMatrix MatrixMultiply(const TFloatMatrix &S, const TFloatMatrix &M) {
  return TFloatMatrix{S.A * M.A + S.C * M.B,       S.B * M.A + S.D * M.B,       S.A * M.C + S.C * M.D,
                      S.B * M.C + S.D * M.D,       S.A * M.E + S.C * M.F + S.E, S.B * M.E + S.D * M.F + S.F};
}

double MatrixInvDeterminant(const TFloatMatrix &M) { return 1.0 / (M.A * M.D - M.B * M.C); }

bool MatrixIsInvertible(const TFloatMatrix &M) {
  double r = MatrixInvDeterminant(M);
  return std::isfinite(r) && std::isfinite(M.E) && std::isfinite(M.F) && std::isfinite(M.A * r) &&
         std::isfinite(M.B * r) && std::isfinite(M.C * r) && std::isfinite(M.D * r);
}

bool MatrixInvert(TFloatMatrix &M) {
  if (!MatrixIsInvertible(M)) return false;
  double r = MatrixInvDeterminant(M);
  // Built in a separate matrix because later cells still read the old values of M.
  TFloatMatrix n;
  n.A = r * M.D;
  n.B = -r * M.B;
  n.C = -r * M.C;
  n.D = r * M.A;
  // The new offset must send the old one back to the origin: a scale of 2 on both axes with E = 6
  // gives n.A = 0.5 and n.E = -3.
  n.E = -M.E * n.A - M.F * n.C;
  n.F = -M.E * n.B - M.F * n.D;
  M = n;
  return true;
}

void TdtpGenericTransform::TransformPoints(TFloatPoint *Points, int Count) const {
  for (int i = 0; i < Count; ++i) Points[i] = Transform(Points[i]);
}

void TdtpTransform::Assign(const TdtpGenericTransform &Source) {
  // A source of another class fails the cast and leaves Matrix unchanged.
  if (auto *t = dynamic_cast<const TdtpTransform *>(&Source)) Matrix = t->Matrix;
}

void TdtpTransform::Translate(double Dx, double Dy) { Matrix = MatrixMultiply(MakeMatrix(1, 0, 0, 1, Dx, Dy), Matrix); }

void TdtpTransform::Scale(double Sx, double Sy) { Matrix = MatrixMultiply(MakeMatrix(Sx, 0, 0, Sy, 0, 0), Matrix); }

void TdtpTransform::Rotate(double Angle, double Cx, double Cy) {
  bool centred = Cx != 0 || Cy != 0;
  // The centre is moved to the origin, turned about and moved back.
  if (centred) Translate(-Cx, -Cy);
  double a = Angle * std::numbers::pi / 180.0;
  double c = std::cos(a), s = std::sin(a);
  Matrix = MatrixMultiply(MakeMatrix(c, s, -s, c, 0, 0), Matrix);
  if (centred) Translate(Cx, Cy);
}

float TdtpTransform::TransformX(float X) const { return Transform(TFloatPoint{X, 0}).X; }
float TdtpTransform::TransformY(float Y) const { return Transform(TFloatPoint{0, Y}).Y; }
