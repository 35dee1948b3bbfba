#pragma once
// Shapes for render tests: a shape that fills its box (left half and right half in two
// colours), counting its paints and recording the rectangle of its last render.

#include "shapetestkit.h"

#include <cmath>

class TTestFillShape : public TdtpShape {
  ORV_SHAPE_CLASS(TTestFillShape)
public:
  TColor32 LeftColor = TColor32(0xFFFF0000u), RightColor = TColor32(0xFF0000FFu);
  int Paints = 0;
  TFloatRect LastRect;

  void Render(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device) override {
    LastRect = R;
    TdtpShape::Render(Bitmap, R, Device);
  }
  // Writes every pixel whose centre lies in the box (no blending, so tests see exact values).
  void Paint(TBitmap32 &Bitmap, TDeviceContext &) override {
    ++Paints;
    TdtpTransform inv(RenderTransform().Matrix);
    inv.Invert();
    for (int y = 0; y < Bitmap.Height(); ++y)
      for (int x = 0; x < Bitmap.Width(); ++x) {
        TFloatPoint p = inv.Transform(TFloatPoint{x + 0.5f, y + 0.5f});
        if (p.X < 0 || p.Y < 0 || p.X >= DocWidth() || p.Y >= DocHeight()) continue;
        Bitmap.Pixel(x, y) = p.X < DocWidth() / 2 ? LeftColor : RightColor;
      }
  }
};

inline void RegisterRenderTestShapeClasses() {
  RegisterTestShapeClasses();
  ShapeRegistryAdd(TTestFillShape::StaticClass());
}

inline TDeviceContext ScreenContext(float Dpm) {
  TDeviceContext dc;
  dc.DeviceType = TDeviceType::dtScreen;
  dc.Dpm = dc.TargetDpm = Dpm;
  dc.ExactDpm = true;
  return dc;
}

inline bool NearColor(TColor32 A, TColor32 B, int Tolerance) {
  return std::abs(A.A() - B.A()) <= Tolerance && std::abs(A.R() - B.R()) <= Tolerance &&
         std::abs(A.G() - B.G()) <= Tolerance && std::abs(A.B() - B.B()) <= Tolerance;
}
