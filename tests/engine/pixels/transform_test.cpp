/*
 * Checks TdtpTransform on single points: operations apply in call order, an inverse undoes a
 * translation, and a singular matrix survives Invert unchanged.
 */
#include "engine/pixels/transform.h"

#include <gtest/gtest.h>

namespace {
void ExpectPoint(TFloatPoint p, float x, float y) {
  EXPECT_NEAR(p.X, x, 1e-5);
  EXPECT_NEAR(p.Y, y, 1e-5);
}
} // namespace

TEST(Transform, OperationsComposeInOrder) {
  TdtpTransform t;
  t.Rotate(90, 0, 0);
  ExpectPoint(t.Transform({1, 0}), 0, 1);
  TdtpTransform c;
  c.Rotate(90, 5, 5);
  ExpectPoint(c.Transform({5, 5}), 5, 5);
  TdtpTransform s;
  s.Translate(10, 0);
  s.Scale(2, 3);
  // Translation runs first: x is (1 + 10) * 2 = 22, while scaling first would give 1 * 2 + 10 =
  // 12.
  ExpectPoint(s.Transform({1, 1}), 22, 3);
  EXPECT_FLOAT_EQ(s.TransformX(1), 22);
  EXPECT_FLOAT_EQ(s.TransformY(1), 3);
}

TEST(Transform, InvertAndSingular) {
  TdtpTransform t;
  t.Translate(10, 20);
  t.Invert();
  ExpectPoint(t.Transform({10, 20}), 0, 0);
  TdtpTransform z;
  z.Scale(0, 1);
  EXPECT_FALSE(z.IsInvertible());
  TFloatMatrix before = z.Matrix;
  z.Invert();
  EXPECT_EQ(z.Matrix, before);
  auto copy = t.NewInstance();
  copy->Assign(t);
  ExpectPoint(copy->Transform({10, 20}), 0, 0);
}
