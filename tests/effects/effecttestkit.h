#pragma once
// Shared pieces of the effect tests: a shape that fills its box with one colour and holds
// effects, a fixture with a small document around such a shape (every effect class
// registered), random bitmaps, device contexts and XML helpers.

#include "../engine/rendertestkit.h"

#include "effects/effects.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/rasterformats.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/shapes/effectshape.h"
#include "engine/storage/xmlfactory.h"
#include "platform/core/rowpool.h"
#include "platform/xml/nativexml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

// An effect shape that writes Fill to every pixel whose centre lies in its box (no blending,
// so tests see exact values) or, with WholeBitmap, to every pixel of the bitmap it renders.
class TTestBoxShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TTestBoxShape)
public:
  TColor32 Fill = TColor32(0xFFFF0000u);
  bool WholeBitmap = false;
  void Paint(TBitmap32 &Bitmap, TDeviceContext &) override;
};

// Where the fixture puts things, in millimetres: the root's width and height and the box
// shape's bounds, and how the shape paints.
struct TEffectScene {
  float RootSide = 400;
  float X = 10, Y = 10, W = 20, H = 10;
  bool WholeBitmap = false;
  TColor32 Fill = TColor32(0xFFFF0000u);
};
// A document with a root shape holding one box shape; the worker count is restored after
// each test.
class EffectTest : public ::testing::Test {
protected:
  explicit EffectTest(const TEffectScene &Scene = TEffectScene{}) : FScene(Scene) {}
  void SetUp() override;
  void TearDown() override { TRowPool::Instance().SetWorkerCount(FDefaultWorkers); }

  // Adds the effect to the shape (its undo record is dropped) and returns it.
  template <class T> T *Add(std::unique_ptr<T> Effect) {
    T *p = Effect.get();
    Shape->AddEffect(std::move(Effect));
    Doc.Undos.clear();
    return p;
  }
  template <class T> T *Add() { return Add(std::make_unique<T>()); }

  // Renders the scene at Dpm pixels per millimetre and returns the shape's cache (made only
  // while the shape has an enabled effect): the box with its effects, reaching
  // CurbLeft x Dpm pixels beyond the box's left edge and so on.
  const TBitmap32 &RenderCache(float Dpm);

  TTestDocument Doc;
  TdtpShape Root;
  TTestBoxShape *Shape = nullptr;

private:
  TEffectScene FScene;
  const int FDefaultWorkers = TRowPool::Instance().WorkerCount();
};

// A white shape painting its whole bitmap, 10 mm square at the corner of a 40 mm root.
class PaintEffectTest : public EffectTest {
protected:
  PaintEffectTest() : EffectTest({40, 0, 0, 10, 10, true, TColor32(0xFFFFFFFFu)}) {}
};
// A red 10 mm box at (5, 5) in a 40 mm root.
class BoxEffectTest : public EffectTest {
protected:
  BoxEffectTest() : EffectTest({40, 5, 5, 10, 10}) {}
};

// A device context of the default kind (not a screen, inexact) at Dpm pixels per millimetre.
inline TDeviceContext PlainContext(float Dpm) {
  TDeviceContext dc;
  dc.Dpm = dc.TargetDpm = Dpm;
  return dc;
}

// Runs E on B as on a screen at Dpm.
inline void ApplyAt(TdtpEffect &E, TBitmap32 &B, float Dpm) {
  TDeviceContext dc = ScreenContext(Dpm);
  E.Apply(B, dc);
}
inline TBitmap32 Applied(TdtpEffect &E, TBitmap32 B, float Dpm) {
  ApplyAt(E, B, Dpm);
  return B;
}
// A W x H bitmap of Fill after E has run on it (the bitmap is its own source).
inline TBitmap32 AppliedToFill(TdtpEffect &E, int W, int H, float Dpm, TColor32 Fill = clWhite32) {
  TBitmap32 b(W, H);
  b.Clear(Fill);
  return Applied(E, std::move(b), Dpm);
}
// One pixel through the effect.
inline TColor32 AppliedToPixel(TdtpEffect &E, TColor32 C, float Dpm = 10) {
  TBitmap32 b(1, 1);
  b.Pixel(0, 0) = C;
  return Applied(E, std::move(b), Dpm).Pixel(0, 0);
}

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

// The registry's entry for the class named Name, or null.
inline const TEffectClassHolder *RegisteredEffect(const char *Name) {
  const auto &r = EffectRegistry();
  auto it = std::find_if(r.begin(), r.end(), [&](const TEffectClassHolder &h) { return h.ClassName == QLatin1String(Name); });
  return it == r.end() ? nullptr : &*it;
}

// Whether the class named Name is registered listed or not, under Category, at Order.
inline ::testing::AssertionResult IsRegistered(const char *Name, bool Listed, const char *Category, int Order) {
  const TEffectClassHolder *h = RegisteredEffect(Name);
  if (!h) return ::testing::AssertionFailure() << Name << " is not registered";
  if (h->Listed != Listed || h->Category != QLatin1String(Category) || h->Order != Order)
    return ::testing::AssertionFailure() << Name << " is registered as " << (h->Listed ? "listed" : "unlisted") << ", "
                                         << h->Category.toStdString() << ", " << h->Order;
  return ::testing::AssertionSuccess();
}

// The effect saved into the root of a new "Effect" document.
inline std::unique_ptr<TNativeXml> SaveEffect(TdtpEffect &Effect) {
  auto doc = CreateXmlDocument(QStringLiteral("Effect"));
  Effect.SaveToXml(doc->Root());
  return doc;
}
// The effect's XML as text, under an "Effect" root.
inline QByteArray EffectXml(TdtpEffect &Effect) { return SaveEffect(Effect)->WriteToString(); }
// An effect of the class the XML names, read from it.
inline std::unique_ptr<TdtpEffect> LoadEffectXml(const QByteArray &Xml) {
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(Xml);
  std::unique_ptr<TdtpEffect> e = FindEffectClass(doc->Root()->ReadString(u"ClassName")).Create();
  e->LoadFromXml(doc->Root());
  return e;
}

// The names of the node's element children in document order.
inline QStringList ChildNames(const TXmlNode &Node) {
  QStringList r;
  for (int i = 0; i < Node.NodeCount(); ++i)
    if (Node.Nodes(i)->ElementType() == xeElement) r.append(Node.Nodes(i)->Name());
  return r;
}
inline QStringList EffectXmlNames(TdtpEffect &Effect) { return ChildNames(*SaveEffect(Effect)->Root()); }

// A copy of Effect through its XML: a new effect of its class loads what it saved.
inline std::unique_ptr<TdtpEffect> RoundTrip(TdtpEffect &Effect) {
  auto doc = SaveEffect(Effect);
  auto copy = Effect.GetClass().Create();
  copy->LoadFromXml(doc->Root());
  copy->Prepare();
  return copy;
}
