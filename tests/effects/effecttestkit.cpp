/*
 * Builds the scene the effect tests measure and renders it. SetUp registers the classes, then
 * places one box shape under the root; RenderCache draws the root so that the shape fills its
 * cache.
 */
#include "effecttestkit.h"

ORV_DEFINE_SHAPE_CLASS(TTestBoxShape, TdtpEffectShape)

void TTestBoxShape::Paint(TBitmap32 &Bitmap, TDeviceContext &) {
  if (WholeBitmap) {
    Bitmap.Clear(Fill);
    return;
  }
  TdtpTransform inv(RenderTransform().Matrix);
  inv.Invert();
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x) {
      // Half-open bounds on pixel centres make a 20 mm box at 2 pixels per millimetre exactly 40
      // pixels wide.
      TFloatPoint p = inv.Transform(TFloatPoint{x + 0.5f, y + 0.5f});
      if (p.X < 0 || p.Y < 0 || p.X >= DocWidth() || p.Y >= DocHeight()) continue;
      Bitmap.Pixel(x, y) = Fill;
    }
}

void EffectTest::SetUp() {
  RegisterRenderTestShapeClasses();
  RegisterEffectShapeClasses();
  ShapeRegistryAdd(TTestBoxShape::StaticClass());
  RegisterRasterFormats();
  RegisterBitmapResourceClasses();
  RegisterEffects();
  // Last used effect settings outlive their effect, so each test starts from factory values.
  ResetEffectDefaults();
  Root.SetDocument(&Doc);
  Root.SetBounds(0, 0, FScene.RootSide, FScene.RootSide);
  auto s = std::make_unique<TTestBoxShape>();
  s->SetBounds(FScene.X, FScene.Y, FScene.W, FScene.H);
  s->Fill = FScene.Fill;
  s->WholeBitmap = FScene.WholeBitmap;
  Shape = s.get();
  Root.AddShape(std::move(s));
  Doc.Undos.clear();
}

// The result refers to the shape's own cache, so check it before rendering again.
const TBitmap32 &EffectTest::RenderCache(float Dpm) {
  Shape->InvalidateCache();
  const int side = int(std::ceil(60 * Dpm));
  TBitmap32 b(side, side);
  TDeviceContext dc = ScreenContext(Dpm);
  Root.Render(b, TFloatRect{0, 0, 60, 60}, dc);
  EXPECT_NE(Shape->CacheBitmap(), nullptr);
  return *Shape->CacheBitmap();
}
