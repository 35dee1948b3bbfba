#pragma once
// A small scene for the decoration effects: a document, a root shape and one effect shape
// that fills its box with one colour (every pixel whose centre lies in the box, no
// blending), rendered through the shape's cache so that effects run as in the program.

#include "../engine/rendertestkit.h"

#include "effects/effects.h"
#include "engine/bitmapresource.h"
#include "engine/effectdefaults.h"
#include "engine/effectshape.h"
#include "engine/rasterformats.h"
#include "engine/xmlfactory.h"
#include "platform/xml/nativexml.h"

#include <gtest/gtest.h>

class TDecorTestShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TDecorTestShape)
public:
  TColor32 Fill = TColor32(0xFFFF0000u);
  void Paint(TBitmap32 &Bitmap, TDeviceContext &) override {
    TdtpTransform inv(RenderTransform().Matrix);
    inv.Invert();
    for (int y = 0; y < Bitmap.Height(); ++y)
      for (int x = 0; x < Bitmap.Width(); ++x) {
        TFloatPoint p = inv.Transform(TFloatPoint{x + 0.5f, y + 0.5f});
        if (p.X < 0 || p.Y < 0 || p.X >= DocWidth() || p.Y >= DocHeight()) continue;
        Bitmap.Pixel(x, y) = Fill;
      }
  }
};

class DecorTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterRenderTestShapeClasses();
    RegisterEffectShapeClasses();
    ShapeRegistryAdd(TDecorTestShape::StaticClass());
    RegisterRasterFormats();
    RegisterBitmapResourceClasses();
    RegisterEffects();
    ResetEffectDefaults();
    Root.SetDocument(&Doc);
    Root.SetBounds(0, 0, 400, 400);
    auto s = std::make_unique<TDecorTestShape>();
    s->SetBounds(10, 10, 20, 10);
    Shape = s.get();
    Root.AddShape(std::move(s));
    Doc.Undos.clear();
  }
  // Renders the scene at Dpm pixels per millimetre and returns the shape's cache (made only
  // while the shape has an enabled effect): the box
  // with its effects, reaching CurbLeft x Dpm pixels beyond the box's left edge and so on.
  const TBitmap32 &RenderCache(float Dpm) {
    Shape->InvalidateCache();
    const int side = int(std::ceil(60 * Dpm));
    TBitmap32 b(side, side);
    TDeviceContext dc = ScreenContext(Dpm);
    Root.Render(b, TFloatRect{0, 0, 60, 60}, dc);
    EXPECT_NE(Shape->CacheBitmap(), nullptr);
    return *Shape->CacheBitmap();
  }
  // Adds the effect to the shape (one undo record, which is dropped) and returns it.
  template <class T> T *Add(std::unique_ptr<T> Effect) {
    T *e = Effect.get();
    Shape->AddEffect(std::move(Effect));
    Doc.Undos.clear();
    return e;
  }

  TTestDocument Doc;
  TdtpShape Root;
  TDecorTestShape *Shape = nullptr;
};

// An effect's XML under a root "Effect", and an effect of the class it names read back.
inline QByteArray SaveEffectXml(TdtpEffect &Effect) {
  auto doc = CreateXmlDocument(QStringLiteral("Effect"));
  Effect.SaveToXml(doc->Root());
  return doc->WriteToString();
}
inline std::unique_ptr<TdtpEffect> LoadEffectXml(const QByteArray &Xml) {
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(Xml);
  std::unique_ptr<TdtpEffect> e = FindEffectClass(doc->Root()->ReadString(u"ClassName")).Create();
  e->LoadFromXml(doc->Root());
  return e;
}
