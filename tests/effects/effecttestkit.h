#pragma once
// Shared pieces of the effect tests: a shape that paints one colour over its whole render,
// a fixture with a small document holding one such shape, random bitmaps, and XML helpers.

#include "../engine/rendertestkit.h"

#include "engine/effectdefaults.h"
#include "engine/effectshape.h"
#include "engine/xmlfactory.h"
#include "platform/core/rowpool.h"
#include "platform/xml/nativexml.h"

#include <gtest/gtest.h>

#include <random>

// Paints Color over every pixel of the bitmap it renders into.
class TPaintEffectShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TPaintEffectShape)
public:
  TColor32 Color = TColor32(0xFFFFFFFFu);
  void Paint(TBitmap32 &Bitmap, TDeviceContext &) override { Bitmap.Clear(Color); }
};

class EffectFixture : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterRenderTestShapeClasses();
    RegisterEffectShapeClasses();
    ShapeRegistryAdd(TPaintEffectShape::StaticClass());
    ResetEffectDefaults();
    Root.SetDocument(&Doc);
    Root.SetBounds(0, 0, 40, 40);
    auto s = std::make_unique<TPaintEffectShape>();
    s->SetBounds(0, 0, 10, 10);
    Shape = s.get();
    Root.AddShape(std::move(s));
    Doc.Undos.clear();
  }
  void TearDown() override { TRowPool::Instance().SetWorkerCount(DefaultWorkers); }

  // Adds a new effect of class T to the shape and returns it.
  template <class T> T *Add() {
    auto e = std::make_unique<T>();
    T *p = e.get();
    Shape->AddEffect(std::move(e));
    Doc.Undos.clear();
    return p;
  }

  TTestDocument Doc;
  TdtpShape Root;
  TPaintEffectShape *Shape = nullptr;
  const int DefaultWorkers = TRowPool::Instance().WorkerCount();
};

// A bitmap of random pixels; every fifth pixel has alpha 0 and some have alpha 1.
inline TBitmap32 RandomBitmap(int W, int H, uint32_t Start) {
  std::mt19937 gen(Start);
  TBitmap32 b(W, H);
  for (int i = 0; i < W * H; ++i) {
    uint32_t v = gen();
    if (i % 5 == 0) v &= 0x00FFFFFFu;
    if (i % 7 == 0) v = (v & 0x00FFFFFFu) | 0x01000000u;
    b.Bits()[i] = TColor32(v);
  }
  return b;
}

inline bool SameBits(const TBitmap32 &A, const TBitmap32 &B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  return std::equal(A.Bits(), A.Bits() + A.CellCount(), B.Bits());
}

// The effect's XML form as text, under an "Effect" root.
inline QString EffectXml(TdtpEffect &E) {
  auto doc = CreateXmlDocument(QStringLiteral("Effect"));
  E.SaveToXml(doc->Root());
  return QString::fromUtf8(doc->WriteToString());
}

// The names of the child elements of the effect's XML form, in order.
inline QStringList EffectXmlNames(TdtpEffect &E) {
  auto doc = CreateXmlDocument(QStringLiteral("Effect"));
  E.SaveToXml(doc->Root());
  QStringList names;
  for (int i = 0; i < doc->Root()->NodeCount(); ++i)
    names << doc->Root()->Nodes(i)->Name();
  return names;
}

// A copy of Src made through its XML into a new effect of its class.
inline std::unique_ptr<TdtpEffect> XmlCopy(TdtpEffect &Src) {
  auto doc = CreateXmlDocument(QStringLiteral("Effect"));
  Src.SaveToXml(doc->Root());
  auto copy = Src.GetClass().Create();
  copy->LoadFromXml(doc->Root());
  copy->Prepare();
  return copy;
}

inline TDeviceContext DpmContext(float Dpm) { return ScreenContext(Dpm); }
