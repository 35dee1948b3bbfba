#pragma once
// Helpers of the effect tests: XML round trips of effects, a shape that fills its box with
// one colour and holds effects, and a fixture with a small document around such a shape.

#include "../engine/rendertestkit.h"

#include "engine/effectdefaults.h"
#include "engine/effectshape.h"
#include "engine/xmlfactory.h"
#include "platform/xml/nativexml.h"

#include <gtest/gtest.h>
#include <memory>

// The effect saved into the root of a new "Effect" document.
inline std::unique_ptr<TNativeXml> SaveEffect(TdtpEffect &Effect) {
  auto doc = CreateXmlDocument(QStringLiteral("Effect"));
  Effect.SaveToXml(doc->Root());
  return doc;
}

// The names of the root's element children in document order.
inline QStringList ChildNames(const TXmlNode &Node) {
  QStringList r;
  for (int i = 0; i < Node.NodeCount(); ++i)
    if (Node.Nodes(i)->ElementType() == xeElement) r.append(Node.Nodes(i)->Name());
  return r;
}

// A copy of Effect through its XML: a new effect of its class loads what it saved.
inline std::unique_ptr<TdtpEffect> RoundTrip(TdtpEffect &Effect) {
  auto doc = SaveEffect(Effect);
  auto copy = Effect.GetClass().Create();
  copy->LoadFromXml(doc->Root());
  copy->Prepare();
  return copy;
}

// An effect shape that fills its box with FillColor (every pixel whose centre lies inside).
class TTestBoxShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TTestBoxShape)
public:
  TColor32 FillColor = TColor32(0xFFFF0000u);
  void Paint(TBitmap32 &Bitmap, TDeviceContext &) override {
    TdtpTransform inv(RenderTransform().Matrix);
    inv.Invert();
    for (int y = 0; y < Bitmap.Height(); ++y)
      for (int x = 0; x < Bitmap.Width(); ++x) {
        TFloatPoint p = inv.Transform(TFloatPoint{x + 0.5f, y + 0.5f});
        if (p.X < 0 || p.Y < 0 || p.X >= DocWidth() || p.Y >= DocHeight()) continue;
        Bitmap.Pixel(x, y) = FillColor;
      }
  }
};

// A document with a root shape holding one 10 x 10 mm box shape at (5, 5).
class EffectShapeFixture : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterRenderTestShapeClasses();
    RegisterEffectShapeClasses();
    ShapeRegistryAdd(TTestBoxShape::StaticClass());
    ResetEffectDefaults();
    Root.SetDocument(&Doc);
    Root.SetBounds(0, 0, 40, 40);
    auto s = std::make_unique<TTestBoxShape>();
    s->SetBounds(5, 5, 10, 10);
    Shape = s.get();
    Root.AddShape(std::move(s));
    Doc.Undos.clear();
  }
  template <class T> T *Add(std::unique_ptr<T> Effect) {
    T *p = Effect.get();
    Shape->AddEffect(std::move(Effect));
    Doc.Undos.clear();
    return p;
  }
  // The shape's cache rendered at Dpm pixels per millimetre.
  const TBitmap32 &RenderShape(float Dpm) {
    Shape->InvalidateCache();
    TBitmap32 b(int(40 * Dpm), int(40 * Dpm));
    TDeviceContext dc = ScreenContext(Dpm);
    Root.Render(b, TFloatRect{0, 0, 40, 40}, dc);
    return *Shape->CacheBitmap();
  }

  TTestDocument Doc;
  TdtpShape Root;
  TTestBoxShape *Shape = nullptr;
};

inline TDeviceContext ContextAt(float Dpm) { return ScreenContext(Dpm); }
